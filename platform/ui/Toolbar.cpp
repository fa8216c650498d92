/*
 * Lays out a toolbar's items in one row. setItems builds a BarButtonView for each item that is not
 * a flexible space and stores a null slot for each flexible space, so m_itemViews stays
 * index-aligned with m_items. itemFrames measures the views and splits the width left over after
 * margins, gaps and fixed items evenly among the null slots, then places everything from left to
 * right. layoutSubviews applies the frames that have a view.
 */
#include "platform/ui/Toolbar.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/BarButtonView.h"

#include <algorithm>
#include <cmath>

namespace platform {

Toolbar::Toolbar(const Rect& frame)
    : BarView(frame)
{
}

void Toolbar::setItems(std::vector<std::shared_ptr<BarButtonItem>> items)
{
    // Views from the previous item list leave the tree before the list is rebuilt; null slots have
    // nothing to remove.
    for (auto& view : m_itemViews) {
        if (view)
            view->removeFromSuperview();
    }
    m_itemViews.clear();
    m_items = std::move(items);
    for (auto& item : m_items) {
        std::shared_ptr<BarButtonView> view;
        // A flexible space gets no view, but its null entry is still pushed, so index i of
        // m_itemViews always matches item i.
        if (!item->isFlexibleSpace()) {
            view = std::make_shared<BarButtonView>(item);
            item->setShownIn(view);
            addSubview(view);
        }
        m_itemViews.push_back(std::move(view));
    }
    setNeedsLayout();
}

std::vector<Rect> Toolbar::itemFrames() const
{
    Rect bounds = this->bounds();
    std::vector<Size> sizes;
    double fixedWidth = 0;
    int flexibleCount = 0;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        // An empty size asks each view for its natural size; flexible slots measure as zero width.
        Size size = m_itemViews[i] ? m_itemViews[i]->sizeThatFits({}) : Size {0, 0};
        sizes.push_back(size);
        fixedWidth += size.width;
        if (!m_itemViews[i])
            ++flexibleCount;
    }
    // n items have n-1 gaps; the empty check keeps size() - 1 from wrapping around.
    double gaps = m_items.empty() ? 0 : itemSpacing * static_cast<double>(m_items.size() - 1);
    // Example: width 300, margins 2*6, fixed items 100, three items with 2*8 of gaps leave 172;
    // two flexible spaces then get 86 each. The result is clamped at zero when the items overflow.
    double freeWidth = std::max(0.0, bounds.width() - 2 * edgeMargin - fixedWidth - gaps);
    double flexibleWidth = flexibleCount ? freeWidth / flexibleCount : 0;

    std::vector<Rect> frames;
    double x = bounds.minX() + edgeMargin;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (!m_itemViews[i]) {
            frames.emplace_back(x, bounds.minY(), flexibleWidth, bounds.height());
            x += flexibleWidth + itemSpacing;
            continue;
        }
        // Fixed items are centred vertically, with the offset rounded to whole points.
        double top = bounds.minY() + std::round((bounds.height() - sizes[i].height) / 2);
        // Only the frame's x is rounded; the running x keeps the fractional flexible widths.
        frames.emplace_back(std::round(x), top, sizes[i].width, sizes[i].height);
        x += sizes[i].width + itemSpacing;
    }
    return frames;
}

std::shared_ptr<BarButtonView> Toolbar::viewForItemAtIndex(std::size_t index) const
{
    return index < m_itemViews.size() ? m_itemViews[index] : nullptr;
}

void Toolbar::layoutSubviews()
{
    auto frames = itemFrames();
    for (std::size_t i = 0; i < m_itemViews.size(); ++i) {
        if (m_itemViews[i])
            m_itemViews[i]->setFrame(frames[i]);
    }
}

} // namespace platform
