/*
 * Builds and combines 4 x 4 transforms in row-vector form, with translation in the fourth row (m41
 * to m43), and maps 2D points through them with a perspective divide. Matrices are flattened row
 * by row, so element (row, col) sits at row * 4 + col. concat multiplies this matrix by the
 * argument, so a point is moved by this transform first and then by the argument.
 */
#include "platform/graphics/Transform3D.h"

#include <array>
#include <cmath>

namespace platform {

namespace {

using Matrix = std::array<double, 16>;

Matrix toArray(const Transform3D& t)
{
    return {t.m11, t.m12, t.m13, t.m14, t.m21, t.m22, t.m23, t.m24,
            t.m31, t.m32, t.m33, t.m34, t.m41, t.m42, t.m43, t.m44};
}

Transform3D fromArray(const Matrix& m)
{
    return {m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11], m[12], m[13], m[14], m[15]};
}

} // namespace

Transform3D Transform3D::makeTranslation(double tx, double ty, double tz)
{
    Transform3D t;
    t.m41 = tx;
    t.m42 = ty;
    t.m43 = tz;
    return t;
}

Transform3D Transform3D::makeScale(double sx, double sy, double sz)
{
    Transform3D t;
    t.m11 = sx;
    t.m22 = sy;
    t.m33 = sz;
    return t;
}

// The axis is normalized first; a zero or non-finite axis gives identity. For example 90 degrees
// about z gives m11 = 0, m12 = 1, m21 = -1, so apply maps (1, 0) to (0, 1).
Transform3D Transform3D::makeRotation(double radians, double x, double y, double z)
{
    double length = std::sqrt(x * x + y * y + z * z);
    if (length == 0 || !std::isfinite(length))
        return identity();
    x /= length;
    y /= length;
    z /= length;
    double c = std::cos(radians);
    double s = std::sin(radians);
    double t = 1 - c;
    Transform3D r;
    r.m11 = t * x * x + c;
    r.m12 = t * x * y + s * z;
    r.m13 = t * x * z - s * y;
    r.m21 = t * x * y - s * z;
    r.m22 = t * y * y + c;
    r.m23 = t * y * z + s * x;
    r.m31 = t * x * z + s * y;
    r.m32 = t * y * z - s * x;
    r.m33 = t * z * z + c;
    return r;
}

Transform3D Transform3D::makeAffine(const AffineTransform& a)
{
    Transform3D t;
    t.m11 = a.a;
    t.m12 = a.b;
    t.m21 = a.c;
    t.m22 = a.d;
    t.m41 = a.tx;
    t.m42 = a.ty;
    return t;
}

// Checks, with no tolerance, exactly the entries that makeAffine leaves untouched.
bool Transform3D::isAffine() const
{
    return m13 == 0 && m14 == 0 && m23 == 0 && m24 == 0 && m31 == 0 && m32 == 0 && m33 == 1 && m34 == 0 && m43 == 0
        && m44 == 1;
}

Transform3D Transform3D::concat(const Transform3D& then) const
{
    Matrix a = toArray(*this);
    Matrix b = toArray(then);
    Matrix r {};
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a[row * 4 + k] * b[k * 4 + col];
            r[row * 4 + col] = sum;
        }
    }
    return fromArray(r);
}

std::optional<Transform3D> Transform3D::inverse() const
{
    // Gauss-Jordan elimination with partial pivoting.
    Matrix m = toArray(*this);
    Matrix inv = toArray(identity());
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int row = col + 1; row < 4; ++row) {
            if (std::abs(m[row * 4 + col]) > std::abs(m[pivot * 4 + col]))
                pivot = row;
        }
        double p = m[pivot * 4 + col];
        // Each column needs a non-zero, finite pivot after the largest one is chosen; otherwise
        // the matrix has no inverse and nullopt is returned.
        if (p == 0 || !std::isfinite(p))
            return std::nullopt;
        if (pivot != col) {
            for (int k = 0; k < 4; ++k) {
                std::swap(m[col * 4 + k], m[pivot * 4 + k]);
                std::swap(inv[col * 4 + k], inv[pivot * 4 + k]);
            }
        }
        // The pivot row is scaled to 1 and the column is then cleared from every other row, each
        // step applied to inv as well, which ends as the inverse.
        for (int k = 0; k < 4; ++k) {
            m[col * 4 + k] /= p;
            inv[col * 4 + k] /= p;
        }
        for (int row = 0; row < 4; ++row) {
            if (row == col)
                continue;
            double factor = m[row * 4 + col];
            if (factor == 0)
                continue;
            for (int k = 0; k < 4; ++k) {
                m[row * 4 + k] -= factor * m[col * 4 + k];
                inv[row * 4 + k] -= factor * inv[col * 4 + k];
            }
        }
    }
    return fromArray(inv);
}

Point Transform3D::apply(Point p) const
{
    double x = p.x * m11 + p.y * m21 + m41;
    double y = p.x * m12 + p.y * m22 + m42;
    // The point is taken with z = 0 and w = 1, so the third row is ignored; the divide is skipped
    // when w is 0 or already 1.
    double w = p.x * m14 + p.y * m24 + m44;
    if (w != 0 && w != 1) {
        x /= w;
        y /= w;
    }
    return {x, y};
}

} // namespace platform
