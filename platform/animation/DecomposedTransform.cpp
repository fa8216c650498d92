/*
 * Takes a 4x4 transform apart into scale, shear, a rotation quaternion, translation and
 * perspective, and puts it back together. decompose() divides the matrix by m44, then runs
 * Gram-Schmidt on the upper 3x3 rows: the row lengths give the scales, the overlaps give the
 * shears and the orthonormal rows give the rotation. recompose() reverses each of these steps.
 * interpolate() blends two sets of parts, and eulerAngles()/setEulerAngles() translate between the
 * quaternion and x, y, z angles without touching the other parts.
 */
#include "platform/animation/DecomposedTransform.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

using Vector = std::array<double, 3>;
using Rows = std::array<Vector, 3>;

// Below this a row is taken as collapsed.
constexpr double degenerateLength = 1e-12;

double dot(const Vector& a, const Vector& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vector cross(const Vector& a, const Vector& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

Vector combine(const Vector& a, const Vector& b, double bFactor)
{
    return {a[0] + b[0] * bFactor, a[1] + b[1] * bFactor, a[2] + b[2] * bFactor};
}

Vector scaled(const Vector& a, double factor)
{
    return {a[0] * factor, a[1] * factor, a[2] * factor};
}

double length(const Vector& a)
{
    return std::sqrt(dot(a, a));
}

// A unit vector orthogonal to the given unit vectors (one or two of them), preferring `hint`.
Vector orthogonalUnit(const Vector& hint, const Vector* a, const Vector* b)
{
    // Each candidate has its components along a and b removed. The first one left longer than 1e-6
    // is normalised and returned, so with one or two unit inputs a result is always found among
    // the axes.
    const Vector candidates[] = {hint, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (auto v : candidates) {
        if (a)
            v = combine(v, *a, -dot(v, *a));
        if (b)
            v = combine(v, *b, -dot(v, *b));
        double l = length(v);
        if (l > 1e-6)
            return scaled(v, 1 / l);
    }
    return hint;
}

std::array<double, 4> quaternionFromRows(const Rows& m)
{
    // The rows are the images of the unit axes (row vectors); the quaternion's matrix uses the
    // same layout as Transform3D::makeRotation.
    double trace = m[0][0] + m[1][1] + m[2][2];
    // The branches follow which of w, x, y or z is largest. Dividing by the largest term's s keeps
    // the division away from values near zero. A positive trace means w is largest.
    std::array<double, 4> q {};
    if (trace > 0) {
        double s = std::sqrt(trace + 1) * 2;
        q[3] = s / 4;
        q[0] = (m[1][2] - m[2][1]) / s;
        q[1] = (m[2][0] - m[0][2]) / s;
        q[2] = (m[0][1] - m[1][0]) / s;
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        double s = std::sqrt(1 + m[0][0] - m[1][1] - m[2][2]) * 2;
        q[3] = (m[1][2] - m[2][1]) / s;
        q[0] = s / 4;
        q[1] = (m[0][1] + m[1][0]) / s;
        q[2] = (m[2][0] + m[0][2]) / s;
    } else if (m[1][1] > m[2][2]) {
        double s = std::sqrt(1 + m[1][1] - m[0][0] - m[2][2]) * 2;
        q[3] = (m[2][0] - m[0][2]) / s;
        q[0] = (m[0][1] + m[1][0]) / s;
        q[1] = s / 4;
        q[2] = (m[1][2] + m[2][1]) / s;
    } else {
        double s = std::sqrt(1 + m[2][2] - m[0][0] - m[1][1]) * 2;
        q[3] = (m[0][1] - m[1][0]) / s;
        q[0] = (m[2][0] + m[0][2]) / s;
        q[1] = (m[1][2] + m[2][1]) / s;
        q[2] = s / 4;
    }
    // Normalising removes rounding from non-orthonormal input. A zero-length result is left as it
    // is.
    double l = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (l > 0) {
        for (auto& c : q)
            c /= l;
    }
    return q;
}

Rows rowsFromQuaternion(const std::array<double, 4>& q)
{
    // The inverse of quaternionFromRows: it gives the rows as the images of the unit axes.
    double x = q[0], y = q[1], z = q[2], w = q[3];
    return {{
        {1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)},
        {2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)},
        {2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)},
    }};
}

} // namespace

bool DecomposedTransform::decompose(const Transform3D& t, DecomposedTransform& out)
{
    // Nothing in `out` has been written yet when this check fails.
    if (t.m44 == 0 || !std::isfinite(t.m44))
        return false;
    // Dividing by m44 makes the rows and translation independent of the homogeneous scale. The
    // perspective values are kept raw, m44 included, so that recompose can multiply back.
    double n = 1 / t.m44;
    out.perspective = {t.m14, t.m24, t.m34, t.m44};
    out.translation = {t.m41 * n, t.m42 * n, t.m43 * n};
    Rows rows {
        {{t.m11 * n, t.m12 * n, t.m13 * n}, {t.m21 * n, t.m22 * n, t.m23 * n}, {t.m31 * n, t.m32 * n, t.m33 * n}}};
    // Any non-finite entry makes the decomposition fail.
    for (auto& row : rows) {
        for (double v : row) {
            if (!std::isfinite(v))
                return false;
        }
    }

    // Gram-Schmidt: scale and shear fall out, the orthonormal rows are the rotation. A collapsed
    // row (zero scale) gets any direction that completes the basis.
    Rows u {};
    out.scale[0] = length(rows[0]);
    // For example, a scale of (0, 1, 1) gives scale[0] = 0 and takes the x axis as the first
    // rotation row.
    u[0] = out.scale[0] > degenerateLength ? scaled(rows[0], 1 / out.scale[0])
                                           : orthogonalUnit({1, 0, 0}, nullptr, nullptr);
    if (out.scale[0] <= degenerateLength)
        out.scale[0] = 0;

    // The shear is row 1's component along the first unit row. For example, rows (1, 0, 0) and
    // (0.5, 1, 0) give shearXY 0.5, r1 (0, 1, 0), scale 1 and shear 0.5.
    double shearXY = dot(u[0], rows[1]);
    Vector r1 = combine(rows[1], u[0], -shearXY);
    out.scale[1] = length(r1);
    if (out.scale[1] > degenerateLength) {
        u[1] = scaled(r1, 1 / out.scale[1]);
        // The shear is stored relative to the row's scale, which is how recompose multiplies it
        // back.
        out.shear[0] = shearXY / out.scale[1];
    } else {
        out.scale[1] = 0;
        u[1] = orthogonalUnit({0, 1, 0}, &u[0], nullptr);
        out.shear[0] = 0;
    }

    double shearXZ = dot(u[0], rows[2]);
    double shearYZ = dot(u[1], rows[2]);
    Vector r2 = combine(combine(rows[2], u[0], -shearXZ), u[1], -shearYZ);
    out.scale[2] = length(r2);
    if (out.scale[2] > degenerateLength) {
        u[2] = scaled(r2, 1 / out.scale[2]);
        out.shear[1] = shearXZ / out.scale[2];
        out.shear[2] = shearYZ / out.scale[2];
    } else {
        out.scale[2] = 0;
        // The cross product makes the basis right-handed, so a collapsed z row never counts as a
        // mirror.
        u[2] = cross(u[0], u[1]);
        out.shear[1] = 0;
        out.shear[2] = 0;
    }

    // A mirror: flip x so that the rotation stays in the screen's plane for 2-D transforms.
    if (dot(u[0], cross(u[1], u[2])) < 0) {
        out.scale[0] = -out.scale[0];
        u[0] = scaled(u[0], -1);
        if (out.scale[1] != 0)
            out.shear[0] = -out.shear[0];
        if (out.scale[2] != 0)
            out.shear[1] = -out.shear[1];
    }
    out.quaternion = quaternionFromRows(u);
    return true;
}

Transform3D DecomposedTransform::recompose() const
{
    // Reverses decompose: the rotation rows are rebuilt, then shear and scale are applied.
    // Multiplying by w undoes the division by m44; for example, m44 = 2 halves the rows in
    // decompose and doubles them here.
    Rows u = rowsFromQuaternion(quaternion);
    Vector r0 = scaled(u[0], scale[0]);
    Vector r1 = scaled(combine(u[1], u[0], shear[0]), scale[1]);
    Vector r2 = scaled(combine(combine(u[2], u[0], shear[1]), u[1], shear[2]), scale[2]);
    double w = perspective[3];
    Transform3D t;
    t.m11 = r0[0] * w, t.m12 = r0[1] * w, t.m13 = r0[2] * w, t.m14 = perspective[0];
    t.m21 = r1[0] * w, t.m22 = r1[1] * w, t.m23 = r1[2] * w, t.m24 = perspective[1];
    t.m31 = r2[0] * w, t.m32 = r2[1] * w, t.m33 = r2[2] * w, t.m34 = perspective[2];
    t.m41 = translation[0] * w, t.m42 = translation[1] * w, t.m43 = translation[2] * w, t.m44 = w;
    return t;
}

DecomposedTransform DecomposedTransform::interpolate(const DecomposedTransform& from, const DecomposedTransform& to,
                                                     double t)
{
    auto mix = [t](double a, double b) { return a + (b - a) * t; };
    DecomposedTransform r;
    for (int i = 0; i < 3; ++i) {
        r.scale[i] = mix(from.scale[i], to.scale[i]);
        r.shear[i] = mix(from.shear[i], to.shear[i]);
        r.translation[i] = mix(from.translation[i], to.translation[i]);
    }
    for (int i = 0; i < 4; ++i)
        r.perspective[i] = mix(from.perspective[i], to.perspective[i]);

    auto q1 = from.quaternion;
    auto q2 = to.quaternion;
    double cosine = q1[0] * q2[0] + q1[1] * q2[1] + q1[2] * q2[2] + q1[3] * q2[3];
    // q and -q are the same rotation. Flipping q2 when the dot product is negative makes the blend
    // take the shorter arc.
    if (cosine < 0) {
        for (auto& c : q2)
            c = -c;
        cosine = -cosine;
    }
    double w1 = 1 - t;
    double w2 = t;
    // When the quaternions are nearly parallel, sin(angle) is close to zero, so plain linear
    // weights are used instead.
    if (cosine < 0.9999) {
        // The clamp keeps rounding above 1 from giving acos a NaN.
        double angle = std::acos(std::min(cosine, 1.0));
        double s = std::sin(angle);
        w1 = std::sin((1 - t) * angle) / s;
        w2 = std::sin(t * angle) / s;
    }
    // The result is renormalised so the quaternion stays unit-length after the linear-weight case.
    double l = 0;
    for (int i = 0; i < 4; ++i) {
        r.quaternion[i] = q1[i] * w1 + q2[i] * w2;
        l += r.quaternion[i] * r.quaternion[i];
    }
    l = std::sqrt(l);
    if (l > 0) {
        for (auto& c : r.quaternion)
            c /= l;
    }
    return r;
}

std::array<double, 3> DecomposedTransform::eulerAngles() const
{
    // Rows of Rx(a) Ry(b) Rz(g): row 0 is (cb cg, cb sg, -sb), row 1 ends in sa cb, row 2 in ca cb.
    Rows m = rowsFromQuaternion(quaternion);
    // The clamp keeps rounding just past ±1 inside asin's domain.
    double sinB = std::clamp(-m[0][2], -1.0, 1.0);
    double b = std::asin(sinB);
    // Away from gimbal lock, the x angle comes from the ends of rows 1 and 2 and the z angle from
    // row 0.
    if (std::abs(sinB) < 1 - 1e-12)
        return {std::atan2(m[1][2], m[2][2]), b, std::atan2(m[0][1], m[0][0])};
    // Gimbal lock: put the whole turn about x.
    return {std::atan2(-m[2][1], m[1][1]), b, 0};
}

void DecomposedTransform::setEulerAngles(const std::array<double, 3>& angles)
{
    // Composed as Rx then Ry then Rz, which matches the order eulerAngles() reads. Only the upper
    // 3x3 is used, so scale, shear and translation stay as they are.
    auto rotation = Transform3D::makeRotation(angles[0], 1, 0, 0)
                        .concat(Transform3D::makeRotation(angles[1], 0, 1, 0))
                        .concat(Transform3D::makeRotation(angles[2], 0, 0, 1));
    Rows rows {{{rotation.m11, rotation.m12, rotation.m13},
                {rotation.m21, rotation.m22, rotation.m23},
                {rotation.m31, rotation.m32, rotation.m33}}};
    quaternion = quaternionFromRows(rows);
}

} // namespace platform
