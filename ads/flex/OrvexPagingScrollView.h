#pragma once

#include "ads/flex/OrvexFlexAdViewProtocol.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class PageControl;
}

namespace orvex {

class OrvexTouchForwardingView;

// Pages of a flex ad side by side, swiped horizontally one view width at a time, with a dimmed page
// indicator at the bottom that lights up while the user scrolls. Every change of page is recorded
// with the ad's clock for the click report, and taps on the pages reach the root view as clicks.
class OrvexPagingScrollView : public platform::View,
                              public OrvexFlexAdViewProtocol,
                              public platform::ScrollViewDelegate {
public:
    static constexpr std::string_view kDefaultUiTag = "scroll";
    static constexpr std::string_view kFadePageControlAnimationID = "fadePageControl";
    static constexpr double kPageControlRestingAlpha = 0.35;
    static constexpr double kPageControlHeight = 12;
    static constexpr double kPageControlScale = 0.7;
    static constexpr double kPageControlFadeDuration = 1;

private:
    struct ConstructionKey {
        explicit ConstructionKey() = default;
    };

public:
    // A view only becomes a superview once it is shared, so the scroll view is added here rather
    // than in the constructor.
    static std::shared_ptr<OrvexPagingScrollView> create(const platform::Rect& frame, unsigned initialPage);
    OrvexPagingScrollView(ConstructionKey, const platform::Rect& frame, unsigned initialPage);
    ~OrvexPagingScrollView() override;

    // Once, before any content: sizes the content for n pages and makes the forwarding layer and the
    // indicator.
    void setNumberOfPages(unsigned pages, platform::Responder* touchDelegate);
    // `view`'s frame is relative to its page.
    void addContentSubview(std::shared_ptr<platform::View> view, unsigned page);
    void fadePageControl(double duration);
    void recordScrollToNewPage(int page);

    const std::shared_ptr<platform::ScrollView>& scrollView() const { return m_scrollView; }
    const std::shared_ptr<platform::PageControl>& pageControl() const { return m_pageControl; }
    unsigned initialPage() const { return m_initialPage; }
    const std::shared_ptr<OrvexTouchForwardingView>& touchForwardingView() const { return m_touchForwardingView; }
    const std::vector<std::string>& storedScrolls() const { return m_storedScrolls; }

    void setAnimation(std::shared_ptr<platform::Animation> animation) override { m_animation = std::move(animation); }
    const std::shared_ptr<platform::Animation>& animation() const override { return m_animation; }
    void setUiTag(std::optional<std::string> uiTag) override { m_uiTag = std::move(uiTag); }
    const std::optional<std::string>& uiTag() const override { return m_uiTag; }
    // The page-change records as they are, an empty list when the pages were never swiped.
    std::optional<json::Value> userInteractionHistory() const override;
    void viewDidAppear() override;
    void setContainerView(const std::weak_ptr<OrvexFlexAdContainerView>& view) override { m_containerView = view; }

    void scrollViewDidScroll(platform::ScrollView& scrollView) override;
    void scrollViewDidEndScrollingAnimation(platform::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(platform::ScrollView& scrollView, bool willDecelerate) override;

    // The page-change records of every tagged paged view in a tree, by tag: {"scroll": ["1,2.1"]}.
    static json::Value pageRecordsInTree(const platform::View& root);

    // The page under the middle of a view `width` wide scrolled to `offset`; a middle on the boundary
    // counts for the right-hand page.
    static int pageForOffset(double offset, double width);

private:
    std::shared_ptr<platform::ScrollView> m_scrollView;
    std::shared_ptr<platform::PageControl> m_pageControl;
    unsigned m_initialPage {0};
    std::shared_ptr<platform::Animation> m_animation;
    std::optional<std::string> m_uiTag {std::string(kDefaultUiTag)};
    std::shared_ptr<OrvexTouchForwardingView> m_touchForwardingView;
    std::vector<std::string> m_storedScrolls;
    std::weak_ptr<OrvexFlexAdContainerView> m_containerView;
};

} // namespace orvex
