/*
 * Stream operators for Point, Rect and Color, so gtest failure messages and test output show their
 * fields. They sit in namespace platform so argument-dependent lookup finds them, and a Rect
 * prints its origin and then its size.
 */
#pragma once

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

#include <ostream>

// Readable values in test failure messages.
namespace platform {

inline std::ostream& operator<<(std::ostream& out, const Point& p)
{
    return out << "(" << p.x << ", " << p.y << ")";
}

inline std::ostream& operator<<(std::ostream& out, const Rect& r)
{
    return out << "(" << r.origin.x << ", " << r.origin.y << ", " << r.size.width << ", " << r.size.height << ")";
}

inline std::ostream& operator<<(std::ostream& out, const Color& c)
{
    return out << "rgba(" << c.red << ", " << c.green << ", " << c.blue << ", " << c.alpha << ")";
}

} // namespace platform
