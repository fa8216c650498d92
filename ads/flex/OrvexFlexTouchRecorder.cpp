/*
 * Records a flex element view's touches into its history and turns that history into the click
 * report's JSON: recordTouches adds to the stored history and historyValue reads it back out.
 */
#include "ads/flex/OrvexFlexTouchRecorder.h"

#include "ads/flex/OrvexFlexAdContainerView.h"
#include "platform/ui/TouchSet.h"

#include <vector>

namespace orvex {

void OrvexFlexTouchRecorder::recordTouches(const platform::TouchSet& touches, bool isTouchEnd,
                                           const platform::View& view)
{
    // Only one touch of the set is recorded, whichever one the set hands back; an empty set
    // records nothing.
    const auto* touch = touches.anyObject();
    if (!touch)
        return;
    auto container = containerView();
    // Without a live root view the stamp is 0 rather than the ad's clock.
    const double time = container ? container->timeIntervalSinceFirstRender() : 0;
    // The stored history is passed by reference, so recordTouch adds this touch to it.
    OrvexSingleAdView::recordTouch(*touch, isTouchEnd, &view, time, m_storedTouches);
}

std::optional<json::Value> OrvexFlexTouchRecorder::historyValue(const std::optional<OrvexTouchHistory>& touches)
{
    if (!touches)
        return std::nullopt;
    std::vector<json::Value> records;
    records.reserve(touches->size());
    for (const auto& record : *touches)
        records.push_back(json::Value::fromUTF8(record));
    // Each stored record becomes one UTF-8 string in the "touches" array, in the order it was
    // recorded.
    return json::Value::dictionary({{kTouchesKey, json::Value::array(records)}});
}

} // namespace orvex
