/*
 * Holds what a bar shows for one level. When a setter runs, it asks the bar recorded by
 * setShownIn, if that bar still exists, to lay out and redraw.
 */
#include "platform/ui/NavigationItem.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/View.h"

namespace platform {

void NavigationItem::setTitle(std::string title)
{
    if (m_title == title)
        return;
    m_title = std::move(title);
    changed();
}

void NavigationItem::setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item)
{
    // Unlike setTitle, this notifies the bar even when the same item is set again.
    m_leftBarButtonItem = std::move(item);
    changed();
}

void NavigationItem::setRightBarButtonItem(std::shared_ptr<BarButtonItem> item)
{
    m_rightBarButtonItem = std::move(item);
    changed();
}

void NavigationItem::changed()
{
    if (auto bar = m_bar.lock()) {
        bar->setNeedsLayout();
        bar->setNeedsDisplay();
    }
}

} // namespace platform
