/*
 * Builds an ad from decoded markup in three steps. buildFlexAd reads the asset table and starts
 * one download per named address, and each finished download is stored by name in m_assets. Once
 * no download is pending, assetsDidFinishLoading turns the markup's element list into views inside
 * the container view and tells the delegate. A malformed asset table or the first failed download
 * ends the load instead, and the state is set to Failed so that later download callbacks are
 * ignored. Element builders read every value through the parsing helpers with a default, and
 * labels and gradients may ask the host for colours that are then kept for the whole process.
 */
#include "ads/flex/OrvexFlexAd.h"

#include "ads/core/OrvexAd.h"
#include "ads/core/OrvexDelegate.h"
#include "ads/flex/OrvexFlexAdAnimations.h"
#include "ads/flex/OrvexFlexAdContainerView.h"
#include "ads/flex/OrvexFlexAdDictionaryParsing.h"
#include "ads/flex/OrvexGradientView.h"
#include "ads/flex/OrvexImageView.h"
#include "ads/flex/OrvexLabelView.h"
#include "ads/flex/OrvexPagingScrollView.h"
#include "ads/flex/OrvexPlainView.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"

namespace orvex {

namespace {

using Parsing = OrvexFlexAdDictionaryParsing;

// Top level of the markup.
constexpr std::string_view kAssetsKey = "$";
constexpr std::string_view kViewsKey = "v";
constexpr std::string_view kTouchableAreaKey = "ta";
constexpr std::string_view kInitialTouchIgnoreDurationKey = "itid";
constexpr std::string_view kUseCATransactionKey = "ucat";
// An asset entry.
constexpr std::string_view kAssetURLKey = "u";
// Every element.
constexpr std::string_view kTypeKey = "t";
constexpr std::string_view kFrameKey = "f";
constexpr std::string_view kBackgroundColorKey = "bgc";
constexpr std::string_view kClickAnimationViewKey = "cav";
constexpr std::string_view kAnimationsKey = "a";
constexpr std::string_view kAnimationGroupKey = "ag";
constexpr std::string_view kUiTagKey = "ut";
// Element types.
constexpr std::string_view kLabelType = "l";
constexpr std::string_view kImageType = "i";
constexpr std::string_view kGradientType = "bg";
constexpr std::string_view kPagesType = "p";
constexpr std::string_view kPlainType = "P";
// Labels.
constexpr std::string_view kTextKey = "x";
constexpr std::string_view kFontSizeKey = "fs";
constexpr std::string_view kFontNameKey = "fn";
constexpr std::string_view kFontColorKey = "fco";
constexpr std::string_view kFontColorChoiceKey = "fc";
constexpr std::string_view kAdjustsFontSizeKey = "afstfw";
constexpr std::string_view kMinimumFontSizeKey = "mfs";
constexpr std::string_view kNumberOfLinesKey = "nol";
constexpr std::int32_t kSecondaryTextColorChoice = 1;
constexpr bool kDefaultAdjustsFontSize = true;
constexpr float kDefaultMinimumFontSize = 8;
constexpr std::int32_t kDefaultNumberOfLines = 1;
// Images.
constexpr std::string_view kImageAssetKey = "$";
constexpr std::string_view kBeveledKey = "b";
constexpr std::string_view kBevelWidthKey = "bw";
constexpr std::string_view kBevelRadiusKey = "br";
constexpr std::string_view kBevelCornerMeetingPointKey = "bcmp";
constexpr std::string_view kBevelDarkColorKey = "bdc";
constexpr std::string_view kBevelLightColorKey = "blc";
constexpr float kDefaultBevelWidth = 0.5f;
constexpr float kDefaultBevelRadius = 6.5f;
constexpr float kDefaultBevelCornerMeetingPoint = 0.5f;
constexpr platform::Color kDefaultBevelDarkColor = platform::Color::colorWithWhite(0.4);
constexpr platform::Color kDefaultBevelLightColor = platform::Color::colorWithWhite(0.937);
// Gradients. The end point has no key of its own: it is read from the initial alpha's key with a
// default of its own, and markups in use rely on that.
constexpr std::string_view kInitialAlphaKey = "ia";
constexpr std::string_view kEndPointKey = "ia";
constexpr std::string_view kBaseColorKey = "bc";
constexpr float kDefaultInitialAlpha = 0.5f;
constexpr float kDefaultEndPointY = 0.4375f;

// Pages.
constexpr std::string_view kInitialPageKey = "ip";
constexpr std::string_view kPresentationKey = "pr";
constexpr std::string_view kPagesKey = "p";
constexpr std::string_view kPageViewsKey = "v";
// Horizontally swiped pages, the one presentation there is.
constexpr std::string_view kSwipedPresentation = "s";

constexpr float kDefaultInitialTouchIgnoreDuration = 0;
constexpr bool kDefaultUseCATransaction = true;

// The host's colours, kept for the whole process once asked (on the main run loop only).
struct ProcessColors {
    // Each stays empty until the first flex ad needs that colour; from then on it holds the host's
    // answer or the default.
    std::optional<platform::Color> primaryText;
    std::optional<platform::Color> secondaryText;
    std::optional<platform::Color> adBackground;
};

// A function-local static, so the struct is created on the first call and the same instance is
// shared by every flex ad afterwards.
ProcessColors& processColors()
{
    static ProcessColors colors;
    return colors;
}

// Asks the host only while kept is empty, and stores the default when there is no host or the host
// gives no answer, so an ad without an OrvexDelegate also fixes the colour for the process.
// Example: if the first label is built with a null host, white is kept, and a host given to a
// later ad is never asked.
platform::Color keptColor(std::optional<platform::Color>& kept, OrvexDelegate* host,
                          std::optional<platform::Color> (OrvexDelegate::*question)(),
                          const platform::Color& defaultColor)
{
    if (!kept) {
        std::optional<platform::Color> answer = host ? (host->*question)() : std::nullopt;
        kept = answer.value_or(defaultColor);
    }
    return *kept;
}

// Callers treat a null result as an absent key and pass it straight on to the value readers.
const json::Value* member(const json::Value& dictionary, std::string_view key)
{
    return dictionary.find(key);
}

} // namespace

// The flex ad is owned by a shared_ptr before buildFlexAd runs, because the load and failure paths
// call shared_from_this, which needs an owner; this is also why the constructor is private.
// buildFlexAd may already call the delegate before this returns.
std::shared_ptr<OrvexFlexAd> OrvexFlexAd::initWithDictionary(const json::Value& markup, OrvexFlexAdDelegate* delegate,
                                                             OrvexDelegate* orvexDelegate, const platform::Rect& frame)
{
    std::shared_ptr<OrvexFlexAd> flexAd(new OrvexFlexAd(markup, delegate, orvexDelegate, frame));
    flexAd->buildFlexAd();
    return flexAd;
}

// Keeps its own copy of the markup, because the views are built only once the downloads have
// finished; the constructor itself builds nothing.
OrvexFlexAd::OrvexFlexAd(const json::Value& markup, OrvexFlexAdDelegate* delegate, OrvexDelegate* orvexDelegate,
                         const platform::Rect& frame)
    : m_delegate(delegate)
    , m_orvexDelegate(orvexDelegate)
    , m_containerView(std::make_shared<OrvexFlexAdContainerView>(frame))
    , m_decodedMarkup(markup)
{
}

// Cancels the downloads still pending when the flex ad goes away.
OrvexFlexAd::~OrvexFlexAd()
{
    cancelDownloads();
}

void OrvexFlexAd::buildFlexAd()
{
    const json::Value& markup = *m_decodedMarkup;
    const json::Value* assetTable = member(markup, kAssetsKey);
    // An asset table that exists but is not an object fails the load with
    // OrvexFlexAdErrorMalformedAssets; a missing table only means nothing is downloaded.
    if (assetTable && !assetTable->isDictionary()) {
        didFailWithError({std::string(kOrvexFlexAdErrorDomain), OrvexFlexAdErrorMalformedAssets, {}});
        return;
    }

    if (assetTable) {
        // Entries without a string address are skipped without error, so an image element that
        // names such an entry later finds no asset and is left out.
        for (const auto& [name, entry] : assetTable->members()) {
            const json::Value* address = entry.find(kAssetURLKey);
            if (!address || !address->isString())
                continue;
            startAssetDownload(name.toUTF8(), address->toUTF8());
            // An address that cannot even be fetched fails at once, and that ends the load.
            if (m_state == State::Failed)
                return;
        }
    }

    // Example: a touchable area of 30 by 100 is narrower than 44, so the whole bounds become
    // touchable; a missing key reads as the empty default rect and does the same.
    const platform::Rect touchableArea = Parsing::rectWithValue(member(markup, kTouchableAreaKey), {});
    if (touchableArea.size.width < kMinimumTouchableSide || touchableArea.size.height < kMinimumTouchableSide)
        m_containerView->setTouchableArea(m_containerView->bounds());
    else
        m_containerView->setTouchableArea(touchableArea);
    m_containerView->setInitialTouchIgnoreDuration(
        Parsing::floatWithValue(member(markup, kInitialTouchIgnoreDurationKey), kDefaultInitialTouchIgnoreDuration));
    m_containerView->setUseCATransaction(
        Parsing::boolWithValue(member(markup, kUseCATransactionKey), kDefaultUseCATransaction));

    // When no download was started (no table, or no entry with a string address), the views are
    // built at once and flexAdDidLoad is reported before initWithDictionary returns.
    if (m_downloads.empty())
        assetsDidFinishLoading();
}

void OrvexFlexAd::startAssetDownload(const std::string& name, const std::string& address)
{
    // Both selectors and the delegate point back at this flex ad, and the identifier carries the
    // asset name so that the finished data can be stored under it.
    auto download = OrvexURLDownload::create();
    download->setSuccessSelector(*this, &OrvexFlexAd::downloadDidSucceed);
    download->setFailureSelector(*this, &OrvexFlexAd::downloadDidFail);
    download->setDelegate(this);
    download->setIdentifier(name);
    // In the set before it starts, so that a failure to start finds it there.
    m_downloads.insert(download);
    download->loadContentsOfURLAtString(address);
}

// Finds the download by address, removes it from the pending set and hands back the owning
// pointer, which keeps the download alive for the rest of the callback. Null means it is no longer
// pending, for example after cancelDownloads emptied the set.
std::shared_ptr<OrvexURLDownload> OrvexFlexAd::takeDownload(OrvexURLDownload& download)
{
    for (auto it = m_downloads.begin(); it != m_downloads.end(); ++it) {
        if (it->get() == &download) {
            auto held = *it;
            m_downloads.erase(it);
            return held;
        }
    }
    return nullptr;
}

void OrvexFlexAd::downloadDidSucceed(OrvexURLDownload& download)
{
    auto held = takeDownload(download);
    // A download that is no longer pending, or any callback after the load has ended, changes
    // nothing.
    if (!held || m_state != State::Downloading)
        return;
    // A download without data stores an empty Data under its name, and a name already stored is
    // overwritten.
    m_assets[held->identifier()] = held->data().value_or(platform::Data());
    held->cancel();
    // Only the last pending download starts the build.
    if (m_downloads.empty())
        assetsDidFinishLoading();
}

void OrvexFlexAd::downloadDidFail(OrvexURLDownload& download)
{
    auto held = takeDownload(download);
    if (!held || m_state != State::Downloading)
        return;
    // The first failure ends the load: the others are cancelled and report nothing.
    cancelDownloads();
    // Without an error from the download, a default-constructed Error is reported.
    const platform::Error error = held->error().value_or(platform::Error {});
    held->cancel();
    didFailWithError(error);
}

void OrvexFlexAd::didFailWithError(const platform::Error& error)
{
    // Set before the delegate call, so that a download callback arriving during or after it is
    // ignored.
    m_state = State::Failed;
    // The delegate may let go of this flex ad inside the call.
    auto protectedThis = shared_from_this();
    if (m_delegate)
        m_delegate->flexAdDidFailLoadWithError(*this, error);
}

void OrvexFlexAd::assetsDidFinishLoading()
{
    // The views are built while the markup and the assets still exist; both are dropped right
    // after, so nothing may read them once the ad has loaded.
    for (auto& view : viewsFromArray(member(*m_decodedMarkup, kViewsKey)))
        m_containerView->addSubview(std::move(view));
    // Any download still in the set is cancelled and dropped, so that a later callback finds
    // nothing in takeDownload and is ignored.
    cancelDownloads();
    m_assets.clear();
    m_decodedMarkup.reset();
    // Set before the delegate call; protectedThis keeps the ad alive through it, as in
    // didFailWithError.
    m_state = State::Loaded;
    auto protectedThis = shared_from_this();
    if (m_delegate)
        m_delegate->flexAdDidLoad(*this);
}

void OrvexFlexAd::cancelDownloads()
{
    // The set is swapped out before anything is cancelled, so a cancel that reports back at once
    // finds an empty set in takeDownload.
    auto downloads = std::exchange(m_downloads, {});
    for (const auto& download : downloads)
        download->cancel();
}

// MARK: Views

std::vector<std::shared_ptr<platform::View>> OrvexFlexAd::viewsFromArray(const json::Value* elements)
{
    std::vector<std::shared_ptr<platform::View>> views;
    // A missing list, or one that is not an array, gives no views.
    if (!elements || !elements->isArray())
        return views;
    views.reserve(elements->size());
    for (const auto& element : elements->elements()) {
        const json::Value* type = element.find(kTypeKey);
        if (!type || !type->isString())
            continue;
        // An element without a frame gets the empty default rect.
        const platform::Rect frame = Parsing::rectWithValue(element.find(kFrameKey), {});
        const std::string kind = type->toUTF8();
        std::shared_ptr<platform::View> view;
        if (kind == kLabelType)
            view = labelFromDictionary(element, frame);
        else if (kind == kImageType)
            view = imageViewFromDictionary(element, frame);
        else if (kind == kGradientType)
            view = gradientViewFromDictionary(element, frame);
        else if (kind == kPlainType)
            view = plainViewFromDictionary(element, frame);
        else if (kind == kPagesType)
            view = pagesViewFromDictionary(element, frame);
        // Unknown type names and builders that return null (an image without its asset, pages with
        // another presentation) drop the element without error.
        if (!view)
            continue;

        // This replaces any background a builder set, such as the label's clear colour; a missing
        // key gives clear.
        view->setBackgroundColor(
            Parsing::colorWithValue(element.find(kBackgroundColorKey), platform::Color::clearColor()));
        // Its presence is what counts, whatever the value ("cav": false too).
        if (element.contains(kClickAnimationViewKey))
            m_containerView->setClickAnimationView(view);

        // Only views that implement OrvexFlexAdViewProtocol take animations, a UI tag and the
        // container view; for the others those keys are ignored. animationGroupFromArray gives
        // null when no entry can be built, and that null is passed on as it is.
        auto* flexView = dynamic_cast<OrvexFlexAdViewProtocol*>(view.get());
        if (flexView) {
            const json::Value* animations = element.find(kAnimationsKey);
            if (animations && animations->isArray())
                flexView->setAnimation(
                    OrvexFlexAdAnimations::animationGroupFromArray(*animations, element.find(kAnimationGroupKey)));
            if (const json::Value* uiTag = element.find(kUiTagKey); uiTag && uiTag->isString())
                flexView->setUiTag(uiTag->toUTF8());
            flexView->setContainerView(m_containerView);
        }
        views.push_back(std::move(view));
    }
    return views;
}

std::shared_ptr<platform::View> OrvexFlexAd::labelFromDictionary(const json::Value& element,
                                                                 const platform::Rect& frame)
{
    auto label = std::make_shared<OrvexLabelView>(frame);
    label->setBackgroundColor(platform::Color::clearColor());
    label->setText(element[kTextKey].toUTF8());

    // The font size defaults to the system size and is also the size of the fallback font.
    const float fontSize = Parsing::floatWithValue(element.find(kFontSizeKey), platform::Font::systemFontSize);
    std::optional<platform::Font> font;
    // When there is no name, or no font comes back for it, the system font of the same size is
    // used.
    if (const json::Value* name = element.find(kFontNameKey); name && name->isString())
        font = platform::Font::fontWithName(name->toUTF8(), fontSize);
    label->setFont(font.value_or(platform::Font::systemFontOfSize(fontSize)));

    // An explicit colour wins. Otherwise the choice decides: 1 gives the secondary text colour,
    // and any other value, including a missing choice read as 0, gives the primary one; so a
    // choice of 2 gives the primary colour.
    std::optional<platform::Color> color = Parsing::colorWithValue(element.find(kFontColorKey), std::nullopt);
    if (!color) {
        const std::int32_t choice = Parsing::integerWithValue(element.find(kFontColorChoiceKey), 0);
        color = choice == kSecondaryTextColorChoice ? secondaryTextColor() : primaryTextColor();
    }
    label->setTextColor(*color);
    label->setAdjustsFontSizeToFitWidth(
        Parsing::boolWithValue(element.find(kAdjustsFontSizeKey), kDefaultAdjustsFontSize));
    label->setMinimumFontSize(Parsing::floatWithValue(element.find(kMinimumFontSizeKey), kDefaultMinimumFontSize));
    label->setNumberOfLines(Parsing::integerWithValue(element.find(kNumberOfLinesKey), kDefaultNumberOfLines));
    return label;
}

std::shared_ptr<platform::View> OrvexFlexAd::imageViewFromDictionary(const json::Value& element,
                                                                     const platform::Rect& frame)
{
    // Returns null when the element names no asset, when that asset was never stored, or when its
    // data gives no image.
    const json::Value* assetName = element.find(kImageAssetKey);
    if (!assetName || !assetName->isString())
        return nullptr;
    auto asset = m_assets.find(assetName->toUTF8());
    if (asset == m_assets.end())
        return nullptr;
    auto image = platform::Image::imageWithData(asset->second);
    if (!image)
        return nullptr;

    auto imageView = std::make_shared<OrvexImageView>(frame);
    imageView->setImage(std::move(image));
    // The bevel values are read only when the image is beveled; otherwise the image view keeps its
    // own.
    const bool beveled = Parsing::boolWithValue(element.find(kBeveledKey), false);
    imageView->setBeveled(beveled);
    if (beveled) {
        imageView->setBevelWidth(Parsing::floatWithValue(element.find(kBevelWidthKey), kDefaultBevelWidth));
        imageView->setBevelRadius(Parsing::floatWithValue(element.find(kBevelRadiusKey), kDefaultBevelRadius));
        imageView->setBevelCornerMeetingPoint(
            Parsing::floatWithValue(element.find(kBevelCornerMeetingPointKey), kDefaultBevelCornerMeetingPoint));
        imageView->setBevelDarkColor(Parsing::colorWithValue(element.find(kBevelDarkColorKey), kDefaultBevelDarkColor));
        imageView->setBevelLightColor(
            Parsing::colorWithValue(element.find(kBevelLightColorKey), kDefaultBevelLightColor));
    }
    return imageView;
}

std::shared_ptr<platform::View> OrvexFlexAd::gradientViewFromDictionary(const json::Value& element,
                                                                        const platform::Rect& frame)
{
    const float initialAlpha = Parsing::floatWithValue(element.find(kInitialAlphaKey), kDefaultInitialAlpha);
    // Example: with an initial alpha of 0.3 in the markup, the end point is 0.3 as well; without
    // the key they are 0.5 and 0.4375.
    const float endPointY = Parsing::floatWithValue(element.find(kEndPointKey), kDefaultEndPointY);
    // The host's background colour is asked for only when the element gives none.
    std::optional<platform::Color> baseColor = Parsing::colorWithValue(element.find(kBaseColorKey), std::nullopt);
    // adBackgroundColor falls back to OrvexAd::kDefaultBackgroundColor when the host gives no
    // colour.
    if (!baseColor)
        baseColor = adBackgroundColor();
    return std::make_shared<OrvexGradientView>(frame, *baseColor, initialAlpha, endPointY);
}

std::shared_ptr<platform::View> OrvexFlexAd::plainViewFromDictionary(const json::Value&, const platform::Rect& frame)
{
    return std::make_shared<OrvexPlainView>(frame);
}

std::shared_ptr<platform::View> OrvexFlexAd::pagesViewFromDictionary(const json::Value& element,
                                                                     const platform::Rect& frame)
{
    const std::int32_t initialPage = Parsing::integerWithValue(element.find(kInitialPageKey), 0);
    const json::Value* presentation = element.find(kPresentationKey);
    // A missing or non-string presentation counts as swiped; only a string other than
    // kSwipedPresentation drops the element.
    if (presentation && presentation->isString() && presentation->toUTF8() != kSwipedPresentation)
        return nullptr;
    auto pagesView = OrvexPagingScrollView::create(frame, static_cast<unsigned>(initialPage));
    const json::Value* pages = element.find(kPagesKey);
    // Missing pages, or pages that are not an array, give a view with zero pages.
    const std::size_t pageCount = pages && pages->isArray() ? pages->size() : 0;
    // The page count is set before any content, and addContentSubview takes the index of its page.
    pagesView->setNumberOfPages(static_cast<unsigned>(pageCount), m_containerView.get());
    for (std::size_t page = 0; page < pageCount; ++page) {
        // Each page's element list goes through viewsFromArray too, so a page may hold further
        // pages and may also name the container's click animation view.
        for (auto& view : viewsFromArray((*pages)[page].find(kPageViewsKey)))
            pagesView->addContentSubview(std::move(view), static_cast<unsigned>(page));
    }
    return pagesView;
}

// MARK: Colours

platform::Color OrvexFlexAd::primaryTextColor()
{
    // White when the host gives no colour.
    return keptColor(processColors().primaryText, m_orvexDelegate, &OrvexDelegate::primaryTextColor,
                     platform::Color::whiteColor());
}

platform::Color OrvexFlexAd::secondaryTextColor()
{
    // White too, so without a host answer both label colour choices look the same.
    return keptColor(processColors().secondaryText, m_orvexDelegate, &OrvexDelegate::secondaryTextColor,
                     platform::Color::whiteColor());
}

platform::Color OrvexFlexAd::adBackgroundColor()
{
    return keptColor(processColors().adBackground, m_orvexDelegate, &OrvexDelegate::adBackgroundColor,
                     OrvexAd::kDefaultBackgroundColor);
}

void OrvexFlexAd::resetProcessColorsForTesting()
{
    // Clears all three colours, so the next flex ad asks its host again.
    processColors() = {};
}

} // namespace orvex
