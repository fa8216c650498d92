/*
 * Implements Rect's operations under the platform rules. Each one first handles null rectangles,
 * then works from minX/maxX/minY/maxY so that a negative size reads as extending towards smaller
 * coordinates. Most results come back standardized.
 */
#include "platform/graphics/Geometry.h"

namespace platform {

Rect Rect::standardized() const
{
    if (isNull())
        return *this;
    return Rect(minX(), minY(), width(), height());
}

Rect Rect::integral() const
{
    if (isNull())
        return *this;
    double x0 = std::floor(minX());
    double y0 = std::floor(minY());
    double x1 = std::ceil(maxX());
    double y1 = std::ceil(maxY());
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

bool Rect::contains(Point p) const
{
    if (isEmpty())
        return false;
    // Half-open test: for Rect(0,0,10,10) the point (0,5) is inside while (10,5) is outside.
    return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
}

bool Rect::contains(const Rect& other) const
{
    // Unlike the point test, an empty but non-null rectangle can contain or be contained here.
    if (isNull() || other.isNull())
        return false;
    return other.minX() >= minX() && other.maxX() <= maxX() && other.minY() >= minY() && other.maxY() <= maxY();
}

bool Rect::intersects(const Rect& other) const
{
    // Rectangles that only touch give a zero-size intersection, which is empty, so they do not
    // intersect.
    return !intersection(other).isEmpty();
}

Rect Rect::intersection(const Rect& other) const
{
    if (isNull() || other.isNull())
        return null();
    double x0 = std::max(minX(), other.minX());
    double y0 = std::max(minY(), other.minY());
    double x1 = std::min(maxX(), other.maxX());
    double y1 = std::min(maxY(), other.maxY());
    // Only strictly disjoint ranges give null. Equal edges leave a zero-width or zero-height
    // rectangle.
    if (x1 < x0 || y1 < y0)
        return null();
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

Rect Rect::unionWith(const Rect& other) const
{
    if (isNull())
        return other.standardized();
    if (other.isNull())
        return standardized();
    double x0 = std::min(minX(), other.minX());
    double y0 = std::min(minY(), other.minY());
    double x1 = std::max(maxX(), other.maxX());
    double y1 = std::max(maxY(), other.maxY());
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

Rect Rect::insetBy(double dx, double dy) const
{
    if (isNull())
        return *this;
    // Standardizing first makes dx act on the left and right edges whatever the sign of the stored
    // width. For example, Rect(0,0,10,4).insetBy(3,3) leaves height -2, so the result is null.
    Rect r = standardized();
    r.origin.x += dx;
    r.origin.y += dy;
    r.size.width -= 2 * dx;
    r.size.height -= 2 * dy;
    if (r.size.width < 0 || r.size.height < 0)
        return null();
    return r;
}

Rect Rect::inset(const EdgeInsets& insets) const
{
    if (isNull())
        return *this;
    Rect r = standardized();
    r.origin.x += insets.left;
    r.origin.y += insets.top;
    r.size.width -= insets.left + insets.right;
    r.size.height -= insets.top + insets.bottom;
    if (r.size.width < 0 || r.size.height < 0)
        return null();
    return r;
}

Rect Rect::offsetBy(double dx, double dy) const
{
    if (isNull())
        return *this;
    // Keeps the stored size with its sign, so unlike the other operations the result is not
    // standardized.
    return Rect(origin.x + dx, origin.y + dy, size.width, size.height);
}

bool Rect::operator==(const Rect& other) const
{
    // Null rectangles are equal to each other whatever their size, and never equal to a non-null
    // one.
    if (isNull() || other.isNull())
        return isNull() && other.isNull();
    return origin == other.origin && size == other.size;
}

} // namespace platform
