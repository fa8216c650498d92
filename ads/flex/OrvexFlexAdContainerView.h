#pragma once

#include "ads/banner/OrvexSingleAdView.h"
#include "ads/flex/OrvexFlexAdViewProtocol.h"
#include "platform/base/Date.h"
#include "platform/graphics/Geometry.h"
#include "json/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Animation;
class Touch;
} // namespace platform

namespace orvex {

// The root view of a flex ad. Its first draw starts the ad's clock and the animations of every
// view in its tree; it decides which touches count (inside the touchable area, after the initial
// ignore duration) and, on a counting lift-off, reports the interaction histories of its whole tree
// to the controller as {"interactions": {uiTag: history}}.
class OrvexFlexAdContainerView : public OrvexSingleAdView, public OrvexFlexAdViewProtocol {
public:
    static constexpr std::string_view kContainerUiTag = "container";
    static constexpr std::string_view kInteractionsKey = "interactions";

    explicit OrvexFlexAdContainerView(const platform::Rect& frame);
    ~OrvexFlexAdContainerView() override;

    // Touches earlier than this many seconds after the first render do not count.
    float initialTouchIgnoreDuration() const { return m_initialTouchIgnoreDuration; }
    void setInitialTouchIgnoreDuration(float seconds) { m_initialTouchIgnoreDuration = seconds; }
    // In the view's own coordinates; only touches inside it count (none until it is set).
    const platform::Rect& touchableArea() const { return m_touchableArea; }
    void setTouchableArea(const platform::Rect& area) { m_touchableArea = area; }
    // None until the first draw.
    const std::optional<platform::Date>& dateOfFirstRender() const { return m_dateOfFirstRender; }
    void setDateOfFirstRender(std::optional<platform::Date> date) { m_dateOfFirstRender = date; }
    // Starts the animations of the first appearance in one transaction, so they share a time base.
    bool useCATransaction() const { return m_useCATransaction; }
    void setUseCATransaction(bool use) { m_useCATransaction = use; }

    void setAnimation(std::shared_ptr<platform::Animation> animation) override { m_animation = std::move(animation); }
    const std::shared_ptr<platform::Animation>& animation() const override { return m_animation; }
    void setUiTag(std::optional<std::string> uiTag) override { m_uiTag = std::move(uiTag); }
    const std::optional<std::string>& uiTag() const override { return m_uiTag; }
    std::optional<json::Value> userInteractionHistory() const override;
    void viewDidAppear() override;

    // The container's own counting touches; none before the first.
    const std::optional<OrvexTouchHistory>& storedTouches() const { return m_storedTouches; }

    // Seconds since the first draw; 0 before it.
    double timeIntervalSinceFirstRender() const;
    bool touchIsInSelf(const platform::Touch& touch) const;
    // Gathers the histories of the tree and hands them to the controller.
    void click();
    // Hears the click data of every click before the controller does; for tools that show what an
    // ad would report without sending it.
    void setClickObserver(std::function<void(const json::Value&)> observer) { m_clickObserver = std::move(observer); }

    // Depth first, a view before its subviews, through plain platform views too.
    void recursivelySendViewDidAppearToView(platform::View& view);
    // The same walk; a later view with the same tag replaces an earlier one. Gathers only during a
    // click.
    void recursivelyGatherUserInteractionHistoryFromView(platform::View& view);

    // The first draw starts the clock and the tree's animations; every draw asks for the ad's pixel.
    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;

    void touchesBegan(const platform::TouchSet& touches, const platform::Event& event) override;
    void touchesMoved(const platform::TouchSet& touches, const platform::Event& event) override;
    void touchesEnded(const platform::TouchSet& touches, const platform::Event& event) override;
    void touchesCancelled(const platform::TouchSet& touches, const platform::Event& event) override;

private:
    float m_initialTouchIgnoreDuration {0};
    platform::Rect m_touchableArea;
    std::optional<platform::Date> m_dateOfFirstRender;
    bool m_useCATransaction {true};
    std::shared_ptr<platform::Animation> m_animation;
    std::optional<std::string> m_uiTag {std::string(kContainerUiTag)};
    // Exists only during a click, in the order the tags were first met.
    std::optional<std::vector<json::Value::Member>> m_gatheredUserInteractionHistory;
    std::optional<OrvexTouchHistory> m_storedTouches;
    std::function<void(const json::Value&)> m_clickObserver;
};

} // namespace orvex
