/*
 * Draws one bar button item and turns touches on it into a run of its action. The constructor
 * sizes the view with sizeForItem, and the touch handlers set a highlight flag that drawRect
 * reads. drawRect shows one kind of content, tried in order: image, then title, then system glyph.
 * Button shapes take their colour from the enclosing BarView when there is one, so a bar's style
 * or tint reaches its buttons; otherwise they use the default style's colour.
 */
#include "platform/ui/BarButtonView.h"

#include "platform/graphics/Gradient.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/BarView.h"
#include "platform/ui/Touch.h"
#include "platform/ui/TouchSet.h"

#include <cmath>
#include <numbers>

namespace platform {

namespace {

constexpr double disabledAlpha = 0.45;
constexpr double cornerRadius = 5;
// A finger that slides off a button this far still counts as on it.
constexpr double touchSlack = 20;
constexpr double glyphLineWidth = 2.5;
constexpr Color doneButtonColor = Color::colorWithRGBA(0.2, 0.38, 0.78);
constexpr Color textShadowColor = Color::colorWithWhite(0, 0.45);
constexpr Color plainHighlightColor = Color::colorWithWhite(1, 0.35);

// Multiplies the three colour channels by factor and leaves alpha alone, so a factor below 1
// darkens: 0.7 turns a red of 0.5 into 0.35.
Color scaled(const Color& color, double factor)
{
    return Color::colorWithRGBA(color.red * factor, color.green * factor, color.blue * factor, color.alpha).clamped();
}

// Moves each channel the given fraction of the way to 1: an amount of 0.25 turns 0.2 into 0.2 +
// 0.8 × 0.25 = 0.4.
Color mixedWithWhite(const Color& color, double amount)
{
    return Color::colorWithRGBA(color.red + (1 - color.red) * amount, color.green + (1 - color.green) * amount,
                                color.blue + (1 - color.blue) * amount, color.alpha);
}

Font titleFont()
{
    return Font::boldSystemFontOfSize(BarButtonView::titleFontSize);
}

} // namespace

BarButtonView::BarButtonView(std::shared_ptr<BarButtonItem> item)
    : m_item(std::move(item))
{
    setOpaque(false);
    // sizeThatFits ignores its argument, so the view starts at the item's own size with its origin
    // at zero.
    Size size = sizeThatFits({});
    setFrame(Rect(0, 0, size.width, size.height));
}

Size BarButtonView::sizeForItem(const BarButtonItem& item)
{
    // The content width comes from the image if there is one, else from the title's text, else
    // from the glyph square that system items draw in.
    double contentWidth = glyphSide;
    if (item.image())
        contentWidth = item.image()->size().width;
    else if (!item.title().empty())
        contentWidth = TextLayout::sizeWithFont(item.title(), titleFont()).width;
    // Plain items get plainPadding on each side and a bar's full height. Other styles use
    // plainPadding around images and the wider text padding otherwise, round up, and never go
    // below the minimum: a 30-wide title gives ceil(30 + 20) = 50, and a 20-wide glyph gives
    // max(48, 40) = 48.
    if (item.style() == BarButtonItemStyle::Plain)
        return {contentWidth + 2 * plainPadding, BarView::height};
    double padding = item.image() ? plainPadding : borderedTextPadding;
    return {std::max(borderedMinimumWidth, std::ceil(contentWidth + 2 * padding)), borderedHeight};
}

void BarButtonView::setHighlighted(bool highlighted)
{
    // Returning early skips a redraw when nothing changes.
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    setNeedsDisplay();
}

bool BarButtonView::touchIsNear(const TouchSet& touches) const
{
    // Only one touch is looked at; with none, the touch counts as away from the button.
    auto* touch = touches.anyObject();
    if (!touch)
        return false;
    // Negative insets grow the bounds by touchSlack on every side, so a 60×44 button accepts
    // touches in a 100×84 area.
    return bounds().insetBy(-touchSlack, -touchSlack).contains(touch->locationInView(this));
}

void BarButtonView::touchesBegan(const TouchSet&, const Event&)
{
    // A disabled item never highlights, and touchesEnded needs the highlight, so a disabled item
    // never fires.
    setHighlighted(m_item->isEnabled());
}

void BarButtonView::touchesMoved(const TouchSet& touches, const Event&)
{
    // Sliding past the slack area removes the highlight, and sliding back restores it.
    setHighlighted(m_item->isEnabled() && touchIsNear(touches));
}

void BarButtonView::touchesEnded(const TouchSet& touches, const Event&)
{
    // Firing needs all three at the end of the touch: the highlight is still on, the item is still
    // enabled, and the touch is still near.
    bool fires = m_highlighted && m_item->isEnabled() && touchIsNear(touches);
    setHighlighted(false);
    // The highlight is cleared before the action runs, so it is off whatever the action does.
    if (!fires || !m_item->action())
        return;
    // The action may rebuild the bar and drop this view and its item.
    auto protectedThis = shared_from_this();
    // Running a copy keeps the callable alive even if the action replaces the item's action or
    // releases the item.
    auto action = m_item->action();
    action();
}

void BarButtonView::touchesCancelled(const TouchSet&, const Event&)
{
    setHighlighted(false);
}

void BarButtonView::drawButtonShape(GraphicsContext& context, const Rect& rect) const
{
    // Only a direct BarView superview supplies the colour; on any other view the button uses the
    // default style's colour.
    auto* bar = dynamic_cast<BarView*>(superview().get());
    Color base = bar ? bar->baseColor() : BarView::baseColorForStyle(BarStyle::Default);
    // A done button is blue only on an untinted bar; on a tinted bar it takes the tint like the
    // other buttons.
    if (m_item->style() == BarButtonItemStyle::Done && !(bar && bar->tintColor()))
        base = doneButtonColor;
    // A pressed button is darkened to 70% of its colour.
    if (m_highlighted)
        base = scaled(base, 0.7);
    // The clip is set inside saved state, so it is undone before the border is stroked over the
    // whole rect.
    context.saveGState();
    context.beginPath();
    // The half-point inset keeps the 1-point stroke, which is centred on the path, fully inside
    // rect.
    context.addRoundedRect(rect.insetBy(0.5, 0.5), cornerRadius);
    context.clip();
    // The gradient runs from the colour 25% of the way toward white at the top to 85% of the
    // colour at the bottom; the flags fill beyond both ends.
    context.drawLinearGradient(Gradient({mixedWithWhite(base, 0.25), scaled(base, 0.85)}), {0, rect.minY()},
                               {0, rect.maxY()}, GradientDrawsBeforeStartLocation | GradientDrawsAfterEndLocation);
    context.restoreGState();
    context.beginPath();
    context.addRoundedRect(rect.insetBy(0.5, 0.5), cornerRadius);
    context.setLineWidth(1);
    context.setStrokeColor(scaled(base, 0.45));
    context.strokePath();
}

void BarButtonView::drawGlyph(GraphicsContext& context, const Rect& box) const
{
    double left = box.minX();
    double top = box.minY();
    double side = box.width();
    context.setStrokeColor(Color::whiteColor());
    context.setFillColor(Color::whiteColor());
    context.setLineWidth(glyphLineWidth);
    context.setLineCap(LineCap::Round);
    context.setLineJoin(LineJoin::Round);
    context.beginPath();
    // drawRect calls this only when the item has a system item, so the optional holds a value. The
    // shapes are given as fractions of side measured from the box's top-left, so they scale with
    // the box.
    switch (*m_item->systemItem()) {
    case BarButtonSystemItem::Refresh: {
        // Most of a circle, with an arrowhead where it ends.
        Point centre = box.center();
        // With the standard 20-point glyph side the radius is 7.2; the start and end angles are
        // 0.83 of a turn apart.
        double radius = side * 0.36;
        double end = -std::numbers::pi / 3;
        context.addArc(centre.x, centre.y, radius, end + 2 * std::numbers::pi * 0.83, end, true);
        context.strokePath();
        // The tip is the arc's end point, and the filled triangle around it forms the arrowhead.
        Point tip {centre.x + radius * std::cos(end), centre.y + radius * std::sin(end)};
        context.beginPath();
        context.moveTo(tip.x - side * 0.22, tip.y - side * 0.08);
        context.lineTo(tip.x + side * 0.06, tip.y - side * 0.12);
        context.lineTo(tip.x + side * 0.02, tip.y + side * 0.16);
        context.closePath();
        context.fillPath();
        break;
    }
    // An X across the middle 60% of the box.
    case BarButtonSystemItem::Stop:
        context.moveTo(left + side * 0.2, top + side * 0.2);
        context.lineTo(left + side * 0.8, top + side * 0.8);
        context.moveTo(left + side * 0.8, top + side * 0.2);
        context.lineTo(left + side * 0.2, top + side * 0.8);
        context.strokePath();
        break;
    case BarButtonSystemItem::Action:
        // An open tray with an arrow leaving it.
        context.moveTo(left + side * 0.3, top + side * 0.4);
        context.lineTo(left + side * 0.1, top + side * 0.4);
        context.lineTo(left + side * 0.1, top + side * 0.9);
        context.lineTo(left + side * 0.9, top + side * 0.9);
        context.lineTo(left + side * 0.9, top + side * 0.4);
        context.lineTo(left + side * 0.7, top + side * 0.4);
        // The diagonal shaft comes first, then the two strokes of its head at the upper end.
        context.moveTo(left + side * 0.4, top + side * 0.7);
        context.lineTo(left + side * 0.8, top + side * 0.15);
        context.moveTo(left + side * 0.5, top + side * 0.1);
        context.lineTo(left + side * 0.8, top + side * 0.15);
        context.lineTo(left + side * 0.8, top + side * 0.45);
        context.strokePath();
        break;
    // Done shows its title instead of a glyph, and a flexible space draws nothing.
    case BarButtonSystemItem::Done:
    case BarButtonSystemItem::FlexibleSpace: break;
    }
}

void BarButtonView::drawRect(GraphicsContext& context, const Rect&)
{
    Rect bounds = this->bounds();
    context.saveGState();
    // The alpha dims the shape and the content alike; restoring the saved state at the end undoes
    // it.
    if (!m_item->isEnabled())
        context.setAlpha(disabledAlpha);
    // Plain items have no shape; when pressed they get a soft circle as tall as the view, centred
    // horizontally.
    if (m_item->style() != BarButtonItemStyle::Plain)
        drawButtonShape(context, bounds);
    else if (m_highlighted) {
        context.setFillColor(plainHighlightColor);
        context.beginPath();
        context.addEllipseInRect(Rect(bounds.midX() - bounds.height() / 2, 0, bounds.height(), bounds.height()));
        context.fillPath();
    }

    if (auto& image = m_item->image()) {
        Size size = image->size();
        // Images only shrink, to leave 2 points above and below: a 44-high image in a 44-high view
        // scales by 40/44. The max keeps a zero-height image from dividing by zero.
        double scale = std::min(1.0, (bounds.height() - 4) / std::max(size.height, 1.0));
        Size shown {size.width * scale, size.height * scale};
        context.drawImage(*image,
                          Rect(std::round(bounds.midX() - shown.width / 2),
                               std::round(bounds.midY() - shown.height / 2), shown.width, shown.height));
    } else if (!m_item->title().empty()) {
        // The title is kept to one line and cut at the tail when it is wider than the view.
        auto layout = TextLayout::layout(m_item->title(), titleFont(), {bounds.width(), bounds.height()}, 1,
                                         LineBreakMode::TailTruncation);
        Rect textRect(bounds.minX(), std::floor(bounds.midY() - layout->size().height / 2), bounds.width(),
                      layout->size().height);
        // A dark copy offset by −1 in y is drawn first, and the white text goes over it.
        context.setFillColor(textShadowColor);
        context.drawTextLayout(*layout, textRect.offsetBy(0, -1), TextAlignment::Center);
        context.setFillColor(Color::whiteColor());
        context.drawTextLayout(*layout, textRect, TextAlignment::Center);
    } else if (m_item->systemItem()) {
        // The glyph square is centred, with its corner rounded to whole points.
        drawGlyph(context,
                  Rect(std::round(bounds.midX() - glyphSide / 2), std::round(bounds.midY() - glyphSide / 2), glyphSide,
                       glyphSide));
    }
    context.restoreGState();
}

} // namespace platform
