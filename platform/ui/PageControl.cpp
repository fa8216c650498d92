/*
 * Draws a row of dots, one per page, with the current page in a brighter colour. The setters clamp
 * their input and redraw only on a real change. sizeForNumberOfPages supplies the row width, which
 * is used both for sizing and for centring the row in drawRect.
 */
#include "platform/ui/PageControl.h"

#include "platform/graphics/GraphicsContext.h"

#include <algorithm>

namespace platform {

namespace {

constexpr Color currentDotColor = Color::colorWithWhite(1);
constexpr Color otherDotColor = Color::colorWithWhite(1, 0.35);

} // namespace

PageControl::PageControl(const Rect& frame)
    : View(frame)
{
    setOpaque(false);
    setBackgroundColor(std::nullopt);
}

void PageControl::setNumberOfPages(int pages)
{
    // A negative count becomes 0. The current page is clamped into range, so 3 pages with current
    // page 5 gives 2, and 0 pages gives 0.
    pages = std::max(pages, 0);
    if (m_numberOfPages == pages)
        return;
    m_numberOfPages = pages;
    m_currentPage = std::clamp(m_currentPage, 0, std::max(pages - 1, 0));
    setNeedsDisplay();
}

void PageControl::setCurrentPage(int page)
{
    page = std::clamp(page, 0, std::max(m_numberOfPages - 1, 0));
    if (m_currentPage == page)
        return;
    m_currentPage = page;
    setNeedsDisplay();
}

void PageControl::setHidesForSinglePage(bool hides)
{
    if (m_hidesForSinglePage == hides)
        return;
    m_hidesForSinglePage = hides;
    setNeedsDisplay();
}

Size PageControl::sizeForNumberOfPages(int pages)
{
    if (pages <= 0)
        return {0, preferredHeight};
    // For example, 3 pages give three diameters plus two spacings; the height is always
    // preferredHeight.
    return {pages * dotDiameter + (pages - 1) * dotSpacing, preferredHeight};
}

Size PageControl::sizeThatFits(Size) const
{
    return sizeForNumberOfPages(m_numberOfPages);
}

void PageControl::drawRect(GraphicsContext& context, const Rect&)
{
    // Nothing is drawn for zero pages or for a hidden single page, though sizeThatFits still
    // reports a size.
    if (m_numberOfPages <= 0 || (m_hidesForSinglePage && m_numberOfPages == 1))
        return;
    Rect area = bounds();
    double rowWidth = sizeForNumberOfPages(m_numberOfPages).width;
    // The row is centred; when it is wider than the bounds it starts left of the origin.
    double x = area.origin.x + (area.size.width - rowWidth) / 2;
    double y = area.origin.y + (area.size.height - dotDiameter) / 2;
    for (int page = 0; page < m_numberOfPages; ++page) {
        context.setFillColor(page == m_currentPage ? currentDotColor : otherDotColor);
        context.addEllipseInRect(Rect(x, y, dotDiameter, dotDiameter));
        // Each dot is filled separately so it takes its own colour.
        context.fillPath();
        x += dotDiameter + dotSpacing;
    }
}

} // namespace platform
