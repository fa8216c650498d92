/*
 * Builds a horizontally paged scroll view for a flex ad. create adds the inner scroll view.
 * setNumberOfPages then sizes the content, adds the touch-forwarding layer that holds every page's
 * contents, and adds the page indicator; addContentSubview places each view on its page. As the
 * scroll view's delegate, it follows the page under the view's middle, records each change with
 * the root view's clock, and brightens the indicator while scrolling before fading it back.
 * pageRecordsInTree gathers the records of every tagged paged view in a tree.
 */
#include "ads/flex/OrvexPagingScrollView.h"

#include "ads/flex/OrvexFlexAdContainerView.h"
#include "ads/flex/OrvexTouchForwardingView.h"
#include "platform/animation/Animation.h"
#include "platform/animation/ViewAnimation.h"
#include "platform/ui/PageControl.h"

#include <charconv>
#include <cmath>

namespace orvex {

namespace {

// "%i,%f" in the C locale, whatever the process's locale: a decimal comma would add a field.
std::string pageChangeRecord(int page, double time)
{
    // The buffer has room for the largest double in fixed notation with six decimals.
    char digits[400]; // %f of the largest double
    std::string line = std::to_string(page);
    line += ',';
    // std::to_chars ignores the locale, so page 2 at 3.5 seconds becomes "2,3.500000".
    auto result = std::to_chars(digits, digits + sizeof digits, time, std::chars_format::fixed, 6);
    line.append(digits, result.ptr);
    return line;
}

} // namespace

std::shared_ptr<OrvexPagingScrollView> OrvexPagingScrollView::create(const platform::Rect& frame, unsigned initialPage)
{
    // ConstructionKey is private, so only create can build one, and only create adds the scroll
    // view.
    auto view = std::make_shared<OrvexPagingScrollView>(ConstructionKey(), frame, initialPage);
    view->addSubview(view->m_scrollView);
    return view;
}

OrvexPagingScrollView::OrvexPagingScrollView(ConstructionKey, const platform::Rect& frame, unsigned initialPage)
    : View(frame)
    , m_scrollView(std::make_shared<platform::ScrollView>(bounds()))
    , m_initialPage(initialPage)
{
    // The delegate is a raw this; the destructor clears it so the scroll view never calls into a
    // destroyed object.
    m_scrollView->setDelegate(this);
    m_scrollView->setPagingEnabled(true);
    m_scrollView->setShowsHorizontalScrollIndicator(false);
    m_scrollView->setShowsVerticalScrollIndicator(false);
    m_scrollView->setScrollsToTop(false);
    m_scrollView->setCanCancelContentTouches(true);
    // Content touches are delayed and can be cancelled, so a swipe that starts on a page scrolls
    // instead of reaching the forwarding layer as a tap.
    m_scrollView->setDelaysContentTouches(true);
}

OrvexPagingScrollView::~OrvexPagingScrollView()
{
    m_scrollView->setDelegate(nullptr);
}

int OrvexPagingScrollView::pageForOffset(double offset, double width)
{
    // Division and floor in single precision, as the page indicator's arithmetic has always been.
    const float pages = std::floor(static_cast<float>(offset - 0.5 * width) / static_cast<float>(width));
    // Width 300 at offset 450 gives (450 - 150) / 300 = 1, floor 1, plus 1 = page 2: the middle
    // sits at 600, exactly on the boundary. At offset 449 the result is page 1.
    return static_cast<int>(static_cast<double>(pages) + 1);
}

void OrvexPagingScrollView::setNumberOfPages(unsigned pages, platform::Responder* touchDelegate)
{
    const platform::Size size = m_scrollView->bounds().size;
    // Content is one view width per page, so 3 pages at 320 points are 960 wide.
    m_scrollView->setContentSize({pages * size.width, size.height});

    // Calling again replaces the layer and the indicator; contents added to the old layer leave
    // with it.
    if (m_touchForwardingView)
        m_touchForwardingView->removeFromSuperview();
    m_touchForwardingView = std::make_shared<OrvexTouchForwardingView>(
        platform::Rect(0, 0, pages * size.width, size.height), touchDelegate);
    // Index 0 puts the forwarding layer beneath everything else inside the scroll view.
    m_scrollView->insertSubview(m_touchForwardingView, 0);

    if (m_pageControl)
        m_pageControl->removeFromSuperview();
    m_pageControl = std::make_shared<platform::PageControl>();
    const double indicatorWidth = platform::PageControl::sizeForNumberOfPages(static_cast<int>(pages)).width;
    const platform::Rect ownBounds = bounds();
    // The indicator is centred horizontally in the bottom 12 points of this view, above the scroll
    // view, so it stays put while the pages move.
    m_pageControl->setFrame(platform::Rect((ownBounds.size.width - indicatorWidth) * 0.5,
                                           ownBounds.size.height - kPageControlHeight, indicatorWidth,
                                           kPageControlHeight));
    // A single page hides the indicator.
    m_pageControl->setHidden(pages == 1);
    m_pageControl->setNumberOfPages(static_cast<int>(pages));
    // The indicator shows the initial page before viewDidAppear scrolls there.
    m_pageControl->setCurrentPage(static_cast<int>(m_initialPage));
    m_pageControl->setAlpha(kPageControlRestingAlpha);
    m_pageControl->setTransform(platform::AffineTransform::makeScale(kPageControlScale, kPageControlScale));
    // The indicator takes no touches, so taps over it reach the pages beneath.
    m_pageControl->setUserInteractionEnabled(false);
    insertSubviewAbove(m_pageControl, *m_scrollView);
}

void OrvexPagingScrollView::addContentSubview(std::shared_ptr<platform::View> view, unsigned page)
{
    // Before setNumberOfPages there is no layer to hold the view, so it is dropped.
    if (!m_touchForwardingView)
        return;
    platform::Point center = view->center();
    // The view moves right by whole page widths: page 2 at width 320 shifts its centre by 640.
    center.x += page * m_scrollView->bounds().size.width;
    view->setCenter(center);
    m_touchForwardingView->addSubview(std::move(view));
}

void OrvexPagingScrollView::fadePageControl(double duration)
{
    if (!m_pageControl)
        return;
    // The animation runs from the current alpha down to the resting 0.35 with an ease-in curve.
    platform::ViewAnimation::beginAnimations(std::string(kFadePageControlAnimationID));
    platform::ViewAnimation::setAnimationDuration(duration);
    platform::ViewAnimation::setAnimationCurve(platform::ViewAnimationCurve::EaseIn);
    platform::ViewAnimation::setAnimationBeginsFromCurrentState(true);
    m_pageControl->setAlpha(kPageControlRestingAlpha);
    platform::ViewAnimation::commitAnimations();
}

void OrvexPagingScrollView::recordScrollToNewPage(int page)
{
    auto container = m_containerView.lock();
    // The stamp is 0 when the root view is gone or was never set.
    m_storedScrolls.push_back(pageChangeRecord(page, container ? container->timeIntervalSinceFirstRender() : 0));
}

std::optional<json::Value> OrvexPagingScrollView::userInteractionHistory() const
{
    std::vector<json::Value> lines;
    lines.reserve(m_storedScrolls.size());
    for (const auto& line : m_storedScrolls)
        lines.push_back(json::Value::fromUTF8(line));
    // A value is returned even with no records, so a tagged paged view always appears, with an
    // empty list if it was never swiped.
    return json::Value::array(lines);
}

void OrvexPagingScrollView::viewDidAppear()
{
    // If this offset change reaches scrollViewDidScroll, the indicator already shows initialPage,
    // so no change is recorded.
    m_scrollView->setContentOffset({m_initialPage * bounds().size.width, 0});
    if (m_pageControl)
        m_pageControl->setAlpha(1);
    // The indicator shows at full alpha and then fades to its resting alpha over
    // kPageControlFadeDuration.
    fadePageControl(kPageControlFadeDuration);
    if (m_animation)
        layer().addAnimation(m_animation);
}

void OrvexPagingScrollView::scrollViewDidScroll(platform::ScrollView& scrollView)
{
    // Until setNumberOfPages has made the indicator, scrolls are neither tracked nor recorded.
    if (!m_pageControl)
        return;
    const int page = pageForOffset(scrollView.contentOffset().x, scrollView.bounds().size.width);
    // Only a move to another page is recorded: crossing to the next page and back gives two
    // records, while moving within a page gives none.
    if (page != m_pageControl->currentPage()) {
        recordScrollToNewPage(page);
        m_pageControl->setCurrentPage(page);
    }
    // While the user drags, the indicator stays fully bright; while the view decelerates, the fade
    // started when dragging ended is left to run.
    if (!scrollView.isDecelerating())
        m_pageControl->setAlpha(1);
}

void OrvexPagingScrollView::scrollViewDidEndScrollingAnimation(platform::ScrollView&)
{
    fadePageControl(kPageControlFadeDuration);
}

void OrvexPagingScrollView::scrollViewDidEndDragging(platform::ScrollView&, bool)
{
    fadePageControl(kPageControlFadeDuration);
}

namespace {

void gatherPageRecords(const platform::View& view, std::vector<json::Value::Member>& records)
{
    // Only tagged paged views add a record; every other view is just walked through.
    if (auto* paged = dynamic_cast<const OrvexPagingScrollView*>(&view); paged && paged->uiTag()) {
        if (auto history = paged->userInteractionHistory())
            records.push_back({json::Value::fromUTF8(*paged->uiTag()), std::move(*history)});
    }
    // The walk continues into a paged view's own subviews too, so nested paged views are found.
    for (const auto& subview : view.subviews())
        gatherPageRecords(*subview, records);
}

} // namespace

json::Value OrvexPagingScrollView::pageRecordsInTree(const platform::View& root)
{
    std::vector<json::Value::Member> records;
    gatherPageRecords(root, records);
    return json::Value::dictionaryFromMembers(records);
}

} // namespace orvex
