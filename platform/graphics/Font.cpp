/*
 * Turns font names and sizes into shared, cached Pango faces with precomputed metrics.
 * fontWithName splits the name with parseName into a family and style words, resolveFamily maps
 * the family onto an installed one (directly, after dropping a vendor suffix, or through the alias
 * table), and make builds or reuses a Face keyed by family, weight, slant, stretch and size. Font
 * values share one Face through shared_ptr and add only the requested name and family. The family
 * list, the Pango context, the resolved system family and the face cache are all per thread.
 */
#include "platform/graphics/Font.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <unordered_map>

namespace platform {

namespace {

constexpr std::string_view systemFamily = "Helvetica";
constexpr std::string_view fallbackFamily = "Sans";
constexpr double largestSize = 4096;
// Once this many faces are cached, the whole cache is emptied before the next new face is added.
constexpr std::size_t maximumCachedFaces = 256;

// PostScript families of the phone and the installed faces that stand in for them.
struct Alias {
    std::string_view family;
    std::string_view standIn;
};
// Keys are in normalized form (lowercase, no spaces), matched against normalized requested names.
constexpr Alias familyAliases[] = {
    {"helvetica", "Nimbus Sans"},      {"arial", "Nimbus Sans"},      {"times", "Nimbus Roman"},
    {"timesnewroman", "Nimbus Roman"}, {"courier", "Nimbus Mono PS"}, {"couriernew", "Nimbus Mono PS"},
};

enum class StyleKind { Weight, Slant, Stretch };
struct StyleWord {
    std::string_view word;
    StyleKind kind;
    int value;
};
// Longer words first so that "ExtraBold" is not read as "Extra" + "Bold".
constexpr StyleWord styleWords[] = {
    {"ultralight", StyleKind::Weight, PANGO_WEIGHT_ULTRALIGHT},
    {"extralight", StyleKind::Weight, PANGO_WEIGHT_ULTRALIGHT},
    {"semibold", StyleKind::Weight, PANGO_WEIGHT_SEMIBOLD},
    {"demibold", StyleKind::Weight, PANGO_WEIGHT_SEMIBOLD},
    {"extrabold", StyleKind::Weight, PANGO_WEIGHT_ULTRABOLD},
    {"ultrabold", StyleKind::Weight, PANGO_WEIGHT_ULTRABOLD},
    {"condensed", StyleKind::Stretch, PANGO_STRETCH_CONDENSED},
    {"regular", StyleKind::Weight, PANGO_WEIGHT_NORMAL},
    {"oblique", StyleKind::Slant, PANGO_STYLE_OBLIQUE},
    {"italic", StyleKind::Slant, PANGO_STYLE_ITALIC},
    {"medium", StyleKind::Weight, PANGO_WEIGHT_MEDIUM},
    {"narrow", StyleKind::Stretch, PANGO_STRETCH_CONDENSED},
    {"normal", StyleKind::Weight, PANGO_WEIGHT_NORMAL},
    {"light", StyleKind::Weight, PANGO_WEIGHT_LIGHT},
    {"black", StyleKind::Weight, PANGO_WEIGHT_HEAVY},
    {"heavy", StyleKind::Weight, PANGO_WEIGHT_HEAVY},
    {"plain", StyleKind::Weight, PANGO_WEIGHT_NORMAL},
    {"roman", StyleKind::Weight, PANGO_WEIGHT_NORMAL},
    {"thin", StyleKind::Weight, PANGO_WEIGHT_THIN},
    {"bold", StyleKind::Weight, PANGO_WEIGHT_BOLD},
    {"book", StyleKind::Weight, PANGO_WEIGHT_BOOK},
    {"demi", StyleKind::Weight, PANGO_WEIGHT_SEMIBOLD},
};

// "Times New Roman" and "times-new_roman" both give "timesnewroman".
std::string normalized(std::string_view name)
{
    std::string result;
    for (char c : name) {
        if (c == ' ' || c == '_' || c == '-')
            continue;
        result.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return result;
}

std::string_view withoutVendorSuffix(std::string_view name)
{
    // "PSMT" is tried before "MT" and "PS", so "BoldPSMT" gives "Bold"; a name equal to a suffix
    // is left whole.
    for (std::string_view suffix : {"PSMT", "MT", "PS"}) {
        if (name.size() > suffix.size() && name.ends_with(suffix))
            return name.substr(0, name.size() - suffix.size());
    }
    return name;
}

double sanitizedSize(double size)
{
    // NaN, infinite, zero and negative sizes give the system size; larger ones are capped at
    // largestSize.
    if (!std::isfinite(size) || size <= 0)
        return Font::systemFontSize;
    return std::min(size, largestSize);
}

// Installed families by normalized name, listed once per thread.
const std::unordered_map<std::string, std::string>& installedFamilies()
{
    thread_local std::unordered_map<std::string, std::string> families = [] {
        std::unordered_map<std::string, std::string> result;
        PangoFontFamily** list = nullptr;
        int count = 0;
        pango_font_map_list_families(pango_cairo_font_map_get_default(), &list, &count);
        for (int i = 0; i < count; ++i) {
            const char* name = pango_font_family_get_name(list[i]);
            // emplace keeps the first family when two names normalize alike.
            result.emplace(normalized(name), name);
        }
        // Frees only the array; the family objects belong to the font map.
        g_free(list);
        return result;
    }();
    return families;
}

std::optional<std::string> resolveFamily(std::string_view family)
{
    const auto& installed = installedFamilies();
    // The exact family is tried first, then the form without a vendor suffix; for each, an
    // installed match wins over an alias.
    for (std::string_view candidate : {family, withoutVendorSuffix(family)}) {
        std::string key = normalized(candidate);
        if (auto found = installed.find(key); found != installed.end())
            return found->second;
        for (const Alias& alias : familyAliases) {
            if (alias.family == key) {
                if (auto standIn = installed.find(normalized(alias.standIn)); standIn != installed.end())
                    return standIn->second;
            }
        }
    }
    return std::nullopt;
}

std::string systemFamilyResolved()
{
    // Resolved once per thread; when neither the system family nor its alias is installed, the
    // generic fallback name is used.
    thread_local std::string family = resolveFamily(systemFamily).value_or(std::string(fallbackFamily));
    return family;
}

} // namespace

// Shared by every Font made with the same key; it holds the Pango description and metrics in
// user-space units.
struct Font::Face {
    PangoFontDescriptionPtr description;
    std::string key;
    double size {0};
    bool bold {false};
    bool italic {false};
    double ascent {0};
    double descent {0};
    double lineHeight {0};
};

PangoContext* Font::pangoContext()
{
    // Metric hinting and glyph position rounding are turned off, so metrics and positions are not
    // snapped to whole pixels.
    thread_local GPtr<PangoContext> context = [] {
        GPtr<PangoContext> created(pango_font_map_create_context(pango_cairo_font_map_get_default()));
        CairoFontOptionsPtr options(cairo_font_options_create());
        cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_antialias(options.get(), CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(created.get(), options.get());
        pango_context_set_round_glyph_positions(created.get(), FALSE);
        return created;
    }();
    return context.get();
}

std::optional<Font::NameParts> Font::parseName(std::string_view name)
{
    NameParts parts;
    std::string_view family = name;
    std::string_view style;
    // The last '-' splits family from style: "Helvetica-BoldOblique" gives family "Helvetica" and
    // style "BoldOblique". A name without '-' keeps the default weight, slant and stretch.
    if (auto dash = name.rfind('-'); dash != std::string_view::npos) {
        family = name.substr(0, dash);
        style = withoutVendorSuffix(name.substr(dash + 1));
    }
    while (!family.empty() && family.front() == ' ')
        family.remove_prefix(1);
    while (!family.empty() && family.back() == ' ')
        family.remove_suffix(1);
    // A name of only spaces, or one starting with '-', gives none.
    if (family.empty())
        return std::nullopt;
    parts.family = std::string(family);

    std::string rest = normalized(style);
    std::string_view remaining = rest;
    // Greedy scan: "boldoblique" matches "bold", then "oblique". Any leftover that begins no style
    // word, such as "bolder", makes the whole name fail. A later word of the same kind overrides
    // an earlier one.
    while (!remaining.empty()) {
        const StyleWord* match = nullptr;
        for (const StyleWord& word : styleWords) {
            if (remaining.starts_with(word.word)) {
                match = &word;
                break;
            }
        }
        if (!match)
            return std::nullopt;
        switch (match->kind) {
        case StyleKind::Weight: parts.weight = static_cast<PangoWeight>(match->value); break;
        case StyleKind::Slant: parts.style = static_cast<PangoStyle>(match->value); break;
        case StyleKind::Stretch: parts.stretch = static_cast<PangoStretch>(match->value); break;
        }
        remaining.remove_prefix(match->word.size());
    }
    return parts;
}

Font::Font(std::shared_ptr<const Face> face, std::string name, std::string family)
    : m_face(std::move(face))
    , m_name(std::move(name))
    , m_family(std::move(family))
{
}

Font Font::make(const NameParts& parts, const std::string& resolvedFamily, std::string name, double size)
{
    size = sanitizedSize(size);
    // double to_string rounds to six decimals, so sizes closer than that share a face.
    std::string key = resolvedFamily + '|' + std::to_string(parts.weight) + '|' + std::to_string(parts.style) + '|'
        + std::to_string(parts.stretch) + '|' + std::to_string(size);
    thread_local std::unordered_map<std::string, std::shared_ptr<const Face>> faces;

    auto found = faces.find(key);
    if (found == faces.end()) {
        // Shrinking labels ask for many sizes; fonts in use keep their faces alive.
        if (faces.size() >= maximumCachedFaces)
            faces.clear();
        // Clearing drops only the cache's references; Fonts still in use keep their faces.
        auto face = std::make_shared<Face>();
        face->description.reset(pango_font_description_new());
        pango_font_description_set_family(face->description.get(), resolvedFamily.c_str());
        pango_font_description_set_weight(face->description.get(), parts.weight);
        pango_font_description_set_style(face->description.get(), parts.style);
        pango_font_description_set_stretch(face->description.get(), parts.stretch);
        // Absolute size: one point of the platform is one unit of user space, whatever the dpi.
        pango_font_description_set_absolute_size(face->description.get(), size * PANGO_SCALE);
        face->key = key;
        face->size = size;
        // Semibold and heavier count as bold; oblique counts as italic, as does any non-normal
        // slant.
        face->bold = parts.weight >= PANGO_WEIGHT_SEMIBOLD;
        face->italic = parts.style != PANGO_STYLE_NORMAL;

        PangoContext* context = pangoContext();
        GPtr<PangoFont> font(
            pango_font_map_load_font(pango_context_get_font_map(context), context, face->description.get()));
        if (font) {
            PangoFontMetricsPtr metrics(pango_font_get_metrics(font.get(), nullptr));
            face->ascent = pango_font_metrics_get_ascent(metrics.get()) / double(PANGO_SCALE);
            face->descent = pango_font_metrics_get_descent(metrics.get()) / double(PANGO_SCALE);
            double spacing = pango_font_metrics_get_height(metrics.get()) / double(PANGO_SCALE);
            // The larger of line spacing and ascent plus descent, rounded up, with 0.01 absorbing
            // rounding noise: 14.005 gives 14, but 14.2 gives 15.
            face->lineHeight = std::ceil(std::max(spacing, face->ascent + face->descent) - 0.01);
        }
        // Used when loading failed or gave no height: size 12 gives ascent 9.6, descent 2.4 and
        // line height ceil(14.39) = 15.
        if (face->lineHeight <= 0) {
            face->ascent = size * 0.8;
            face->descent = size * 0.2;
            face->lineHeight = std::ceil(size * 1.2 - 0.01);
        }
        found = faces.emplace(key, std::move(face)).first;
    }
    return Font(found->second, std::move(name), parts.family);
}

std::optional<Font> Font::fontWithName(std::string_view name, double size)
{
    auto parts = parseName(name);
    if (!parts)
        return std::nullopt;
    // Fails when neither the family, its suffix-free form nor an alias is installed.
    auto family = resolveFamily(parts->family);
    if (!family)
        return std::nullopt;
    return make(*parts, *family, std::string(name), size);
}

Font Font::systemFontOfSize(double size)
{
    NameParts parts {std::string(systemFamily)};
    return make(parts, systemFamilyResolved(), std::string(systemFamily), size);
}

Font Font::boldSystemFontOfSize(double size)
{
    NameParts parts {std::string(systemFamily), PANGO_WEIGHT_BOLD};
    return make(parts, systemFamilyResolved(), std::string(systemFamily) + "-Bold", size);
}

Font Font::italicSystemFontOfSize(double size)
{
    NameParts parts {std::string(systemFamily), PANGO_WEIGHT_NORMAL, PANGO_STYLE_OBLIQUE};
    return make(parts, systemFamilyResolved(), std::string(systemFamily) + "-Oblique", size);
}

Font Font::fontWithSize(double size) const
{
    // Keeps the requested family name and the Font's name; only the face is looked up again under
    // the new size.
    NameParts parts {m_family, pango_font_description_get_weight(m_face->description.get()),
                     pango_font_description_get_style(m_face->description.get()),
                     pango_font_description_get_stretch(m_face->description.get())};
    // Reuses the already-resolved installed family from the description, so no second resolution
    // is done.
    return make(parts, pango_font_description_get_family(m_face->description.get()), m_name, size);
}

const std::string& Font::fontName() const
{
    return m_name;
}
const std::string& Font::familyName() const
{
    return m_family;
}
double Font::pointSize() const
{
    return m_face->size;
}
bool Font::isBold() const
{
    return m_face->bold;
}
bool Font::isItalic() const
{
    return m_face->italic;
}
double Font::ascender() const
{
    return m_face->ascent;
}
double Font::descender() const
{
    // Negated so that it is below the baseline, as the platform reports descenders.
    return -m_face->descent;
}
double Font::lineHeight() const
{
    return m_face->lineHeight;
}
const PangoFontDescription* Font::pangoDescription() const
{
    return m_face->description.get();
}
const std::string& Font::cacheKey() const
{
    return m_face->key;
}

} // namespace platform
