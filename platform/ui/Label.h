#pragma once

#include "platform/graphics/Font.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {

// Shows text in one font and colour, centred vertically in its bounds. On one line it can shrink its
// font down to a minimum size to fit its width. Like the phone's label it starts with a white
// background and takes no touches.
class Label : public View {
public:
    explicit Label(const Rect& frame = {});

    const std::string& text() const { return m_text; }
    void setText(std::string text);
    const Font& font() const { return m_font; }
    void setFont(Font font);
    const Color& textColor() const { return m_textColor; }
    void setTextColor(const Color& color);
    TextAlignment textAlignment() const { return m_textAlignment; }
    void setTextAlignment(TextAlignment alignment);
    LineBreakMode lineBreakMode() const { return m_lineBreakMode; }
    void setLineBreakMode(LineBreakMode mode);
    // 0 means as many lines as the height holds.
    int numberOfLines() const { return m_numberOfLines; }
    void setNumberOfLines(int lines);
    bool adjustsFontSizeToFitWidth() const { return m_adjustsFontSizeToFitWidth; }
    void setAdjustsFontSizeToFitWidth(bool adjusts);
    double minimumFontSize() const { return m_minimumFontSize; }
    void setMinimumFontSize(double size);
    // No shadow while the colour is unset.
    const std::optional<Color>& shadowColor() const { return m_shadowColor; }
    void setShadowColor(std::optional<Color> color);
    Size shadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(Size offset);

    // The font the text is drawn with in the current bounds: shrunk to fit when asked to.
    Font fontForDrawing() const;
    // The text laid out for the bounds.
    std::shared_ptr<const TextLayout> textLayout() const;
    // Where the text lands in the bounds.
    Rect textRect() const;

    Size sizeThatFits(Size size) const override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;

protected:
    virtual void drawTextInRect(GraphicsContext& context, const Rect& rect);

private:
    std::string m_text;
    Font m_font {Font::systemFontOfSize(Font::labelFontSize)};
    Color m_textColor {Color::blackColor()};
    TextAlignment m_textAlignment {TextAlignment::Left};
    LineBreakMode m_lineBreakMode {LineBreakMode::TailTruncation};
    int m_numberOfLines {1};
    bool m_adjustsFontSizeToFitWidth {false};
    double m_minimumFontSize {0};
    std::optional<Color> m_shadowColor;
    Size m_shadowOffset {0, -1};
};

} // namespace platform
