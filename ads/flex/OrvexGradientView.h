#pragma once

#include "ads/flex/OrvexFlexAdViewProtocol.h"
#include "platform/graphics/Color.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>

namespace orvex {

// A vertical gradient of a flex ad over white: the base colour at initialAlpha at the top, fading
// into the solid base colour at endPointY of the height and staying solid below. It has no touch
// history, so it never appears in the click report whatever its UI tag.
class OrvexGradientView : public platform::View, public OrvexFlexAdViewProtocol {
public:
    OrvexGradientView(const platform::Rect& frame, const platform::Color& baseColor, float initialAlpha,
                      float endPointY);

    const platform::Color& baseGradientColor() const { return m_baseGradientColor; }
    float initialAlpha() const { return m_initialAlpha; }
    // A fraction of the view's height.
    float endPointY() const { return m_endPointY; }

    void setAnimation(std::shared_ptr<platform::Animation> animation) override { m_animation = std::move(animation); }
    const std::shared_ptr<platform::Animation>& animation() const override { return m_animation; }
    void setUiTag(std::optional<std::string> uiTag) override { m_uiTag = std::move(uiTag); }
    const std::optional<std::string>& uiTag() const override { return m_uiTag; }
    std::optional<json::Value> userInteractionHistory() const override { return std::nullopt; }
    void viewDidAppear() override;

    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;

private:
    platform::Color m_baseGradientColor;
    float m_initialAlpha {0};
    float m_endPointY {0};
    std::shared_ptr<platform::Animation> m_animation;
    std::optional<std::string> m_uiTag;
};

} // namespace orvex
