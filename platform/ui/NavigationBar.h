#pragma once

#include "platform/ui/BarView.h"

#include <memory>
#include <vector>

namespace platform {

class BarButtonItem;
class BarButtonView;
class NavigationItem;

// A bar that shows its top navigation item: the left and right buttons at the edges and the title
// centred between them. Views that others add to the bar (a spinner) are left alone.
class NavigationBar : public BarView {
public:
    static constexpr double edgeMargin = 5;
    static constexpr double titleFontSize = 20;
    static constexpr double titleSpacing = 8;

    explicit NavigationBar(const Rect& frame = {});

    const std::vector<std::shared_ptr<NavigationItem>>& items() const { return m_items; }
    void setItems(std::vector<std::shared_ptr<NavigationItem>> items);
    std::shared_ptr<NavigationItem> topItem() const { return m_items.empty() ? nullptr : m_items.back(); }

    // The views showing the top item's buttons, once laid out.
    const std::shared_ptr<BarButtonView>& leftButtonView() const { return m_leftButtonView; }
    const std::shared_ptr<BarButtonView>& rightButtonView() const { return m_rightButtonView; }
    // Where the title is drawn: centred on the bar when it fits between the buttons, otherwise in
    // the space between them.
    Rect titleRect() const;

    void drawRect(GraphicsContext& context, const Rect& rect) override;

protected:
    void layoutSubviews() override;

private:
    void showButton(std::shared_ptr<BarButtonView>& view, const std::shared_ptr<BarButtonItem>& item);

    std::vector<std::shared_ptr<NavigationItem>> m_items;
    std::shared_ptr<BarButtonView> m_leftButtonView;
    std::shared_ptr<BarButtonView> m_rightButtonView;
};

} // namespace platform
