/*
 * Draws the shared background of bars and gives their buttons a base colour. baseColor prefers the
 * tint, made fully opaque, over the style's colour. drawRect fills the bounds with a gradient from
 * a lightened version of that colour at the top to the colour itself at the bottom, then adds a
 * light line along the top edge and a dark line along the bottom edge. A change of style or tint
 * redraws the bar and its subviews.
 */
#include "platform/ui/BarView.h"

#include "platform/graphics/Gradient.h"
#include "platform/graphics/GraphicsContext.h"

namespace platform {

namespace {

constexpr Color defaultBaseColor = Color::colorWithRGBA(0.427, 0.518, 0.631);
constexpr Color blackBaseColor = Color::colorWithWhite(0.08);
// How much lighter the top of the bar is than its bottom.
constexpr double topLightening = 0.35;
constexpr double highlightLineAlpha = 0.35;
constexpr double shadowLineAlpha = 0.6;

// Moves each channel toward white by the given amount: 0.35 takes 0.427 to 0.427 + 0.573 × 0.35 ≈
// 0.628.
Color lighter(const Color& color, double amount)
{
    return Color::colorWithRGBA(color.red + (1 - color.red) * amount, color.green + (1 - color.green) * amount,
                                color.blue + (1 - color.blue) * amount, color.alpha);
}

} // namespace

BarView::BarView(const Rect& frame)
    : View(frame)
{
}

void BarView::setBarStyle(BarStyle style)
{
    if (m_barStyle == style)
        return;
    m_barStyle = style;
    setNeedsDisplay();
    // Buttons on the bar draw with the bar's colour, so each subview is marked for redraw as well.
    for (auto& subview : subviews())
        subview->setNeedsDisplay();
}

void BarView::setTintColor(std::optional<Color> color)
{
    m_tintColor = std::move(color);
    setNeedsDisplay();
    for (auto& subview : subviews())
        subview->setNeedsDisplay();
}

Color BarView::baseColor() const
{
    // The tint's alpha is dropped, so a translucent tint still gives a solid bar.
    if (m_tintColor)
        return m_tintColor->colorWithAlphaComponent(1);
    return baseColorForStyle(m_barStyle);
}

Color BarView::baseColorForStyle(BarStyle style)
{
    return style == BarStyle::Black ? blackBaseColor : defaultBaseColor;
}

void BarView::drawRect(GraphicsContext& context, const Rect&)
{
    Rect bounds = this->bounds();
    Color base = baseColor();
    context.saveGState();
    context.clipToRect(bounds);
    context.drawLinearGradient(Gradient({lighter(base, topLightening), base}), {0, bounds.minY()}, {0, bounds.maxY()},
                               GradientDrawsBeforeStartLocation | GradientDrawsAfterEndLocation);
    context.setFillColor(Color::whiteColor().colorWithAlphaComponent(highlightLineAlpha));
    // The highlight and shadow are each one point tall, inside the top and bottom edges.
    context.fillRect(Rect(bounds.minX(), bounds.minY(), bounds.width(), 1));
    context.setFillColor(Color::blackColor().colorWithAlphaComponent(shadowLineAlpha));
    context.fillRect(Rect(bounds.minX(), bounds.maxY() - 1, bounds.width(), 1));
    context.restoreGState();
}

} // namespace platform
