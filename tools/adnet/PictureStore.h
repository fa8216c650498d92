#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>

namespace adnet {

// The PNG pictures the network serves, drawn with cairo when the server starts: the embedded
// browser's icons, one action icon per action, a 1x1 pixel, and the ad pictures the catalog asks
// for. Each is kept as PNG bytes under the path it is served at.
class PictureStore {
public:
    using Colour = std::array<double, 4>; // red, green, blue, alpha, each 0 to 1

    // How to draw one ad picture: a vertical gradient from `top` to `bottom`, rounded corners of
    // `cornerRadius` and a glyph in the middle.
    struct Spec {
        int width {38};
        int height {38};
        Colour top {0.85, 0.16, 0.32, 1};
        Colour bottom {0.45, 0.02, 0.12, 1};
        double cornerRadius {0};
        std::string glyph {"none"};
        Colour glyphColour {1, 1, 1, 1};
    };

    static constexpr std::string_view kBrowserIconFolder = "/static/iphone/browser/";
    static constexpr std::string_view kActionIconFolder = "/static/iphone/img/";
    static constexpr std::string_view kAdPictureFolder = "/static/iphone/ads/";
    static constexpr int kMaxPictureSide = 2048;

    // Draws the built-in pictures.
    PictureStore();

    static bool isKnownGlyph(std::string_view glyph);

    // Draws an ad picture served at kAdPictureFolder + name + ".png". Its description must be valid
    // (sides from 1 to kMaxPictureSide, a known glyph).
    void addAdPicture(const std::string& name, const Spec& spec);

    // The PNG bytes served at `path`, or nullptr.
    const std::string* find(std::string_view path) const;

    // The bytes of the 1x1 transparent picture that pixels answer with.
    const std::string& pixel() const { return m_pixel; }

    const std::map<std::string, std::string, std::less<>>& pictures() const { return m_byPath; }

private:
    std::map<std::string, std::string, std::less<>> m_byPath;
    std::string m_pixel;
};

} // namespace adnet
