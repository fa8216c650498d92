/*
 * Draws a rounded, gradient-filled button whose colour follows its kind and highlight, and turns
 * touches into a tap. A touch that begins highlights it, and moving keeps the highlight only while
 * the touch is inside. Ending inside while still highlighted runs the action; cancelling only
 * clears the highlight.
 */
#include "platform/ui/AlertButton.h"

#include "platform/graphics/Gradient.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/Touch.h"
#include "platform/ui/TouchSet.h"

#include <cmath>

namespace platform {

namespace {

constexpr double cornerRadius = 6;
constexpr Color normalColor = Color::colorWithRGBA(0.45, 0.5, 0.62);
constexpr Color cancelColor = Color::colorWithRGBA(0.22, 0.25, 0.33);
constexpr Color destructiveColor = Color::colorWithRGBA(0.78, 0.1, 0.1);
constexpr Color highlightedColor = Color::colorWithRGBA(0.16, 0.36, 0.85);
constexpr Color borderColor = Color::colorWithWhite(1, 0.6);
constexpr Color textShadowColor = Color::colorWithWhite(0, 0.5);

// Moves each colour channel towards white by the given fraction and keeps alpha. For example, red
// 0.45 at 0.35 becomes 0.45 + 0.55 × 0.35 ≈ 0.64.
Color lighter(const Color& color, double amount)
{
    return Color::colorWithRGBA(color.red + (1 - color.red) * amount, color.green + (1 - color.green) * amount,
                                color.blue + (1 - color.blue) * amount, color.alpha);
}

} // namespace

AlertButton::AlertButton(std::string title, AlertButtonKind kind, std::function<void()> action)
    : m_title(std::move(title))
    , m_kind(kind)
    , m_action(std::move(action))
{
    setOpaque(false);
}

void AlertButton::setHighlighted(bool highlighted)
{
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    setNeedsDisplay();
}

bool AlertButton::touchIsInside(const TouchSet& touches) const
{
    // Only one touch of the set is looked at; with no touch it counts as outside.
    auto* touch = touches.anyObject();
    return touch && bounds().contains(touch->locationInView(this));
}

void AlertButton::touchesBegan(const TouchSet&, const Event&)
{
    setHighlighted(true);
}

void AlertButton::touchesMoved(const TouchSet& touches, const Event&)
{
    setHighlighted(touchIsInside(touches));
}

void AlertButton::touchesEnded(const TouchSet& touches, const Event&)
{
    // Both the highlight and the final location are checked, so a touch dragged off the button and
    // lifted outside does nothing.
    bool fires = m_highlighted && touchIsInside(touches);
    // The highlight is cleared before the action runs, so the button is left unhighlighted even
    // when the action removes it.
    setHighlighted(false);
    if (!fires || !m_action)
        return;
    // The action takes the alert, and this button with it, off the screen.
    auto protectedThis = shared_from_this();
    auto action = m_action;
    action();
}

void AlertButton::touchesCancelled(const TouchSet&, const Event&)
{
    setHighlighted(false);
}

void AlertButton::drawRect(GraphicsContext& context, const Rect&)
{
    // Inset by one point so the one-point border stroked along the edge stays inside the bounds.
    Rect shape = bounds().insetBy(1, 1);
    // Highlight wins over kind, so a pressed cancel or destructive button shows the same highlight
    // colour as any other.
    Color base = m_highlighted                   ? highlightedColor
        : m_kind == AlertButtonKind::Cancel      ? cancelColor
        : m_kind == AlertButtonKind::Destructive ? destructiveColor
                                                 : normalColor;
    context.saveGState();
    context.beginPath();
    context.addRoundedRect(shape, cornerRadius);
    context.clip();
    // The lighter top blends into the plain base colour from the middle down. The extend flags
    // fill the whole clip even past the gradient's ends.
    context.drawLinearGradient(Gradient({lighter(base, 0.35), base, base}, {0, 0.5, 1}), {0, shape.minY()},
                               {0, shape.maxY()}, GradientDrawsBeforeStartLocation | GradientDrawsAfterEndLocation);
    // Restoring drops the rounded clip before the border is stroked along that same path.
    context.restoreGState();
    context.beginPath();
    context.addRoundedRect(shape, cornerRadius);
    context.setLineWidth(1);
    context.setStrokeColor(borderColor);
    context.strokePath();

    auto font = Font::boldSystemFontOfSize(titleFontSize);
    // The title is laid out on one line, narrowed by the corner radius on each side, and cut in
    // the middle when too long.
    auto layout = TextLayout::layout(m_title, font, {shape.width() - 2 * cornerRadius, shape.height()}, 1,
                                     LineBreakMode::MiddleTruncation);
    Rect textRect(shape.minX() + cornerRadius, std::floor(shape.midY() - layout->size().height / 2),
                  shape.width() - 2 * cornerRadius, layout->size().height);
    context.setFillColor(textShadowColor);
    // The shadow copy is drawn one point higher first, so the white title lands on top of it.
    context.drawTextLayout(*layout, textRect.offsetBy(0, -1), TextAlignment::Center);
    context.setFillColor(Color::whiteColor());
    context.drawTextLayout(*layout, textRect, TextAlignment::Center);
}

} // namespace platform
