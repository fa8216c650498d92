/*
 * Builds bar button items through three factory functions and keeps the view that shows an item up
 * to date when the item changes. Each factory starts from a default item (plain, enabled, no title
 * or image) and fills only the fields its kind uses. The setters store the new value and call
 * changed(), which reaches the showing view through a weak pointer, so an item that was never
 * shown, or whose view is gone, changes nothing on screen.
 */
#include "platform/ui/BarButtonItem.h"

#include "platform/ui/View.h"

namespace platform {

namespace {

constexpr const char* doneTitle = "Done";

} // namespace

std::shared_ptr<BarButtonItem> BarButtonItem::withSystemItem(BarButtonSystemItem systemItem, Action action)
{
    auto item = std::make_shared<BarButtonItem>();
    item->m_systemItem = systemItem;
    item->m_action = std::move(action);
    // Only the Done system item gets a style and a title; other system items stay plain and
    // untitled and are drawn as a glyph or as empty space.
    if (systemItem == BarButtonSystemItem::Done) {
        item->m_style = BarButtonItemStyle::Done;
        item->m_title = doneTitle;
    }
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withImage(std::shared_ptr<const Image> image, BarButtonItemStyle style,
                                                        Action action)
{
    auto item = std::make_shared<BarButtonItem>();
    item->m_image = std::move(image);
    item->m_style = style;
    item->m_action = std::move(action);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withTitle(std::string title, BarButtonItemStyle style, Action action)
{
    auto item = std::make_shared<BarButtonItem>();
    item->m_title = std::move(title);
    item->m_style = style;
    item->m_action = std::move(action);
    return item;
}

// Unlike the other setters this one does not compare first, so setting the same image still asks
// for a redraw.
void BarButtonItem::setImage(std::shared_ptr<const Image> image)
{
    m_image = std::move(image);
    changed();
}

void BarButtonItem::setTitle(std::string title)
{
    if (m_title == title)
        return;
    m_title = std::move(title);
    changed();
}

void BarButtonItem::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    changed();
}

void BarButtonItem::changed()
{
    if (auto view = m_shownIn.lock()) {
        view->setNeedsDisplay();
        // A new title or picture can change the item's width.
        if (auto bar = view->superview())
            bar->setNeedsLayout();
    }
}

} // namespace platform
