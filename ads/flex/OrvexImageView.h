#pragma once

#include "ads/flex/OrvexFlexElementView.h"
#include "platform/graphics/Color.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {
class Image;
}

namespace orvex {

// A picture of a flex ad, stretched to the bounds, or set in a rounded frame whose bevel is dark
// on the left and top and light on the right and bottom. It records the touches it receives and
// passes them on to the root view.
class OrvexImageView : public OrvexFlexElementView<platform::View> {
public:
    explicit OrvexImageView(const platform::Rect& frame);

    const std::shared_ptr<const platform::Image>& image() const { return m_image; }
    void setImage(std::shared_ptr<const platform::Image> image);
    bool beveled() const { return m_beveled; }
    void setBeveled(bool beveled);
    // Corner radius of the bevel line, in points.
    float bevelRadius() const { return m_bevelRadius; }
    void setBevelRadius(float radius);
    // Width of the bevel line and of the inset around the picture, in points.
    float bevelWidth() const { return m_bevelWidth; }
    void setBevelWidth(float width);
    // 0 to 1: how much of the top-right and bottom-left corners keeps the colour of the top and
    // bottom sides; at 0.5 dark and light meet on the diagonals.
    float bevelCornerMeetingPoint() const { return m_bevelCornerMeetingPoint; }
    void setBevelCornerMeetingPoint(float meetingPoint);
    // The left and top sides; no colour strokes nothing.
    const std::optional<platform::Color>& bevelDarkColor() const { return m_bevelDarkColor; }
    void setBevelDarkColor(std::optional<platform::Color> color);
    // The right and bottom sides.
    const std::optional<platform::Color>& bevelLightColor() const { return m_bevelLightColor; }
    void setBevelLightColor(std::optional<platform::Color> color);

    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;

private:
    void drawBeveledImage(platform::GraphicsContext& context, const platform::Rect& bounds) const;
    void strokeBevel(platform::GraphicsContext& context, const platform::Rect& bounds) const;

    std::shared_ptr<const platform::Image> m_image;
    bool m_beveled {false};
    float m_bevelRadius {0};
    float m_bevelWidth {0};
    float m_bevelCornerMeetingPoint {0};
    std::optional<platform::Color> m_bevelDarkColor;
    std::optional<platform::Color> m_bevelLightColor;
};

} // namespace orvex
