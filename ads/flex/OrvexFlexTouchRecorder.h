#pragma once

#include "ads/banner/OrvexSingleAdView.h"
#include "json/Value.h"

#include <memory>
#include <optional>
#include <string_view>

namespace platform {
class TouchSet;
class View;
} // namespace platform

namespace orvex {

class OrvexFlexAdContainerView;

// The touch history of one flex element view: every begin and lift-off it receives, in the view's
// own coordinates, stamped with the root view's seconds since first render. It records whether or
// not the touch counts for a click; the root view decides that.
class OrvexFlexTouchRecorder {
public:
    static constexpr std::string_view kTouchesKey = "touches";

    std::shared_ptr<OrvexFlexAdContainerView> containerView() const { return m_containerView.lock(); }
    void setContainerView(const std::weak_ptr<OrvexFlexAdContainerView>& view) { m_containerView = view; }

    // Records any one touch of the set; without a root view the time is 0.
    void recordTouches(const platform::TouchSet& touches, bool isTouchEnd, const platform::View& view);
    // None until the first touch.
    const std::optional<OrvexTouchHistory>& storedTouches() const { return m_storedTouches; }
    std::optional<json::Value> userInteractionHistory() const { return historyValue(m_storedTouches); }

    // {"touches": [records]}, or none without a history.
    static std::optional<json::Value> historyValue(const std::optional<OrvexTouchHistory>& touches);

private:
    std::weak_ptr<OrvexFlexAdContainerView> m_containerView;
    std::optional<OrvexTouchHistory> m_storedTouches;
};

} // namespace orvex
