#pragma once

#include "platform/graphics/GraphicsHandles.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A font by PostScript-style name ("Helvetica", "Helvetica-Bold", "Courier-BoldOblique") and size
// in points. The classic PostScript families are served by their URW stand-ins (Helvetica by
// Nimbus Sans). A cheap value: fonts of the same name and size share one description and metrics.
class Font {
public:
    // The platform's standard sizes.
    static constexpr double systemFontSize = 14;
    static constexpr double smallSystemFontSize = 12;
    static constexpr double labelFontSize = 17;
    static constexpr double buttonFontSize = 18;

    // A PostScript-style name split into its family and style.
    struct NameParts {
        std::string family;
        PangoWeight weight {PANGO_WEIGHT_NORMAL};
        PangoStyle style {PANGO_STYLE_NORMAL};
        PangoStretch stretch {PANGO_STRETCH_NORMAL};

        bool operator==(const NameParts&) const = default;
    };
    // "Family" or "Family-Style", where Style is a run of words such as Bold, Oblique, Italic,
    // Light, Medium or Roman (and a trailing MT or PSMT, as on some vendors' names). nullopt for
    // an empty family or a style word that is not known.
    static std::optional<NameParts> parseName(std::string_view name);

    // nullopt when the name does not parse or no installed font has that family.
    static std::optional<Font> fontWithName(std::string_view name, double size);
    static Font systemFontOfSize(double size);
    static Font boldSystemFontOfSize(double size);
    static Font italicSystemFontOfSize(double size);

    Font fontWithSize(double size) const;

    // The name it was asked for, such as "Helvetica-Bold".
    const std::string& fontName() const;
    // The family of that name, such as "Helvetica".
    const std::string& familyName() const;
    double pointSize() const;
    bool isBold() const;
    bool isItalic() const;
    // Distance from the baseline up to the top of the tallest glyphs (positive).
    double ascender() const;
    // Distance from the baseline down to the bottom of the deepest glyphs (negative).
    double descender() const;
    // The distance between the tops of wrapped lines: the font's line spacing rounded up to a
    // whole point, as measured text heights are whole numbers of these.
    double lineHeight() const;

    const PangoFontDescription* pangoDescription() const;
    // Identifies the description and size, for caches.
    const std::string& cacheKey() const;

    // The pango context text is measured and laid out with (one per thread; metrics unhinted so
    // that measuring does not depend on the scale a text is later drawn at).
    static PangoContext* pangoContext();

    bool operator==(const Font& other) const
    {
        return cacheKey() == other.cacheKey() && fontName() == other.fontName();
    }

private:
    struct Face;
    Font(std::shared_ptr<const Face> face, std::string name, std::string family);
    static Font make(const NameParts& parts, const std::string& resolvedFamily, std::string name, double size);

    std::shared_ptr<const Face> m_face;
    std::string m_name;
    std::string m_family;
};

} // namespace platform
