#pragma once

#include "platform/ui/View.h"

#include <functional>
#include <string>

namespace platform {

// The weight a button of an alert or action sheet carries.
enum class AlertButtonKind { Normal, Cancel, Destructive };

// A button of an alert or an action sheet: a rounded shape with a title that runs its action when
// a tap on it ends inside it.
class AlertButton : public View {
public:
    static constexpr double height = 43;
    static constexpr double titleFontSize = 17;

    AlertButton(std::string title, AlertButtonKind kind, std::function<void()> action);

    const std::string& title() const { return m_title; }
    AlertButtonKind kind() const { return m_kind; }
    bool isHighlighted() const { return m_highlighted; }

    void drawRect(GraphicsContext& context, const Rect& rect) override;

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

private:
    bool touchIsInside(const TouchSet& touches) const;
    void setHighlighted(bool highlighted);

    std::string m_title;
    AlertButtonKind m_kind {AlertButtonKind::Normal};
    std::function<void()> m_action;
    bool m_highlighted {false};
};

} // namespace platform
