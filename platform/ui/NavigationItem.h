#pragma once

#include <memory>
#include <string>

namespace platform {

class BarButtonItem;
class View;

// What a navigation bar shows for one level: a title between an optional left and right button.
// The bar that shows the item lays itself out again when the item changes.
class NavigationItem {
public:
    explicit NavigationItem(std::string title = {})
        : m_title(std::move(title))
    {
    }

    const std::string& title() const { return m_title; }
    void setTitle(std::string title);
    const std::shared_ptr<BarButtonItem>& leftBarButtonItem() const { return m_leftBarButtonItem; }
    void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item);
    const std::shared_ptr<BarButtonItem>& rightBarButtonItem() const { return m_rightBarButtonItem; }
    void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item);

    // The bar showing the item (set by the bar).
    void setShownIn(std::weak_ptr<View> bar) { m_bar = std::move(bar); }

private:
    void changed();

    std::string m_title;
    std::shared_ptr<BarButtonItem> m_leftBarButtonItem;
    std::shared_ptr<BarButtonItem> m_rightBarButtonItem;
    std::weak_ptr<View> m_bar;
};

} // namespace platform
