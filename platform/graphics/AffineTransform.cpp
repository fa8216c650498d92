/*
 * Implements the AffineTransform operations that need trigonometry or more than one line:
 * rotation, composition, inversion and the bounds of a transformed rectangle.
 */
#include "platform/graphics/AffineTransform.h"

#include <cmath>

namespace platform {

AffineTransform AffineTransform::makeRotation(double radians)
{
    double cosine = std::cos(radians);
    double sine = std::sin(radians);
    return {cosine, sine, -sine, cosine, 0, 0};
}

AffineTransform AffineTransform::concat(const AffineTransform& t) const
{
    // Row-vector product, so points pass through this transform first: with this a translation by
    // (5, 0) and t a scale by 2, tx becomes 5 * 2 = 10.
    return {
        a * t.a + b * t.c, a * t.b + b * t.d,          c * t.a + d * t.c,
        c * t.b + d * t.d, tx * t.a + ty * t.c + t.tx, tx * t.b + ty * t.d + t.ty,
    };
}

AffineTransform AffineTransform::inverted() const
{
    double det = determinant();
    // A zero, infinite or NaN determinant returns the transform unchanged instead of dividing by
    // it.
    if (det == 0 || !std::isfinite(det))
        return *this;
    return {
        d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det,
    };
}

Rect AffineTransform::apply(const Rect& r) const
{
    // A null rect passes through untransformed. Otherwise all four corners are mapped, since a
    // rotation can carry any of them to an extreme.
    if (r.isNull())
        return r;
    Point corners[] = {
        apply(Point {r.minX(), r.minY()}),
        apply(Point {r.maxX(), r.minY()}),
        apply(Point {r.minX(), r.maxY()}),
        apply(Point {r.maxX(), r.maxY()}),
    };
    double x0 = corners[0].x, x1 = corners[0].x, y0 = corners[0].y, y1 = corners[0].y;
    for (const Point& p : corners) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

} // namespace platform
