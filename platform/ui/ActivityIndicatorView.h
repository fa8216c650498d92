#pragma once

#include "platform/ui/View.h"

namespace platform {

enum class ActivityIndicatorViewStyle { WhiteLarge, White, Gray };

// The spinning wheel of spokes. It turns by the run loop's clock while animating, and hides itself
// when stopped unless told otherwise.
class ActivityIndicatorView : public View {
public:
    static constexpr double largeSide = 37;
    static constexpr double smallSide = 20;
    static constexpr int spokeCount = 12;
    // The bright spoke moves on this many times a second (one turn a second).
    static constexpr double stepsPerSecond = 12;

    explicit ActivityIndicatorView(ActivityIndicatorViewStyle style = ActivityIndicatorViewStyle::White);

    ActivityIndicatorViewStyle activityIndicatorViewStyle() const { return m_style; }
    void setActivityIndicatorViewStyle(ActivityIndicatorViewStyle style);
    bool hidesWhenStopped() const { return m_hidesWhenStopped; }
    void setHidesWhenStopped(bool hides);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_animating; }

    // The spoke drawn brightest now (0 points up, counting clockwise).
    int currentStep() const;

    bool needsAnimationFrames() const override { return m_animating; }
    Size sizeThatFits(Size size) const override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;

private:
    ActivityIndicatorViewStyle m_style {ActivityIndicatorViewStyle::White};
    bool m_hidesWhenStopped {true};
    bool m_animating {false};
    double m_startTime {0};
};

} // namespace platform
