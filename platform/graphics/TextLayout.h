#pragma once

#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/GraphicsHandles.h"

#include <limits>
#include <memory>
#include <string_view>
#include <vector>

namespace platform {

enum class LineBreakMode {
    WordWrap, // wrap at word boundaries; a word longer than a line is broken
    CharacterWrap, // wrap at any character
    Clip, // a single line runs on and is cut at the edge; several lines wrap by words
    HeadTruncation, // "...end"
    TailTruncation, // "start..."
    MiddleTruncation, // "sta...end"
};

enum class TextAlignment { Left, Center, Right };

// Text laid out in one font within a width and a number of lines, ready to be measured and
// drawn. Heights are whole numbers of the font's line height and widths are rounded up to whole
// points, as the platform measured text.
class TextLayout {
public:
    static constexpr double unbounded = std::numeric_limits<double>::infinity();

    // Lays out the text, or finds it in a small per-thread cache. The constraint's width wraps
    // (or, for one line, truncates) the text; its height limits the lines to as many whole lines
    // as fit, and at least one. maximumLines 0 sets no further limit. Wrapping modes wrap; with
    // one line Clip and the truncation modes stay on one line; with more lines they wrap by words
    // and the truncation modes end the last line with an ellipsis when text is cut.
    static std::shared_ptr<const TextLayout> layout(std::string_view text, const Font& font, Size constraint,
                                                    int maximumLines, LineBreakMode mode);

    // The size of the text on one line, without limit.
    static Size sizeWithFont(std::string_view text, const Font& font);
    // The size of the text wrapped within the constraint (as many whole lines as fit in its height).
    static Size sizeWithFont(std::string_view text, const Font& font, Size constraint,
                             LineBreakMode mode = LineBreakMode::WordWrap);
    // The size of the text on one line cut or truncated to the width.
    static Size sizeWithFont(std::string_view text, const Font& font, double width, LineBreakMode mode);
    // The font size at which the text fits the width on one line: the font's own size when it
    // fits, otherwise the largest size that fits, but never below the minimum.
    static double fontSizeToFitWidth(std::string_view text, const Font& font, double width, double minimumSize);

    static void clearCache();

    Size size() const { return m_size; }
    int lineCount() const { return static_cast<int>(m_lines.size()); }
    // Lines were left out or ellipsized to meet the constraint.
    bool isTruncated() const { return m_truncated; }
    double lineHeight() const { return m_lineHeight; }
    const Font& font() const { return m_font; }

    // Draws the lines from the top of the rectangle down, each aligned within its width, with the
    // cairo context's current source; the current path is replaced. Use
    // GraphicsContext::drawTextLayout to draw in the fill colour and keep the path.
    void show(cairo_t* cr, const Rect& rect, TextAlignment alignment) const;

    TextLayout(std::string_view text, const Font& font, Size constraint, int maximumLines, LineBreakMode mode);

private:
    struct Line {
        PangoLayoutLine* line {nullptr}; // owned by m_layout
        double offset {0}; // logical x of the line within the layout
        double width {0};
    };

    Font m_font;
    GPtr<PangoLayout> m_layout;
    std::vector<Line> m_lines;
    Size m_size;
    double m_lineHeight {0};
    double m_baseline {0};
    bool m_truncated {false};
    bool m_clipsHorizontally {false};
};

} // namespace platform
