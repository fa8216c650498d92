/*
 * Lays out UTF-8 text in one font with pango, records its lines with their widths and offsets, and
 * measures and draws them. layout() keys a per-thread least-recently-used cache by font,
 * constraint, line limit, mode and text, and constructs and caches a layout on a miss. The
 * sizeWithFont and fontSizeToFitWidth helpers all go through it. The constructor configures one
 * PangoLayout and keeps pointers to its lines, which show() draws at a fixed line height.
 */
#include "platform/graphics/TextLayout.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <unordered_map>

namespace platform {

namespace {

constexpr std::size_t cachedLayoutCount = 256;
// fontSizeToFitWidth steps down by this many points per try.
constexpr double shrinkStep = 0.5;
// Measured sizes are rounded up, but not for the last bits of floating-point noise.
constexpr double roundingSlack = 1e-6;

bool isTruncating(LineBreakMode mode)
{
    return mode == LineBreakMode::HeadTruncation || mode == LineBreakMode::TailTruncation
        || mode == LineBreakMode::MiddleTruncation;
}

PangoEllipsizeMode ellipsizeModeFor(LineBreakMode mode)
{
    switch (mode) {
    case LineBreakMode::HeadTruncation: return PANGO_ELLIPSIZE_START;
    case LineBreakMode::MiddleTruncation: return PANGO_ELLIPSIZE_MIDDLE;
    case LineBreakMode::TailTruncation: return PANGO_ELLIPSIZE_END;
    default: return PANGO_ELLIPSIZE_NONE;
    }
}

int toPango(double points)
{
    // Points are capped at a million before scaling so the result fits an int: 1e6 * 1024 is about
    // 1.02e9. For example 12.5 points give 12800 pango units.
    return static_cast<int>(std::lround(std::min(points, 1e6) * PANGO_SCALE));
}

// A least-recently-used cache of layouts, per thread like the pango context they come from.
class LayoutCache {
public:
    std::shared_ptr<const TextLayout> find(const std::string& key)
    {
        auto found = m_index.find(key);
        if (found == m_index.end())
            return nullptr;
        // splice moves the hit to the front without invalidating list iterators, so the index
        // entry stays correct.
        m_order.splice(m_order.begin(), m_order, found->second);
        return found->second->second;
    }

    void insert(std::string key, std::shared_ptr<const TextLayout> layout)
    {
        // Expects a key not already present, which layout() ensures by inserting only after a
        // miss.
        if (m_index.size() >= cachedLayoutCount) {
            m_index.erase(m_order.back().first);
            m_order.pop_back();
        }
        m_order.emplace_front(std::move(key), std::move(layout));
        m_index.emplace(m_order.front().first, m_order.begin());
    }

    void clear()
    {
        m_index.clear();
        m_order.clear();
    }

private:
    using Entry = std::pair<std::string, std::shared_ptr<const TextLayout>>;
    std::list<Entry> m_order;
    std::unordered_map<std::string, std::list<Entry>::iterator> m_index;
};

LayoutCache& layoutCache()
{
    // thread_local gives each thread its own cache, so the cache needs no locking.
    thread_local LayoutCache cache;
    return cache;
}

} // namespace

TextLayout::TextLayout(std::string_view text, const Font& font, Size constraint, int maximumLines, LineBreakMode mode)
    : m_font(font)
    , m_lineHeight(font.lineHeight())
{
    double width = constraint.width;
    // A NaN or non-positive width, or empty text, leaves no lines, so show draws nothing.
    if (std::isnan(width) || width <= 0 || text.empty())
        return;

    int linesThatFit = 0;
    // An infinite height leaves linesThatFit at 0, meaning no limit. Otherwise, for example,
    // height 40 with line height 17 gives floor(2.35) = 2 lines, and height 5 still gives 1. The
    // slack keeps 34 / 17, if computed a hair under 2, from becoming 1.
    if (std::isfinite(constraint.height))
        linesThatFit = std::max(1, static_cast<int>(std::floor(constraint.height / m_lineHeight + roundingSlack)));
    int lineLimit = linesThatFit;
    // When both limits are set the smaller wins; when the height set none, maximumLines alone
    // applies.
    if (maximumLines > 0)
        lineLimit = lineLimit > 0 ? std::min(lineLimit, maximumLines) : maximumLines;

    m_layout.reset(pango_layout_new(Font::pangoContext()));
    PangoLayout* layout = m_layout.get();
    pango_layout_set_font_description(layout, font.pangoDescription());
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    } else {
        GPtr<char> valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
        pango_layout_set_text(layout, valid.get(), -1);
    }

    // Clip on one line sets no pango width, so the text runs on and is cut only when drawn.
    bool singleLine = lineLimit == 1 && (mode == LineBreakMode::Clip || isTruncating(mode));
    bool bounded = std::isfinite(width);
    if (singleLine) {
        if (isTruncating(mode) && bounded) {
            pango_layout_set_width(layout, toPango(width));
            pango_layout_set_ellipsize(layout, ellipsizeModeFor(mode));
        }
        m_clipsHorizontally = mode == LineBreakMode::Clip && bounded;
    } else {
        if (bounded) {
            pango_layout_set_width(layout, toPango(width));
            pango_layout_set_wrap(layout,
                                  mode == LineBreakMode::CharacterWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
        }
        if (isTruncating(mode) && lineLimit > 0) {
            pango_layout_set_ellipsize(layout, ellipsizeModeFor(mode));
            // A negative height tells pango to keep at most that many lines, ellipsizing the last.
            pango_layout_set_height(layout, -lineLimit);
        }
        m_clipsHorizontally = mode == LineBreakMode::Clip && bounded;
    }

    int total = pango_layout_get_line_count(layout);
    int kept = lineLimit > 0 ? std::min(total, lineLimit) : total;
    m_truncated = kept < total || pango_layout_is_ellipsized(layout);
    double widest = 0;
    for (int i = 0; i < kept; ++i) {
        PangoLayoutLine* line = pango_layout_get_line_readonly(layout, i);
        PangoRectangle logical;
        pango_layout_line_get_extents(line, nullptr, &logical);
        Line entry {line, logical.x / double(PANGO_SCALE), logical.width / double(PANGO_SCALE)};
        widest = std::max(widest, entry.width);
        m_lines.push_back(entry);
    }
    // For example a widest line of 40.0000004 measures 40, while 40.3 measures 41.
    double measuredWidth = std::ceil(widest - roundingSlack);
    if (m_clipsHorizontally)
        measuredWidth = std::min(measuredWidth, width);
    m_size = {measuredWidth, kept * m_lineHeight};
    // The glyphs sit in the middle of each line's spacing.
    m_baseline = (m_lineHeight - font.ascender() + font.descender()) / 2 + font.ascender();
}

std::shared_ptr<const TextLayout> TextLayout::layout(std::string_view text, const Font& font, Size constraint,
                                                     int maximumLines, LineBreakMode mode)
{
    std::string key;
    // %a prints doubles in exact hexadecimal, so different constraint values never share a key;
    // the text goes last, after the fixed separators.
    key.reserve(font.cacheKey().size() + text.size() + 48);
    key.append(font.cacheKey());
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, "|%a|%a|%d|%d|", constraint.width, constraint.height, maximumLines,
                  static_cast<int>(mode));
    key.append(numbers);
    key.append(text);

    LayoutCache& cache = layoutCache();
    if (auto found = cache.find(key))
        return found;
    auto created = std::make_shared<const TextLayout>(text, font, constraint, maximumLines, mode);
    cache.insert(std::move(key), created);
    return created;
}

Size TextLayout::sizeWithFont(std::string_view text, const Font& font)
{
    return layout(text, font, {unbounded, unbounded}, 1, LineBreakMode::Clip)->size();
}

Size TextLayout::sizeWithFont(std::string_view text, const Font& font, Size constraint, LineBreakMode mode)
{
    return layout(text, font, constraint, 0, mode)->size();
}

Size TextLayout::sizeWithFont(std::string_view text, const Font& font, double width, LineBreakMode mode)
{
    return layout(text, font, {width, unbounded}, 1, mode)->size();
}

double TextLayout::fontSizeToFitWidth(std::string_view text, const Font& font, double width, double minimumSize)
{
    double size = font.pointSize();
    double natural = sizeWithFont(text, font).width;
    if (natural <= width || size <= minimumSize)
        return size;
    // Widths grow in proportion to the size; start there and step down past the rounding.
    double candidate = std::floor(size * std::max(width, 0.0) / natural / shrinkStep) * shrinkStep;
    candidate = std::clamp(candidate, minimumSize, size);
    while (candidate > minimumSize && sizeWithFont(text, font.fontWithSize(candidate)).width > width)
        candidate = std::max(minimumSize, candidate - shrinkStep);
    return candidate;
}

void TextLayout::clearCache()
{
    layoutCache().clear();
}

void TextLayout::show(cairo_t* cr, const Rect& rect, TextAlignment alignment) const
{
    if (m_lines.empty() || rect.isNull())
        return;
    Rect area = rect.standardized();
    cairo_save(cr);
    if (m_clipsHorizontally) {
        cairo_new_path(cr);
        // The clip only cuts sideways: it reaches a line height above and below the rectangle so
        // ascenders and descenders are not cut.
        cairo_rectangle(cr, area.minX(), area.minY() - m_lineHeight, area.width(), area.height() + 2 * m_lineHeight);
        cairo_clip(cr);
    }
    // For example a 60-point line centred in a 100-point rectangle starts 20 points in, less the
    // line's own logical offset.
    double factor = alignment == TextAlignment::Left ? 0 : alignment == TextAlignment::Center ? 0.5 : 1;
    double top = area.minY();
    for (const Line& line : m_lines) {
        double x = area.minX() + (area.width() - line.width) * factor - line.offset;
        cairo_new_path(cr);
        cairo_move_to(cr, x, top + m_baseline);
        pango_cairo_show_layout_line(cr, line.line);
        top += m_lineHeight;
    }
    cairo_new_path(cr);
    cairo_restore(cr);
}

} // namespace platform
