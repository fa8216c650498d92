/*
 * The root flex view's first draw stamps the render time and then walks the view tree with
 * viewDidAppear, optionally inside one transaction, so that each flex view adds its animation.
 * Touches pass through touchIsInSelf, which checks the touchable area and the ignore window
 * measured from that stamp. A counting touch-down and lift-off are both appended to
 * m_storedTouches. The lift-off then triggers click, which gathers every tagged history in the
 * tree into a member list that exists only for that call, wraps it and hands it first to the
 * observer and then to the controller.
 */
#include "ads/flex/OrvexFlexAdContainerView.h"

#include "ads/core/OrvexAd.h"
#include "ads/core/OrvexController.h"
#include "ads/flex/OrvexFlexTouchRecorder.h"
#include "platform/animation/Animation.h"
#include "platform/animation/Transaction.h"
#include "platform/ui/Touch.h"
#include "platform/ui/TouchSet.h"

#include <algorithm>

namespace orvex {

OrvexFlexAdContainerView::OrvexFlexAdContainerView(const platform::Rect& frame)
    : OrvexSingleAdView(frame)
{
    setOpaque(true);
}

OrvexFlexAdContainerView::~OrvexFlexAdContainerView() = default;

std::optional<json::Value> OrvexFlexAdContainerView::userInteractionHistory() const
{
    return OrvexFlexTouchRecorder::historyValue(m_storedTouches);
}

void OrvexFlexAdContainerView::viewDidAppear()
{
    if (m_animation)
        layer().addAnimation(m_animation);
}

double OrvexFlexAdContainerView::timeIntervalSinceFirstRender() const
{
    if (!m_dateOfFirstRender)
        return 0;
    // timeIntervalSinceNow is negative for a past date, so negating it gives elapsed seconds: a
    // render 2.5 s ago gives -2.5, returned as 2.5.
    return -m_dateOfFirstRender->timeIntervalSinceNow();
}

bool OrvexFlexAdContainerView::touchIsInSelf(const platform::Touch& touch) const
{
    // Before the first draw the interval is 0, so with the default duration of 0 the test 0 > 0
    // fails and no touch counts until the view has drawn.
    if (!m_touchableArea.contains(touch.locationInView(this)))
        return false;
    // A NaN on either side compares false, so such a touch never counts.
    return timeIntervalSinceFirstRender() > m_initialTouchIgnoreDuration;
}

void OrvexFlexAdContainerView::drawRect(platform::GraphicsContext& context, const platform::Rect& rect)
{
    OrvexSingleAdView::drawRect(context, rect);
    if (!m_dateOfFirstRender) {
        // Stamped before the walk, so anything an appearing view measures from the first render
        // starts at this moment.
        m_dateOfFirstRender = platform::Date::now();
        if (m_useCATransaction)
            platform::Transaction::begin();
        recursivelySendViewDidAppearToView(*this);
        if (m_useCATransaction)
            platform::Transaction::commit();
    }
    // The ad fires its pixels only once, however often it is asked.
    if (auto shownAd = ad())
        shownAd->loadAccountingPixel();
}

void OrvexFlexAdContainerView::recursivelySendViewDidAppearToView(platform::View& view)
{
    if (auto* flexView = dynamic_cast<OrvexFlexAdViewProtocol*>(&view))
        flexView->viewDidAppear();
    // A copy: an appearing view may change its own subviews.
    const auto subviews = view.subviews();
    for (const auto& subview : subviews)
        recursivelySendViewDidAppearToView(*subview);
}

void OrvexFlexAdContainerView::recursivelyGatherUserInteractionHistoryFromView(platform::View& view)
{
    // The list is set only by click, so a walk started anywhere else collects nothing, though it
    // still visits every subview.
    if (auto* flexView = dynamic_cast<OrvexFlexAdViewProtocol*>(&view); flexView && m_gatheredUserInteractionHistory) {
        auto history = flexView->userInteractionHistory();
        const auto& tag = flexView->uiTag();
        if (history && tag) {
            auto& gathered = *m_gatheredUserInteractionHistory;
            // A linear search by tag keeps the order in which tags were first met; a repeated tag
            // overwrites the value in place.
            auto existing = std::find_if(gathered.begin(), gathered.end(), [&](const json::Value::Member& member) {
                return member.key.toUTF8() == *tag;
            });
            if (existing != gathered.end())
                existing->value = std::move(*history);
            else
                gathered.push_back({json::Value::fromUTF8(*tag), std::move(*history)});
        }
    }
    for (const auto& subview : view.subviews())
        recursivelyGatherUserInteractionHistoryFromView(*subview);
}

void OrvexFlexAdContainerView::click()
{
    m_gatheredUserInteractionHistory.emplace();
    // The count of direct subviews is only a size hint; the list grows as needed.
    m_gatheredUserInteractionHistory->reserve(subviews().size());
    recursivelyGatherUserInteractionHistoryFromView(*this);
    const json::Value data = json::Value::dictionary(
        {{kInteractionsKey, json::Value::dictionaryFromMembers(*m_gatheredUserInteractionHistory)}});
    // Cleared right after use, so the next click starts empty and gathering outside a click stays
    // a no-op.
    m_gatheredUserInteractionHistory.reset();
    if (m_clickObserver)
        m_clickObserver(data);
    if (auto owner = controller())
        owner->clickWithData(*this, data);
}

void OrvexFlexAdContainerView::touchesBegan(const platform::TouchSet& touches, const platform::Event&)
{
    const auto* touch = touches.anyObject();
    if (!touch || !touchIsInSelf(*touch))
        return;
    // Only a counting touch sets the highlight; the recorded entry is marked as not ending.
    setTouched(true);
    recordTouch(*touch, false, this, timeIntervalSinceFirstRender(), m_storedTouches);
}

void OrvexFlexAdContainerView::touchesMoved(const platform::TouchSet& touches, const platform::Event&)
{
    // Dragging out of the area clears the highlight and dragging back sets it again; nothing is
    // recorded.
    if (const auto* touch = touches.anyObject())
        setTouched(touchIsInSelf(*touch));
}

void OrvexFlexAdContainerView::touchesEnded(const platform::TouchSet& touches, const platform::Event&)
{
    // Cleared before the checks, so a lift-off outside the area still removes the highlight.
    setTouched(false);
    const auto* touch = touches.anyObject();
    if (!touch || !touchIsInSelf(*touch))
        return;
    // Recorded as an ending touch before click, so the container's own history already holds it
    // when the tree is gathered.
    recordTouch(*touch, true, this, timeIntervalSinceFirstRender(), m_storedTouches);
    click();
}

void OrvexFlexAdContainerView::touchesCancelled(const platform::TouchSet&, const platform::Event&)
{
    setTouched(false);
}

} // namespace orvex
