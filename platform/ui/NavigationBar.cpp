/*
 * Lays out and draws a navigation bar for the last item in its list. layoutSubviews keeps the left
 * and right button subviews in step with the top item's button items and builds a new view only
 * when an item changes. It then places them at the bar's edges, vertically centred. titleRect
 * sizes the title from the button items' measured sizes, not from the views, so it does not depend
 * on layout having run. drawRect draws the bar background through BarView and then the title
 * twice: a shadow one point up, then white text.
 */
#include "platform/ui/NavigationBar.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/BarButtonView.h"
#include "platform/ui/NavigationItem.h"

#include <cmath>

namespace platform {

namespace {

constexpr Color titleShadowColor = Color::colorWithWhite(0, 0.5);

Font titleFont()
{
    return Font::boldSystemFontOfSize(NavigationBar::titleFontSize);
}

} // namespace

NavigationBar::NavigationBar(const Rect& frame)
    : BarView(frame)
{
}

void NavigationBar::setItems(std::vector<std::shared_ptr<NavigationItem>> items)
{
    m_items = std::move(items);
    // Only the top item is given a reference to the bar, so its changes trigger a new layout.
    if (auto top = topItem())
        top->setShownIn(weak_from_this());
    setNeedsLayout();
    setNeedsDisplay();
}

void NavigationBar::showButton(std::shared_ptr<BarButtonView>& view, const std::shared_ptr<BarButtonItem>& item)
{
    // The same item keeps its existing view; nothing is rebuilt.
    if (view && view->item() == item)
        return;
    if (view)
        view->removeFromSuperview();
    view.reset();
    if (!item)
        return;
    // A fresh view is made for the new item, and the item is told which view shows it.
    view = std::make_shared<BarButtonView>(item);
    item->setShownIn(view);
    addSubview(view);
}

void NavigationBar::layoutSubviews()
{
    auto top = topItem();
    showButton(m_leftButtonView, top ? top->leftBarButtonItem() : nullptr);
    showButton(m_rightButtonView, top ? top->rightBarButtonItem() : nullptr);
    Rect bounds = this->bounds();
    if (m_leftButtonView) {
        Size size = m_leftButtonView->sizeThatFits({});
        // For example, a bar 44 high and a button 30 high give y = minY + round(7), with x five
        // points in from the left edge.
        m_leftButtonView->setFrame(Rect(bounds.minX() + edgeMargin,
                                        bounds.minY() + std::round((bounds.height() - size.height) / 2), size.width,
                                        size.height));
    }
    if (m_rightButtonView) {
        Size size = m_rightButtonView->sizeThatFits({});
        // Mirrors the left button: on a bar with maxX 320, a button 60 wide starts at 320 - 5 - 60
        // = 255.
        m_rightButtonView->setFrame(Rect(bounds.maxX() - edgeMargin - size.width,
                                         bounds.minY() + std::round((bounds.height() - size.height) / 2), size.width,
                                         size.height));
    }
    setNeedsDisplay();
}

Rect NavigationBar::titleRect() const
{
    Rect bounds = this->bounds();
    auto top = topItem();
    // With no title there is a zero-size rect at the bar's centre.
    if (!top || top->title().empty())
        return Rect(bounds.midX(), bounds.midY(), 0, 0);
    double left = bounds.minX() + edgeMargin;
    double right = bounds.maxX() - edgeMargin;
    // Each present button reserves its measured width plus the spacing.
    if (auto& item = top->leftBarButtonItem())
        left += BarButtonView::sizeForItem(*item).width + titleSpacing;
    if (auto& item = top->rightBarButtonItem())
        right -= BarButtonView::sizeForItem(*item).width + titleSpacing;
    double available = std::max(0.0, right - left);
    double height = TextLayout::sizeWithFont(top->title(), titleFont()).height;
    // The width is rounded up to a whole point and capped at the space between the buttons.
    double width = std::min(available, std::ceil(TextLayout::sizeWithFont(top->title(), titleFont()).width));
    // The title is centred on the whole bar and then pushed inside the free space. For example, on
    // a bar 320 wide with a left button 60 wide, left = 73; a title 200 wide gives round(160 -
    // 100) = 60, which clamps to 73.
    double x = std::round(bounds.midX() - width / 2);
    x = std::clamp(x, left, right - width);
    return Rect(x, bounds.minY() + std::floor((bounds.height() - height) / 2), width, height);
}

void NavigationBar::drawRect(GraphicsContext& context, const Rect& rect)
{
    BarView::drawRect(context, rect);
    auto top = topItem();
    if (!top || top->title().empty())
        return;
    Rect titleRect = this->titleRect();
    // One line with tail truncation, so a title wider than the rect is cut off at its end.
    auto layout = TextLayout::layout(top->title(), titleFont(), {titleRect.width(), titleRect.height()}, 1,
                                     LineBreakMode::TailTruncation);
    context.setFillColor(titleShadowColor);
    // The shadow is drawn one point up, before the white text covers it.
    context.drawTextLayout(*layout, titleRect.offsetBy(0, -1), TextAlignment::Center);
    context.setFillColor(Color::whiteColor());
    context.drawTextLayout(*layout, titleRect, TextAlignment::Center);
}

} // namespace platform
