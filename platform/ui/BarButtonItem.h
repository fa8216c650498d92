#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class Image;
class View;

// The items the platform draws itself.
enum class BarButtonSystemItem { Done, FlexibleSpace, Refresh, Stop, Action };

// Plain items are a bare glyph or picture; bordered and done items sit in a button shape, done
// items in the bar's highlight colour.
enum class BarButtonItemStyle { Plain, Bordered, Done };

// A button or space on a toolbar or navigation bar: a system item, a picture or a title, and the
// action a tap on it runs. Whichever bar shows the item redraws it when it changes.
class BarButtonItem {
public:
    using Action = std::function<void()>;

    static std::shared_ptr<BarButtonItem> withSystemItem(BarButtonSystemItem item, Action action = {});
    static std::shared_ptr<BarButtonItem> withImage(std::shared_ptr<const Image> image, BarButtonItemStyle style,
                                                    Action action);
    static std::shared_ptr<BarButtonItem> withTitle(std::string title, BarButtonItemStyle style, Action action);

    const std::optional<BarButtonSystemItem>& systemItem() const { return m_systemItem; }
    bool isFlexibleSpace() const { return m_systemItem == BarButtonSystemItem::FlexibleSpace; }
    BarButtonItemStyle style() const { return m_style; }
    const std::shared_ptr<const Image>& image() const { return m_image; }
    void setImage(std::shared_ptr<const Image> image);
    // The title of a title item, or the text of a system item drawn as text ("Done").
    const std::string& title() const { return m_title; }
    void setTitle(std::string title);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    const Action& action() const { return m_action; }
    void setAction(Action action) { m_action = std::move(action); }

    // The view that shows the item, told when the item changes (set by the bar).
    void setShownIn(std::weak_ptr<View> view) { m_shownIn = std::move(view); }

    BarButtonItem() = default;

private:
    void changed();

    std::optional<BarButtonSystemItem> m_systemItem;
    BarButtonItemStyle m_style {BarButtonItemStyle::Plain};
    std::shared_ptr<const Image> m_image;
    std::string m_title;
    bool m_enabled {true};
    Action m_action;
    std::weak_ptr<View> m_shownIn;
};

} // namespace platform
