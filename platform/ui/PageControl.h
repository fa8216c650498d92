#pragma once

#include "platform/ui/View.h"

namespace platform {

// A row of dots, one for each page, the current one bright. It only shows where the user is; it
// does not change pages itself.
class PageControl : public View {
public:
    static constexpr double dotDiameter = 6;
    static constexpr double dotSpacing = 10;
    static constexpr double preferredHeight = 36;

    explicit PageControl(const Rect& frame = {});

    int numberOfPages() const { return m_numberOfPages; }
    void setNumberOfPages(int pages);
    // Kept within the pages there are.
    int currentPage() const { return m_currentPage; }
    void setCurrentPage(int page);
    // With one page there is nothing to choose from; such a control then draws nothing.
    bool hidesForSinglePage() const { return m_hidesForSinglePage; }
    void setHidesForSinglePage(bool hides);

    // Dots side by side with their spacing; no width for no pages.
    static Size sizeForNumberOfPages(int pages);

    Size sizeThatFits(Size size) const override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;

private:
    int m_numberOfPages {0};
    int m_currentPage {0};
    bool m_hidesForSinglePage {false};
};

} // namespace platform
