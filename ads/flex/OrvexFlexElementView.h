#pragma once

#include "ads/flex/OrvexFlexAdViewProtocol.h"
#include "ads/flex/OrvexFlexTouchRecorder.h"
#include "platform/animation/Animation.h"
#include "platform/ui/Layer.h"

#include <memory>
#include <optional>
#include <string>

namespace orvex {

// What the label, picture and plain views of a flex ad share, on top of the platform view they
// extend: an animation started on first appearance, a UI tag, and a touch history. They take
// touches, record each begin and lift-off, and pass them on to the root view, which decides about
// the click.
template <typename BaseView> class OrvexFlexElementView : public BaseView, public OrvexFlexAdViewProtocol {
public:
    explicit OrvexFlexElementView(const platform::Rect& frame)
        : BaseView(frame)
    {
        this->setUserInteractionEnabled(true);
    }

    void setAnimation(std::shared_ptr<platform::Animation> animation) override { m_animation = std::move(animation); }
    const std::shared_ptr<platform::Animation>& animation() const override { return m_animation; }
    void setUiTag(std::optional<std::string> uiTag) override { m_uiTag = std::move(uiTag); }
    const std::optional<std::string>& uiTag() const override { return m_uiTag; }
    std::optional<json::Value> userInteractionHistory() const override { return m_touches.userInteractionHistory(); }
    void viewDidAppear() override
    {
        if (m_animation)
            this->layer().addAnimation(m_animation);
    }
    void setContainerView(const std::weak_ptr<OrvexFlexAdContainerView>& view) override
    {
        m_touches.setContainerView(view);
    }
    std::shared_ptr<OrvexFlexAdContainerView> containerView() const { return m_touches.containerView(); }
    const std::optional<OrvexTouchHistory>& storedTouches() const { return m_touches.storedTouches(); }

    void touchesBegan(const platform::TouchSet& touches, const platform::Event& event) override
    {
        m_touches.recordTouches(touches, false, *this);
        BaseView::touchesBegan(touches, event);
    }
    void touchesEnded(const platform::TouchSet& touches, const platform::Event& event) override
    {
        m_touches.recordTouches(touches, true, *this);
        BaseView::touchesEnded(touches, event);
    }

private:
    std::shared_ptr<platform::Animation> m_animation;
    std::optional<std::string> m_uiTag;
    OrvexFlexTouchRecorder m_touches;
};

} // namespace orvex
