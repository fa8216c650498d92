#pragma once

#include "platform/ui/View.h"

#include <memory>

namespace platform {

class BarButtonItem;

// Shows one bar button item on a bar and runs its action when a tap on it ends inside it. A
// disabled item is dimmed and takes no taps.
class BarButtonView : public View {
public:
    static constexpr double glyphSide = 20;
    static constexpr double plainPadding = 8;
    static constexpr double borderedHeight = 30;
    static constexpr double borderedTextPadding = 10;
    static constexpr double borderedMinimumWidth = 48;
    static constexpr double titleFontSize = 12;

    explicit BarButtonView(std::shared_ptr<BarButtonItem> item);

    const std::shared_ptr<BarButtonItem>& item() const { return m_item; }
    bool isHighlighted() const { return m_highlighted; }

    // The item's own size: plain items are as tall as a bar, bordered ones a button's height.
    static Size sizeForItem(const BarButtonItem& item);
    Size sizeThatFits(Size) const override { return sizeForItem(*m_item); }
    void drawRect(GraphicsContext& context, const Rect& rect) override;

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

private:
    bool touchIsNear(const TouchSet& touches) const;
    void setHighlighted(bool highlighted);
    void drawButtonShape(GraphicsContext& context, const Rect& rect) const;
    void drawGlyph(GraphicsContext& context, const Rect& box) const;

    std::shared_ptr<BarButtonItem> m_item;
    bool m_highlighted {false};
};

} // namespace platform
