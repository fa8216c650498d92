#pragma once

#include "ads/banner/OrvexSingleAdView.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class Font;
class GraphicsContext;
class Image;
} // namespace platform

namespace orvex {

// The banner the client draws itself for ads that are not flex ads: a text ad (bevelled icon on the
// left, wrapped bold text with a small "Ads by Orvex" label when it fits on one line, the action
// icon on the right, over a shine background) or a full-banner picture.
class OrvexOldSchoolSingleAdView : public OrvexSingleAdView {
public:
    static constexpr double kIconLeftMargin = 4;
    static constexpr double kIconCornerRadius = 6.5;
    static constexpr double kIconTextGap = 8;
    static constexpr double kActionIconRightMargin = 4;
    static constexpr double kTextActionIconGap = 8;
    static constexpr std::string_view kTextFontName = "Helvetica-Bold";
    static constexpr double kTextFontSize = 13;
    static constexpr std::string_view kLabelFontName = "Helvetica";
    static constexpr double kLabelFontSize = 9.5;
    static constexpr std::string_view kLabelText = "Ads by Orvex";
    static constexpr double kTextLabelGap = 4;
    // Taller text is more than one line and gets no label.
    static constexpr double kMaximumTextHeightWithLabel = 24;
    static constexpr double kTileImageLeftInset = 6;
    // The shine fades in over this fraction of the height from the top.
    static constexpr double kShineGradientEnd = 0.4375;
    static constexpr double kShineTopAlpha = 0.5;
    static constexpr double kBevelLineWidth = 0.5;
    // What the ring adds to the width and height of the picture it surrounds.
    static constexpr double kBevelRingSize = 1;
    static constexpr platform::Color kBevelDarkColor = platform::Color::colorWithWhite(0.4);
    static constexpr platform::Color kBevelLightColor = platform::Color::colorWithWhite(0.937);

    // Where the parts of a text ad go in the banner.
    struct TextAdLayout {
        platform::Point iconOrigin;
        // The icon with its bevel ring.
        platform::Size iconBox;
        double textLeft {0};
        double textRight {0};
        platform::Rect textRect;
        // Only under text that fits on one line.
        std::optional<std::string> label;
        platform::Rect labelRect;
    };

    explicit OrvexOldSchoolSingleAdView(const platform::Rect& frame);
    ~OrvexOldSchoolSingleAdView() override;

    // Takes the ad and puts its action icon up.
    void setAd(std::shared_ptr<OrvexAd> ad) override;
    // Replaces the click-animation view with an image view of the icon at the right edge, centred
    // vertically; no icon leaves no click-animation view.
    void setActionIcon(std::shared_ptr<const platform::Image> icon);

    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
    void drawShineBackgroundWithBaseColor(platform::GraphicsContext& context, const platform::Color& baseColor);
    // The text ad's layout in the current bounds; empty without an ad.
    TextAdLayout layoutTextAd() const;

    // Seconds since the ad was first drawn; 0 before.
    double timeIntervalSinceFirstRender() const;
    // Wall time of the first draw of the ready ad.
    const std::optional<double>& dateOfFirstRender() const { return m_dateOfFirstRender; }
    bool touchIsInSelf(const platform::Touch& touch) const;
    // Hands the touch history to the controller as {"interactions": [...]} and starts a new one.
    void clickDidHappen();
    // The touches since the last click; none before the first touch.
    const std::optional<OrvexTouchHistory>& storedTouches() const { return m_storedTouches; }

    void touchesBegan(const platform::TouchSet& touches, const platform::Event& event) override;
    void touchesMoved(const platform::TouchSet& touches, const platform::Event& event) override;
    void touchesEnded(const platform::TouchSet& touches, const platform::Event& event) override;
    void touchesCancelled(const platform::TouchSet& touches, const platform::Event& event) override;

    // Shared with the search bar, which draws its tile the same way.
    // The image's size plus the 1-point bevel ring around it.
    static platform::Size sizeWithBevelsAndRoundedCornersForImage(const platform::Image& image);
    // Draws the image at `point` clipped to rounded corners, with a ring dark on its upper left
    // half and light on its lower right half; all within sizeWithBevelsAndRoundedCornersForImage.
    static void drawImage(platform::GraphicsContext& context, const platform::Image& image, platform::Point point,
                          double radius);
    static void drawTileImage(platform::GraphicsContext& context, const platform::Image& image,
                              const platform::Rect& rect);
    static platform::Rect rectForTileImage(const platform::Image& image, const platform::Rect& parentContainer);

private:
    void drawTextAd(platform::GraphicsContext& context);
    static platform::Font textFont();
    static platform::Font labelFont();

    std::optional<double> m_dateOfFirstRender;
    std::optional<OrvexTouchHistory> m_storedTouches;
};

} // namespace orvex
