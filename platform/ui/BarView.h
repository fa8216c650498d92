#pragma once

#include "platform/ui/View.h"

#include <optional>

namespace platform {

// 0 the platform's blue-grey bars, 1 black bars.
enum class BarStyle { Default = 0, Black = 1 };

// What navigation bars and toolbars share: the height, a style or tint and the gradient drawn from
// it. The buttons on the bar take their colour from it too.
class BarView : public View {
public:
    static constexpr double height = 44;

    explicit BarView(const Rect& frame = {});

    BarStyle barStyle() const { return m_barStyle; }
    void setBarStyle(BarStyle style);
    // A colour that replaces the style's; none for the style's own.
    const std::optional<Color>& tintColor() const { return m_tintColor; }
    void setTintColor(std::optional<Color> color);

    // The colour the bar's gradient ends in, and its buttons are made from.
    Color baseColor() const;
    static Color baseColorForStyle(BarStyle style);

    void drawRect(GraphicsContext& context, const Rect& rect) override;

private:
    BarStyle m_barStyle {BarStyle::Default};
    std::optional<Color> m_tintColor;
};

} // namespace platform
