#pragma once

#include "json/Value.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {
class Animation;
}

namespace orvex {

class OrvexFlexAdContainerView;

// What every view of a flex ad offers its root view: an animation started when the ad is first
// drawn, and a UI tag under which its interaction history goes into the click report.
//
// setContainerView is optional: views that stamp their touches with the root view's clock take it;
// the default does nothing, so a view without touch records (a gradient) just ignores the call.
class OrvexFlexAdViewProtocol {
public:
    virtual ~OrvexFlexAdViewProtocol() = default;

    virtual void setAnimation(std::shared_ptr<platform::Animation> animation) = 0;
    // Usually an animation group; none adds nothing.
    virtual const std::shared_ptr<platform::Animation>& animation() const = 0;
    virtual void setUiTag(std::optional<std::string> uiTag) = 0;
    // None leaves the view out of the click report.
    virtual const std::optional<std::string>& uiTag() const = 0;
    // The view's part of the click report; none when it has nothing to report.
    virtual std::optional<json::Value> userInteractionHistory() const = 0;
    // Called once, when the ad is first drawn.
    virtual void viewDidAppear() = 0;
    // The root view, held weakly: it owns the views of its tree.
    virtual void setContainerView(const std::weak_ptr<OrvexFlexAdContainerView>&) {}

protected:
    OrvexFlexAdViewProtocol() = default;
    OrvexFlexAdViewProtocol(const OrvexFlexAdViewProtocol&) = delete;
    OrvexFlexAdViewProtocol& operator=(const OrvexFlexAdViewProtocol&) = delete;
};

} // namespace orvex
