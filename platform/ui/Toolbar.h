#pragma once

#include "platform/ui/BarView.h"

#include <memory>
#include <vector>

namespace platform {

class BarButtonItem;
class BarButtonView;

// A bar of items from left to right. Flexible spaces share the width the other items leave.
class Toolbar : public BarView {
public:
    static constexpr double edgeMargin = 6;
    static constexpr double itemSpacing = 8;

    explicit Toolbar(const Rect& frame = {});

    const std::vector<std::shared_ptr<BarButtonItem>>& items() const { return m_items; }
    // The same item may stand more than once (a flexible space, typically).
    void setItems(std::vector<std::shared_ptr<BarButtonItem>> items);

    // Where each item stands in the bar's bounds, in the order of items().
    std::vector<Rect> itemFrames() const;
    // The view showing the item at `index`; none for a flexible space.
    std::shared_ptr<BarButtonView> viewForItemAtIndex(std::size_t index) const;

protected:
    void layoutSubviews() override;

private:
    std::vector<std::shared_ptr<BarButtonItem>> m_items;
    // One per item, none for flexible spaces.
    std::vector<std::shared_ptr<BarButtonView>> m_itemViews;
};

} // namespace platform
