/*
 * Draws a flex ad's vertical gradient over a white fill and starts the view's animation on its
 * first appearance. The view marks itself opaque because the white fill covers its whole bounds.
 */
#include "ads/flex/OrvexGradientView.h"

#include "platform/animation/Animation.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/GraphicsContext.h"

namespace orvex {

OrvexGradientView::OrvexGradientView(const platform::Rect& frame, const platform::Color& baseColor, float initialAlpha,
                                     float endPointY)
    : View(frame)
    , m_baseGradientColor(baseColor)
    , m_initialAlpha(initialAlpha)
    , m_endPointY(endPointY)
{
    // Opaque is accurate only because drawRect first fills the whole bounds with white.
    setOpaque(true);
}

void OrvexGradientView::viewDidAppear()
{
    if (m_animation)
        layer().addAnimation(m_animation);
}

void OrvexGradientView::drawRect(platform::GraphicsContext& context, const platform::Rect&)
{
    const platform::Size size = bounds().size;
    // The white shows through wherever the top colour is translucent, for example at initialAlpha
    // 0.
    context.setFillColor(platform::Color::whiteColor());
    context.fillRect(platform::Rect(0, 0, size.width, size.height));
    // Location 0 is the base colour at initialAlpha and location 1 is the solid base colour. For a
    // height of 200 and an endPointY of 0.25, the gradient runs from y 0 to y 50 and is solid
    // below that.
    const platform::Gradient gradient(
        {m_baseGradientColor.colorWithAlphaComponent(m_initialAlpha), m_baseGradientColor}, {0, 1});
    // Below the end point the base colour continues solid; nothing comes before the top.
    context.drawLinearGradient(gradient, {size.width / 2, 0}, {size.width / 2, m_endPointY * size.height},
                               platform::GradientDrawsAfterEndLocation);
}

} // namespace orvex
