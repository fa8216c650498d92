#pragma once

#include "ads/flex/OrvexFlexAdViewProtocol.h"
#include "ads/flex/OrvexFlexTouchRecorder.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>

namespace orvex {

// A rectangle of a flex ad: it draws nothing itself and shows its background colour. It records
// the touches it receives and passes them on to the root view.
class OrvexPlainView : public platform::View, public OrvexFlexAdViewProtocol {
public:
    explicit OrvexPlainView(const platform::Rect& frame);

    void setAnimation(std::shared_ptr<platform::Animation> animation) override { m_animation = std::move(animation); }
    const std::shared_ptr<platform::Animation>& animation() const override { return m_animation; }
    void setUiTag(std::optional<std::string> uiTag) override { m_uiTag = std::move(uiTag); }
    const std::optional<std::string>& uiTag() const override { return m_uiTag; }
    std::optional<json::Value> userInteractionHistory() const override { return m_touches.userInteractionHistory(); }
    void viewDidAppear() override;
    void setContainerView(const std::weak_ptr<OrvexFlexAdContainerView>& view) override
    {
        m_touches.setContainerView(view);
    }
    std::shared_ptr<OrvexFlexAdContainerView> containerView() const { return m_touches.containerView(); }
    const std::optional<OrvexTouchHistory>& storedTouches() const { return m_touches.storedTouches(); }

    void touchesBegan(const platform::TouchSet& touches, const platform::Event& event) override;
    void touchesEnded(const platform::TouchSet& touches, const platform::Event& event) override;

private:
    std::shared_ptr<platform::Animation> m_animation;
    std::optional<std::string> m_uiTag;
    OrvexFlexTouchRecorder m_touches;
};

} // namespace orvex
