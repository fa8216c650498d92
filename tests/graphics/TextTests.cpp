/*
 * Checks font lookup and text layout built on pango. PostScript-style names are split into family,
 * weight and style and looked up against the installed fonts, and the resulting Font is measured
 * and laid out by TextLayout. Sizes must be whole lines of the font's line height and never wider
 * than the column, and truncation is reported whenever a height or line limit drops text.
 * fontSizeToFitWidth must shrink only as far as needed, down to a floor. Text drawn by
 * drawTextInRect is checked by scanning the image for dark pixels, which shows its alignment and
 * that cut-off lines are not drawn.
 */
#include "platform/graphics/Font.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/TextLayout.h"

#include <gtest/gtest.h>

#include <pango/pangocairo.h>

using namespace platform;

namespace {

constexpr std::string_view adText = "Kiss better tonight: the lip balm that every tester liked best";

Font boldFont()
{
    return *Font::fontWithName("Helvetica-Bold", 13);
}

// The family pango actually picks for a font, to see through fontconfig's substitutions.
std::string loadedFamily(const Font& font)
{
    PangoContext* context = Font::pangoContext();
    // Loads the font through the context's font map so fontconfig's substitution is applied, then
    // asks the loaded font for its own family, which may differ from the one requested.
    GPtr<PangoFont> loaded(
        pango_font_map_load_font(pango_context_get_font_map(context), context, font.pangoDescription()));
    PangoFontDescriptionPtr description(pango_font_describe(loaded.get()));
    return pango_font_description_get_family(description.get());
}

bool hasDarkPixel(const Image& image, const Rect& area)
{
    // The edges are truncated to ints and the maximum is exclusive, so Rect(0, 16, 90, 16) scans
    // rows 16 to 31.
    for (int y = int(area.minY()); y < int(area.maxY()); ++y) {
        for (int x = int(area.minX()); x < int(area.maxX()); ++x) {
            Color c = image.colorAt(x, y);
            // A pixel counts only if it is mostly opaque and its channels sum below 1.5, so
            // untouched transparent pixels never count.
            if (c.alpha > 0.5 && c.red + c.green + c.blue < 1.5)
                return true;
        }
    }
    return false;
}

} // namespace

TEST(Font, ParsesPostScriptStyleNames)
{
    struct Case {
        const char* name;
        std::optional<Font::NameParts> parts;
    };
    // A suffix may combine weight and style, Roman and a trailing MT add nothing, a family may
    // contain a space, and an empty suffix is ignored; an unknown suffix, an empty family or an
    // empty name give nullopt.
    const Case cases[] = {
        {"Helvetica", Font::NameParts {"Helvetica"}},
        {"Helvetica-Bold", Font::NameParts {"Helvetica", PANGO_WEIGHT_BOLD}},
        {"Helvetica-Oblique", Font::NameParts {"Helvetica", PANGO_WEIGHT_NORMAL, PANGO_STYLE_OBLIQUE}},
        {"Helvetica-BoldOblique", Font::NameParts {"Helvetica", PANGO_WEIGHT_BOLD, PANGO_STYLE_OBLIQUE}},
        {"Times-Roman", Font::NameParts {"Times"}},
        {"Arial-BoldItalicMT", Font::NameParts {"Arial", PANGO_WEIGHT_BOLD, PANGO_STYLE_ITALIC}},
        {"HelveticaNeue-UltraLight", Font::NameParts {"HelveticaNeue", PANGO_WEIGHT_ULTRALIGHT}},
        {"Nimbus Sans-SemiBold", Font::NameParts {"Nimbus Sans", PANGO_WEIGHT_SEMIBOLD}},
        {"Helvetica-", Font::NameParts {"Helvetica"}},
        {"Helvetica-Wobbly", std::nullopt},
        {"-Bold", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Font::parseName(c.name), c.parts) << c.name;
}

TEST(Font, FindsInstalledFamiliesAndTheirStandIns)
{
    auto bold = Font::fontWithName("Helvetica-Bold", 13);
    ASSERT_TRUE(bold);
    EXPECT_EQ(bold->fontName(), "Helvetica-Bold");
    EXPECT_EQ(bold->familyName(), "Helvetica");
    EXPECT_TRUE(bold->isBold());
    EXPECT_EQ(bold->pointSize(), 13);
    // fontName and familyName keep the requested names while pango loads a substitute family.
    EXPECT_EQ(loadedFamily(*bold), "Nimbus Sans");

    auto regular = Font::fontWithName("Helvetica", 13);
    ASSERT_TRUE(regular);
    EXPECT_FALSE(regular->isBold());
    // Bold glyphs are wider: the weight reached the font, not only the name.
    EXPECT_GT(TextLayout::sizeWithFont(adText, *bold).width, TextLayout::sizeWithFont(adText, *regular).width);

    EXPECT_TRUE(Font::fontWithName("Courier-BoldOblique", 12));
    EXPECT_TRUE(Font::fontWithName("NimbusSans-Bold", 12));
    EXPECT_FALSE(Font::fontWithName("NoSuchFamily", 12));
    EXPECT_FALSE(Font::fontWithName("Helvetica-Wobbly", 12));

    Font system = Font::systemFontOfSize(Font::systemFontSize);
    EXPECT_EQ(system.fontName(), "Helvetica");
    EXPECT_EQ(loadedFamily(system), "Nimbus Sans");
    EXPECT_TRUE(Font::boldSystemFontOfSize(12).isBold());
    EXPECT_EQ(bold->fontWithSize(20).pointSize(), 20);
    EXPECT_EQ(bold->fontWithSize(20).fontName(), "Helvetica-Bold");
    // A size of 0 falls back to systemFontSize.
    EXPECT_EQ(Font::systemFontOfSize(0).pointSize(), Font::systemFontSize);

    // Line heights are whole points; glyphs fit inside them.
    EXPECT_EQ(bold->lineHeight(), 16);
    EXPECT_EQ(Font::systemFontOfSize(Font::labelFontSize).lineHeight(), 21);
    EXPECT_GT(bold->ascender(), 0);
    EXPECT_LT(bold->descender(), 0);
    EXPECT_LE(bold->ascender() - bold->descender(), bold->lineHeight());
}

TEST(TextLayout, WrapsByWordsIntoWholeLines)
{
    Font font = boldFont();
    Size oneLine = TextLayout::sizeWithFont(adText, font);
    EXPECT_EQ(oneLine.height, 16);
    EXPECT_EQ(oneLine.width, std::ceil(oneLine.width));

    // Narrower columns need more lines; every height is a whole number of lines and no line is
    // wider than the column.
    double previousHeight = 0;
    for (double width : {1000.0, 227.0, 150.0, 90.0}) {
        Size size = TextLayout::sizeWithFont(adText, font, Size {width, TextLayout::unbounded});
        EXPECT_LE(size.width, width) << width;
        // A zero remainder means every height is a whole number of 16-point lines.
        EXPECT_EQ(std::fmod(size.height, font.lineHeight()), 0) << width;
        EXPECT_GE(size.height, previousHeight) << width;
        previousHeight = size.height;
    }
    EXPECT_EQ(TextLayout::sizeWithFont(adText, font, Size {1000, 70}), oneLine);
    // More than 24 means a second 16-point line was needed at 227 wide.
    EXPECT_GT(TextLayout::sizeWithFont(adText, font, Size {227, 70}).height, 24); // two lines: no room for the label
    EXPECT_EQ(TextLayout::sizeWithFont("Lip balm", font, Size {227, 70}).height, 16);
    // Drawing in exactly the measured size breaks the lines as measuring did.
    Size measured = TextLayout::sizeWithFont(adText, font, Size {227, 70});
    auto redrawn = TextLayout::layout(adText, font, measured, 0, LineBreakMode::WordWrap);
    // Laying out again at the measured, rounded-up size must not wrap the text differently.
    EXPECT_EQ(redrawn->size(), measured);
    EXPECT_FALSE(redrawn->isTruncated());

    // A height limit keeps only the lines that fit whole (and at least one).
    auto unlimited = TextLayout::layout(adText, font, Size {90, TextLayout::unbounded}, 0, LineBreakMode::WordWrap);
    ASSERT_GE(unlimited->lineCount(), 4);
    EXPECT_FALSE(unlimited->isTruncated());
    // A 40-point height holds two whole lines (32); the third would end at 48, so it is dropped
    // and truncation is reported.
    auto cut = TextLayout::layout(adText, font, Size {90, 40}, 0, LineBreakMode::WordWrap);
    EXPECT_EQ(cut->lineCount(), 2);
    EXPECT_EQ(cut->size().height, 32);
    EXPECT_TRUE(cut->isTruncated());
    // A 5-point height holds no whole line, yet one line is still kept.
    EXPECT_EQ(TextLayout::layout(adText, font, Size {90, 5}, 0, LineBreakMode::WordWrap)->lineCount(), 1);
    // A limit of 3 lines caps the count the way a height does; with 0 the count is not capped.
    EXPECT_EQ(
        TextLayout::layout(adText, font, Size {90, TextLayout::unbounded}, 3, LineBreakMode::WordWrap)->lineCount(), 3);

    // A word longer than the column is broken rather than overflowing it.
    Size longWord
        = TextLayout::sizeWithFont("Supercalifragilisticexpialidocious", font, Size {60, TextLayout::unbounded});
    EXPECT_LE(longWord.width, 60);
    EXPECT_GT(longWord.height, 16);

    EXPECT_EQ(TextLayout::sizeWithFont("", font), (Size {0, 0}));
    // A zero width gives an empty size.
    EXPECT_EQ(TextLayout::sizeWithFont(adText, font, Size {0, 100}), (Size {0, 0}));
    // Bytes that are not UTF-8 are measured, not rejected.
    EXPECT_GT(TextLayout::sizeWithFont("caf\xE9", font).width, 0);
}

TEST(TextLayout, SingleLineModesTruncateOrClipToTheWidth)
{
    Font font = boldFont();
    double natural = TextLayout::sizeWithFont(adText, font).width;
    for (LineBreakMode mode : {LineBreakMode::TailTruncation, LineBreakMode::HeadTruncation,
                               LineBreakMode::MiddleTruncation, LineBreakMode::Clip}) {
        // A limit of one line in a 100-point column keeps every mode to a single line no wider
        // than the column.
        auto layout = TextLayout::layout(adText, font, Size {100, TextLayout::unbounded}, 1, mode);
        EXPECT_EQ(layout->lineCount(), 1) << int(mode);
        EXPECT_LE(layout->size().width, 100) << int(mode);
        EXPECT_EQ(layout->size().height, 16) << int(mode);
    }
    EXPECT_TRUE(TextLayout::layout(adText, font, Size {100, 16}, 1, LineBreakMode::TailTruncation)->isTruncated());
    // When more than the natural width is allowed, the width stays natural instead of growing to
    // the allowance.
    EXPECT_EQ(TextLayout::sizeWithFont(adText, font, natural + 10, LineBreakMode::TailTruncation).width, natural);

    // Several lines with truncation wrap, and only the last line is cut short.
    auto wrapped = TextLayout::layout(adText, font, Size {90, 32}, 0, LineBreakMode::TailTruncation);
    // Only two lines fit in 32 points and the text needs more at 90 wide, so the last kept line is
    // cut.
    EXPECT_EQ(wrapped->lineCount(), 2);
    EXPECT_TRUE(wrapped->isTruncated());
}

TEST(TextLayout, ShrinksTheFontToFitTheWidthDownToAMinimum)
{
    Font font = Font::systemFontOfSize(Font::labelFontSize);
    const std::string_view text = "Your kiss: passionate";
    double natural = TextLayout::sizeWithFont(text, font).width;

    // Text that already fits keeps labelFontSize.
    EXPECT_EQ(TextLayout::fontSizeToFitWidth(text, font, natural, 8), Font::labelFontSize);
    double shrunk = TextLayout::fontSizeToFitWidth(text, font, natural * 0.6, 8);
    EXPECT_LT(shrunk, Font::labelFontSize);
    EXPECT_GT(shrunk, 8);
    EXPECT_LE(TextLayout::sizeWithFont(text, font.fontWithSize(shrunk)).width, natural * 0.6);
    // Not more than needed: half a point larger no longer fits.
    EXPECT_GT(TextLayout::sizeWithFont(text, font.fontWithSize(shrunk + 0.5)).width, natural * 0.6);
    // A 10-point width cannot be reached above the minimum, so the minimum of 8 is returned.
    EXPECT_EQ(TextLayout::fontSizeToFitWidth(text, font, 10, 8), 8);
}

TEST(TextLayout, DrawsInTheFillColourAlignedInItsRectangle)
{
    Font font = boldFont();
    struct Case {
        TextAlignment alignment;
        Rect inkArea;
        Rect blankArea;
    };
    // Ink is sought in a 30-point strip on the aligned side or in the middle, and the opposite
    // strip must stay blank.
    const Case cases[] = {
        {TextAlignment::Left, Rect(0, 0, 30, 20), Rect(170, 0, 30, 20)},
        {TextAlignment::Right, Rect(170, 0, 30, 20), Rect(0, 0, 30, 20)},
        {TextAlignment::Center, Rect(85, 0, 30, 20), Rect(0, 0, 20, 20)},
    };
    for (const Case& c : cases) {
        ImageContext canvas(Size {200, 40});
        GraphicsContext& g = canvas.context();
        g.setFillColor(Color::blackColor());
        Size used = g.drawTextInRect("Lip balm", Rect(0, 0, 200, 40), font, LineBreakMode::WordWrap, c.alignment);
        EXPECT_EQ(used.height, 16);
        auto image = canvas.image();
        EXPECT_TRUE(hasDarkPixel(*image, c.inkArea)) << int(c.alignment);
        EXPECT_FALSE(hasDarkPixel(*image, c.blankArea)) << int(c.alignment);
        // Only one 16-point line was used, so rows from 17 down stay blank.
        EXPECT_FALSE(hasDarkPixel(*image, Rect(0, 17, 200, 23))) << "below the first line";
    }

    // Text that is cut by the rectangle's height draws no further line.
    ImageContext canvas(Size {90, 80});
    canvas.context().setFillColor(Color::blackColor());
    canvas.context().drawTextInRect(adText, Rect(0, 0, 90, 40), font);
    auto image = canvas.image();
    // The second line fills rows 16 to 31; nothing appears from row 33 down, since a third line
    // does not fit whole in the 40-point rectangle.
    EXPECT_TRUE(hasDarkPixel(*image, Rect(0, 16, 90, 16)));
    EXPECT_FALSE(hasDarkPixel(*image, Rect(0, 33, 90, 47)));
}
