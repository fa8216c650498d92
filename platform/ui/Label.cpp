/*
 * Implements the label view. Each setter stores its property and asks for a redraw. Drawing works
 * everything out again from the current bounds: fontForDrawing picks the font, which may be
 * shrunk, and textLayout lays the text out with that font for the bounds. textRect then centres
 * the layout's height vertically, and drawTextInRect draws an optional shadow pass followed by the
 * text pass at that rect. sizeThatFits lays out with the stored, unshrunk font and an unbounded
 * height, so it reports the text's natural size, not the drawn one.
 */
#include "platform/ui/Label.h"

#include "platform/graphics/GraphicsContext.h"

#include <cmath>

namespace platform {

Label::Label(const Rect& frame)
    : View(frame)
{
    setBackgroundColor(Color::whiteColor());
    setUserInteractionEnabled(false);
}

void Label::setText(std::string text)
{
    // Only the text setter skips an unchanged value; the other setters redraw even when given the
    // value they already hold.
    if (m_text == text)
        return;
    m_text = std::move(text);
    setNeedsDisplay();
}

void Label::setFont(Font font)
{
    m_font = std::move(font);
    setNeedsDisplay();
}

void Label::setTextColor(const Color& color)
{
    m_textColor = color;
    setNeedsDisplay();
}

void Label::setTextAlignment(TextAlignment alignment)
{
    m_textAlignment = alignment;
    setNeedsDisplay();
}

void Label::setLineBreakMode(LineBreakMode mode)
{
    m_lineBreakMode = mode;
    setNeedsDisplay();
}

void Label::setNumberOfLines(int lines)
{
    // A negative count clamps to 0, which means as many lines as the height holds, so -3 behaves
    // like 0.
    m_numberOfLines = std::max(0, lines);
    setNeedsDisplay();
}

void Label::setAdjustsFontSizeToFitWidth(bool adjusts)
{
    m_adjustsFontSizeToFitWidth = adjusts;
    setNeedsDisplay();
}

void Label::setMinimumFontSize(double size)
{
    // A negative minimum clamps to 0.
    m_minimumFontSize = std::max(0.0, size);
    setNeedsDisplay();
}

void Label::setShadowColor(std::optional<Color> color)
{
    m_shadowColor = std::move(color);
    setNeedsDisplay();
}

void Label::setShadowOffset(Size offset)
{
    m_shadowOffset = offset;
    setNeedsDisplay();
}

Font Label::fontForDrawing() const
{
    // Shrinking applies to single-line labels only.
    if (!m_adjustsFontSizeToFitWidth || m_numberOfLines != 1 || m_text.empty())
        return m_font;
    double size = TextLayout::fontSizeToFitWidth(m_text, m_font, bounds().width(), m_minimumFontSize);
    // Keeps the stored font when the fitted size equals its point size, and otherwise derives a
    // font at the fitted size.
    return size == m_font.pointSize() ? m_font : m_font.fontWithSize(size);
}

std::shared_ptr<const TextLayout> Label::textLayout() const
{
    Rect bounds = this->bounds();
    return TextLayout::layout(m_text, fontForDrawing(), {bounds.width(), bounds.height()}, m_numberOfLines,
                              m_lineBreakMode);
}

Rect Label::textRect() const
{
    Rect bounds = this->bounds();
    if (m_text.empty())
        return Rect(bounds.minX(), bounds.midY(), bounds.width(), 0);
    // The layout height is capped at the bounds height, so text taller than the view is never
    // centred above its top.
    double height = std::min(textLayout()->size().height, bounds.height());
    // Centred vertically, on whole points so the text stays crisp.
    double top = std::floor(bounds.midY() - height / 2);
    return Rect(bounds.minX(), top, bounds.width(), height);
}

Size Label::sizeThatFits(Size size) const
{
    if (m_text.empty())
        return {0, 0};
    // A width of zero or less means no width limit.
    double width = size.width > 0 ? size.width : TextLayout::unbounded;
    // A single-line label is measured without a width limit, so the result is the full one-line
    // width even when it is wider than the width asked for.
    if (m_numberOfLines == 1)
        width = TextLayout::unbounded;
    return TextLayout::layout(m_text, m_font, {width, TextLayout::unbounded}, m_numberOfLines, m_lineBreakMode)->size();
}

void Label::drawRect(GraphicsContext& context, const Rect& rect)
{
    drawTextInRect(context, rect);
}

// The rect argument is ignored; the text always goes in textRect().
void Label::drawTextInRect(GraphicsContext& context, const Rect&)
{
    if (m_text.empty())
        return;
    auto layout = textLayout();
    Rect rect = textRect();
    // The shadow is skipped when its colour is unset or clear. It is drawn first so the text
    // covers it; the default offset is (0, -1).
    if (m_shadowColor && !m_shadowColor->isClear()) {
        context.setFillColor(*m_shadowColor);
        context.drawTextLayout(*layout, rect.offsetBy(m_shadowOffset.width, m_shadowOffset.height), m_textAlignment);
    }
    context.setFillColor(m_textColor);
    context.drawTextLayout(*layout, rect, m_textAlignment);
}

} // namespace platform
