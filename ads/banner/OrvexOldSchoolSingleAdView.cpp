/*
 * Draws the banner for one ad, either as a full picture or as a text ad over a tinted shine, and
 * turns the touches on it into a click report for the controller. drawRect waits until the ad says
 * it is ready and stamps the time of the first such draw. For text ads, drawRect then asks
 * layoutTextAd where the bevelled icon, the wrapped text and the optional label go, and drawTextAd
 * paints them there. The touch handlers drive the base class's highlight and append begin and end
 * records, timed from that first draw, to a history that clickDidHappen sends and then drops.
 * setAd rebuilds the action-icon view that the base class pulses on a click, and the static
 * helpers size and draw any image inside a bevel ring.
 */
#include "ads/banner/OrvexOldSchoolSingleAdView.h"

#include "ads/core/OrvexAd.h"
#include "ads/core/OrvexController.h"
#include "ads/core/OrvexLocalizer.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Touch.h"
#include "platform/ui/TouchSet.h"
#include "json/Value.h"

#include <algorithm>
#include <numbers>
#include <vector>

namespace orvex {

namespace {

// Falls back to the system font, bold or regular as asked, when no font of that name can be made
// at that size.
platform::Font fontNamed(std::string_view name, double size, bool bold)
{
    if (auto font = platform::Font::fontWithName(name, size))
        return *font;
    return bold ? platform::Font::boldSystemFontOfSize(size) : platform::Font::systemFontOfSize(size);
}

} // namespace

OrvexOldSchoolSingleAdView::OrvexOldSchoolSingleAdView(const platform::Rect& frame)
    : OrvexSingleAdView(frame)
{
}

OrvexOldSchoolSingleAdView::~OrvexOldSchoolSingleAdView() = default;

void OrvexOldSchoolSingleAdView::setAd(std::shared_ptr<OrvexAd> ad)
{
    OrvexSingleAdView::setAd(std::move(ad));
    // Rebuilt on every ad change; with no ad, or an ad without an action image, setActionIcon gets
    // a null icon.
    setActionIcon(this->ad() ? this->ad()->actionImage() : nullptr);
}

void OrvexOldSchoolSingleAdView::setActionIcon(std::shared_ptr<const platform::Image> icon)
{
    // The previous icon view leaves the hierarchy before its replacement goes in, so repeated
    // setAd calls never stack icons.
    if (auto old = clickAnimationView())
        old->removeFromSuperview();
    setClickAnimationView(nullptr);
    // Without an icon the view is empty and of no size, but it is still there to pulse and to
    // place the spinner by, so that the click has its feedback.
    const platform::Size size = icon ? icon->size() : platform::Size {};
    const platform::Size banner = bounds().size;
    auto iconView = std::make_shared<platform::ImageView>(std::move(icon));
    // Right-aligned at kActionIconRightMargin and centred vertically; for a 320x50 banner and a
    // 30x30 icon the frame is (286, 10, 30, 30). The banner's bounds at this moment decide the
    // place, so a later resize does not move it.
    iconView->setFrame(platform::Rect(banner.width - kActionIconRightMargin - size.width,
                                      (banner.height - size.height) / 2, size.width, size.height));
    addSubview(iconView);
    setClickAnimationView(iconView);
}

void OrvexOldSchoolSingleAdView::drawRect(platform::GraphicsContext& context, const platform::Rect&)
{
    const auto& shownAd = ad();
    if (!shownAd || !shownAd->readyForDisplay())
        return;
    // Set once, on the first draw of a ready ad; the touch times are measured from here, and
    // touches before it record 0.
    if (!m_dateOfFirstRender)
        m_dateOfFirstRender = platform::RunLoop::main().now();

    // A picture ad draws its picture unscaled from the top-left corner and no background; any
    // other medium gets the shine in the ad's background colour.
    if (shownAd->medium() == OrvexAdMediumPicture) {
        if (const auto& picture = shownAd->userImage())
            context.drawImage(*picture, platform::Point {0, 0});
        // The ad fires its pixels only once, however often it is drawn.
        shownAd->loadAccountingPixel();
    } else {
        drawShineBackgroundWithBaseColor(context, shownAd->backgroundColor());
    }
    // Only text ads draw anything over the shine; other mediums stop at the background.
    if (shownAd->medium() != OrvexAdMediumText)
        return;
    drawTextAd(context);
}

OrvexOldSchoolSingleAdView::TextAdLayout OrvexOldSchoolSingleAdView::layoutTextAd() const
{
    TextAdLayout layout;
    if (!ad())
        return layout;
    const OrvexAd& textAd = *ad();
    const double width = bounds().width();
    const double height = bounds().height();

    // Without an icon the icon box is the bare bevel ring.
    layout.iconBox = {kBevelRingSize, kBevelRingSize};
    if (const auto& icon = textAd.userImage())
        layout.iconBox = sizeWithBevelsAndRoundedCornersForImage(*icon);
    layout.iconOrigin = {kIconLeftMargin, (height - layout.iconBox.height) / 2};

    const double actionIconWidth = textAd.actionImage() ? textAd.actionImage()->size().width : 0;
    // Example in a 320x50 banner with a 38x38 icon and a 30-point-wide action icon: the icon box
    // is 39x39 at (4, 5.5), textLeft is 39 + 4 + 8 = 51, and textRight is 320 - 4 - 30 - 8 = 278.
    layout.textLeft = layout.iconBox.width + kIconLeftMargin + kIconTextGap;
    layout.textRight = width - kActionIconRightMargin - actionIconWidth - kTextActionIconGap;
    // Clamped so that a very narrow banner measures the text at zero width, never at a negative
    // one.
    const double textWidth = std::max(0.0, layout.textRight - layout.textLeft);

    const platform::Size textSize = platform::TextLayout::sizeWithFont(textAd.text(), textFont(), {textWidth, height},
                                                                       platform::LineBreakMode::WordWrap);
    double blockHeight = textSize.height;
    platform::Size labelSize;
    // The label is added only when the wrapped text is at most kMaximumTextHeightWithLabel high.
    // With text 16 high and a label 11 high, the block is 16 + 4 + 11 = 31, so in a 50-point
    // banner the text starts at 9.5.
    if (textSize.height <= kMaximumTextHeightWithLabel) {
        layout.label = OrvexLocalizer::sharedLocalizer().localizedStringForKey(kLabelText);
        labelSize = platform::TextLayout::sizeWithFont(*layout.label, labelFont());
        blockHeight += kTextLabelGap + labelSize.height;
    }
    // The text and the optional label are centred together as one block, not each on its own.
    const double textTop = (height - blockHeight) / 2;
    layout.textRect = platform::Rect(layout.textLeft, textTop, textSize.width, textSize.height);
    if (layout.label) {
        // The label is right-aligned to textRight, not to the end of the text, and sits
        // kTextLabelGap below the text.
        layout.labelRect = platform::Rect(layout.textRight - labelSize.width, textTop + textSize.height + kTextLabelGap,
                                          labelSize.width, labelSize.height);
    }
    return layout;
}

void OrvexOldSchoolSingleAdView::drawTextAd(platform::GraphicsContext& context)
{
    // drawRect calls this only after checking that the ad exists; layoutTextAd recomputes the
    // layout from the current bounds on every draw.
    const OrvexAd& textAd = *ad();
    const TextAdLayout layout = layoutTextAd();
    if (const auto& icon = textAd.userImage())
        drawImage(context, *icon, layout.iconOrigin, kIconCornerRadius);
    // One fill colour, taken from the ad, serves both the text and the label.
    context.setFillColor(textAd.textColor());
    context.drawTextInRect(textAd.text(), layout.textRect, textFont());
    if (layout.label)
        context.drawTextInRect(*layout.label, layout.labelRect, labelFont());
}

platform::Font OrvexOldSchoolSingleAdView::textFont()
{
    return fontNamed(kTextFontName, kTextFontSize, true);
}

platform::Font OrvexOldSchoolSingleAdView::labelFont()
{
    return fontNamed(kLabelFontName, kLabelFontSize, false);
}

void OrvexOldSchoolSingleAdView::drawShineBackgroundWithBaseColor(platform::GraphicsContext& context,
                                                                  const platform::Color& baseColor)
{
    const double width = bounds().width();
    const double height = bounds().height();
    context.saveGState();
    // The white fill first gives the half-transparent top of the gradient a fixed backdrop,
    // whatever lies under the view.
    context.setFillColor(platform::Color::whiteColor());
    context.fillRect(platform::Rect(0, 0, width, height));
    const platform::Gradient shine({baseColor.colorWithAlphaComponent(kShineTopAlpha), baseColor}, {0.0, 1.0});
    // Vertical gradient from the base colour at kShineTopAlpha to the full base colour. With a
    // height of 50 it ends at 21.875, and GradientDrawsAfterEndLocation fills everything below
    // that with the full base colour.
    context.drawLinearGradient(shine, {width / 2, 0}, {width / 2, kShineGradientEnd * height},
                               platform::GradientDrawsAfterEndLocation);
    context.restoreGState();
}

double OrvexOldSchoolSingleAdView::timeIntervalSinceFirstRender() const
{
    if (!m_dateOfFirstRender)
        return 0;
    return platform::RunLoop::main().now() - *m_dateOfFirstRender;
}

bool OrvexOldSchoolSingleAdView::touchIsInSelf(const platform::Touch& touch) const
{
    const platform::Size size = bounds().size;
    // Hit test against the view's own bounds, in its own coordinates, so a finger dragged off the
    // banner counts as outside.
    return platform::Rect(0, 0, size.width, size.height).contains(touch.locationInView(this));
}

// Each stored record is sent as a JSON string inside the "interactions" array, oldest first; with
// no history the array is empty.
void OrvexOldSchoolSingleAdView::clickDidHappen()
{
    std::vector<json::Value> records;
    if (m_storedTouches) {
        records.reserve(m_storedTouches->size());
        for (const auto& record : *m_storedTouches)
            records.push_back(json::Value::fromUTF8(record));
    }
    const json::Value data = json::Value::dictionary({{"interactions", json::Value::array(records)}});
    if (auto owner = controller())
        owner->clickWithData(*this, data);
    // The history is dropped even when no controller is left to receive it, so the next click
    // starts afresh.
    m_storedTouches.reset();
}

void OrvexOldSchoolSingleAdView::touchesBegan(const platform::TouchSet& touches, const platform::Event&)
{
    // Begin records carry the end flag 0; only one touch of the set is recorded.
    setTouched(true);
    if (const auto* touch = touches.anyObject())
        recordTouch(*touch, false, this, timeIntervalSinceFirstRender(), m_storedTouches);
}

// Moving only updates the highlight, which follows the finger on and off the banner; no record is
// added.
void OrvexOldSchoolSingleAdView::touchesMoved(const platform::TouchSet& touches, const platform::Event&)
{
    if (const auto* touch = touches.anyObject())
        setTouched(touchIsInSelf(*touch));
}

void OrvexOldSchoolSingleAdView::touchesEnded(const platform::TouchSet& touches, const platform::Event&)
{
    setTouched(false);
    const auto* touch = touches.anyObject();
    if (!touch)
        return;
    // The end is recorded whether or not the finger is still on the banner. A release outside
    // keeps the history for the next click without reporting one.
    recordTouch(*touch, true, this, timeIntervalSinceFirstRender(), m_storedTouches);
    if (touchIsInSelf(*touch))
        clickDidHappen();
}

// A cancelled touch adds no record and leaves the stored history as it is.
void OrvexOldSchoolSingleAdView::touchesCancelled(const platform::TouchSet&, const platform::Event&)
{
    setTouched(false);
}

// The ring adds one point in total to each dimension; a 38x38 image gives 39x39.
platform::Size OrvexOldSchoolSingleAdView::sizeWithBevelsAndRoundedCornersForImage(const platform::Image& image)
{
    const platform::Size size = image.size();
    return {size.width + kBevelRingSize, size.height + kBevelRingSize};
}

void OrvexOldSchoolSingleAdView::drawImage(platform::GraphicsContext& context, const platform::Image& image,
                                           platform::Point point, double radius)
{
    using std::numbers::pi;
    const double w = image.size().width;
    const double h = image.size().height;
    const double x = point.x;
    const double y = point.y;

    // The picture, clipped half a point inside the ring so that no corner pixel shows past it.
    const double clipRadius = radius + 0.5;
    // The clip is offset half a point from point and uses radius plus half a point, so its rounded
    // corners fall inside the ring stroked below.
    const double left = x + 0.5;
    const double top = y + 0.5;
    const double right = left + w;
    const double bottom = top + h;
    context.saveGState();
    context.beginPath();
    context.moveTo(left, top + clipRadius);
    context.addArcToPoint(left, bottom, left + clipRadius, bottom, clipRadius);
    context.addArcToPoint(right, bottom, right, bottom - clipRadius, clipRadius);
    context.addArcToPoint(right, top, right - clipRadius, top, clipRadius);
    context.addArcToPoint(left, top, left, top + clipRadius, clipRadius);
    context.clip();
    context.drawImage(image, point);
    context.restoreGState();

    // The ring: dark on the upper left, light on the lower right, split at the 45-degree points of
    // the top-right and bottom-left corners.
    const double ringLeft = x + 0.25;
    const double ringTop = y + 0.25;
    const double ringRight = x + w + 0.75;
    const double ringBottom = y + h + 0.75;
    const double leftCentre = ringLeft + radius;
    const double rightCentre = ringRight - radius;
    const double topCentre = ringTop + radius;
    const double bottomCentre = ringBottom - radius;

    // The ring centre line runs from x+0.25 to x+w+0.75, and the 0.5-point stroke spreads 0.25
    // each side. For w = 30 at x = 4 it covers 4 to 35, the 31 points that
    // sizeWithBevelsAndRoundedCornersForImage reports.
    context.saveGState();
    context.setLineWidth(kBevelLineWidth);

    // Dark stroke from the left side at the lower corner's centre height, around the top-left
    // corner, and along the top to the 45-degree point of the top-right arc.
    context.setStrokeColor(kBevelDarkColor);
    context.beginPath();
    context.moveTo(ringLeft, bottomCentre);
    context.addArcToPoint(ringLeft, ringTop, leftCentre, ringTop, radius);
    context.addArc(rightCentre, topCentre, radius, 3 * pi / 2, 7 * pi / 4, false);
    context.strokePath();

    // Light stroke from that 45-degree point, around the bottom-right corner, to the 45-degree
    // point of the bottom-left arc. The last dark stroke then closes the ring back up the left
    // side.
    context.setStrokeColor(kBevelLightColor);
    context.beginPath();
    context.addArc(rightCentre, topCentre, radius, 7 * pi / 4, 2 * pi, false);
    context.addArcToPoint(ringRight, ringBottom, rightCentre, ringBottom, radius);
    context.addArc(leftCentre, bottomCentre, radius, pi / 2, 3 * pi / 4, false);
    context.strokePath();

    context.setStrokeColor(kBevelDarkColor);
    context.beginPath();
    context.addArc(leftCentre, bottomCentre, radius, 3 * pi / 4, pi, false);
    context.strokePath();

    context.restoreGState();
}

void OrvexOldSchoolSingleAdView::drawTileImage(platform::GraphicsContext& context, const platform::Image& image,
                                               const platform::Rect& rect)
{
    // Uses only the rect's origin; the size comes from the image, with the icon corner radius.
    drawImage(context, image, rect.origin, kIconCornerRadius);
}

platform::Rect OrvexOldSchoolSingleAdView::rectForTileImage(const platform::Image& image,
                                                            const platform::Rect& parentContainer)
{
    const platform::Size size = sizeWithBevelsAndRoundedCornersForImage(image);
    // Placed kTileImageLeftInset from the left and centred in the container's height, ignoring the
    // container's origin. A 28x28 image in a 44-high container gives a 29x29 rect at (6, 7.5).
    return platform::Rect(kTileImageLeftInset, (parentContainer.height() - size.height) / 2, size.width, size.height);
}

} // namespace orvex
