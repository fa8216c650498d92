/*
 * Tests for the platform geometry types, covering how Rect handles containment, edges,
 * intersections, unions, insets and offsets, including rects with negative or no size and the null
 * rect. They also cover AffineTransform composition order, inversion and mapping of rects, and
 * check that Transform3D agrees with the affine transforms it extends and inverts with or without
 * perspective. The helpers compare points and matrices within 1e-9.
 */
#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Transform3D.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace platform;

namespace {

constexpr double pi = std::numbers::pi;

void expectNear(Point actual, Point expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
}

void expectNear(const Transform3D& a, const Transform3D& b)
{
    // The sixteen matrix elements are read as one run of doubles starting at m11.
    const double* x = &a.m11;
    const double* y = &b.m11;
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(x[i], y[i], 1e-9) << "element " << i;
}

} // namespace

TEST(Rect, ContainsPointWithLeftAndTopEdgesInsideOnly)
{
    struct Case {
        Rect rect;
        Point point;
        bool inside;
    };
    const Case cases[] = {
        {{0, 0, 320, 70}, {0, 0}, true},
        {{0, 0, 320, 70}, {319.999, 69.999}, true},
        {{0, 0, 320, 70}, {320, 10}, false},
        {{0, 0, 320, 70}, {10, 70}, false},
        {{0, 0, 320, 70}, {-0.001, 10}, false},
        {{10, 20, -10, -20}, {0, 0}, true}, // negative size spans towards smaller coordinates
        {{10, 20, -10, -20}, {10, 5}, false},
        {{5, 5, 0, 10}, {5, 6}, false}, // no area, nothing inside
        {Rect::null(), {0, 0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.rect.contains(c.point), c.inside)
            << c.rect.origin.x << "," << c.rect.origin.y << " " << c.point.x << "," << c.point.y;
}

TEST(Rect, EdgesAndCentres)
{
    // A width of -4 from x 10 spans 6 to 10, so midX is 8; y spans 20 to 26.
    Rect r(10, 20, -4, 6);
    EXPECT_EQ(r.minX(), 6);
    EXPECT_EQ(r.maxX(), 10);
    EXPECT_EQ(r.midX(), 8);
    EXPECT_EQ(r.minY(), 20);
    EXPECT_EQ(r.midY(), 23);
    EXPECT_EQ(r.maxY(), 26);
    EXPECT_EQ(r.standardized(), Rect(6, 20, 4, 6));
    // integral widens outward: 0.5 goes down to 0 and 1.2 to 1, while the max edges 2.5 and 3.2 go
    // up to 3 and 4, giving 3 x 3.
    EXPECT_EQ(Rect(0.5, 1.2, 2, 2).integral(), Rect(0, 1, 3, 3));
}

TEST(Rect, IntersectionUnionInsetAndOffset)
{
    struct Case {
        Rect a;
        Rect b;
        Rect intersection;
        Rect unionRect;
        bool intersects;
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}, {0, 0, 15, 15}, true},
        {{0, 0, 10, 10}, {2, 2, 3, 3}, {2, 2, 3, 3}, {0, 0, 10, 10}, true},
        {{0, 0, 10, 10}, {10, 0, 5, 5}, {10, 0, 0, 5}, {0, 0, 15, 10}, false}, // shared edge only
        {{0, 0, 10, 10}, {20, 20, 5, 5}, Rect::null(), {0, 0, 25, 25}, false},
        {{0, 0, 10, 10}, Rect::null(), Rect::null(), {0, 0, 10, 10}, false},
        {{10, 10, -10, -10}, {5, 5, 10, 10}, {5, 5, 5, 5}, {0, 0, 15, 15}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.intersection(c.b), c.intersection);
        EXPECT_EQ(c.b.intersection(c.a), c.intersection);
        EXPECT_EQ(c.a.unionWith(c.b), c.unionRect);
        EXPECT_EQ(c.a.intersects(c.b), c.intersects);
    }

    EXPECT_EQ(Rect(0, 0, 100, 60).insetBy(0.5, 0.5), Rect(0.5, 0.5, 99, 59));
    EXPECT_EQ(Rect(0, 0, 10, 10).insetBy(-2, 0), Rect(-2, 0, 14, 10));
    // Insetting by 6 on each side of a 10 wide rect leaves -2, which yields the null rect.
    EXPECT_TRUE(Rect(0, 0, 10, 10).insetBy(6, 0).isNull());
    // The insets are applied in the order top, left, bottom, right: x + 2 with width 10 - 2 - 4 =
    // 4, and y + 1 with height 10 - 1 - 3 = 6.
    EXPECT_EQ(Rect(0, 0, 10, 10).inset({1, 2, 3, 4}), Rect(2, 1, 4, 6));
    EXPECT_EQ(Rect(1, 2, 3, 4).offsetBy(10, -2), Rect(11, 0, 3, 4));
    EXPECT_TRUE(Rect::null().offsetBy(1, 1).isNull());
    EXPECT_TRUE(Rect::null().isEmpty());
    EXPECT_TRUE(Rect(0, 0, 0, 5).isEmpty());
    EXPECT_FALSE(Rect(0, 0, 0, 5).isNull());
}

TEST(AffineTransform, ComposesInThePlatformOrderAndInverts)
{
    // Translate, then scale: the translation is scaled too.
    AffineTransform t = AffineTransform::makeTranslation(10, 0).concat(AffineTransform::makeScale(2, 3));
    // (1, 1) is translated to (11, 1), then scaled to (22, 3).
    expectNear(t.apply(Point {1, 1}), {22, 3});
    // The "modify" helpers put the new step first.
    AffineTransform u = AffineTransform::makeScale(2, 3).translatedBy(10, 0);
    expectNear(u.apply(Point {1, 1}), {22, 3});

    // With y pointing down a positive angle turns clockwise on screen: right goes to down.
    expectNear(AffineTransform::makeRotation(pi / 2).apply(Point {1, 0}), {0, 1});

    AffineTransform complex = AffineTransform::makeRotation(0.7).scaledBy(2, 0.5).translatedBy(3, -4);
    AffineTransform inverse = complex.inverted();
    expectNear(inverse.apply(complex.apply(Point {12.5, -3})), {12.5, -3});
    AffineTransform roundTrip = complex.concat(inverse);
    EXPECT_NEAR(roundTrip.a, 1, 1e-12);
    EXPECT_NEAR(roundTrip.b, 0, 1e-12);
    EXPECT_NEAR(roundTrip.tx, 0, 1e-12);

    AffineTransform singular = AffineTransform::makeScale(0, 1);
    // A singular transform comes back unchanged from inverted().
    EXPECT_EQ(singular.inverted(), singular);

    EXPECT_EQ(AffineTransform::makeScale(2, 2).apply(Rect(1, 1, 2, 2)), Rect(2, 2, 4, 4));
    // A quarter turn maps the 10 x 20 rect onto x from -20 to 0, swapping width and height.
    Rect rotated = AffineTransform::makeRotation(pi / 2).apply(Rect(0, 0, 10, 20));
    EXPECT_NEAR(rotated.minX(), -20, 1e-9);
    EXPECT_NEAR(rotated.width(), 20, 1e-9);
    EXPECT_NEAR(rotated.height(), 10, 1e-9);
}

TEST(Transform3D, MatchesTheAffineTransformsItExtends)
{
    AffineTransform affine = AffineTransform::makeRotation(0.3).scaledBy(1.5, 2).translatedBy(4, 5);
    Transform3D t = Transform3D::makeAffine(affine);
    EXPECT_TRUE(t.isAffine());
    EXPECT_EQ(t.affine(), affine);
    expectNear(t.apply(Point {3, -2}), affine.apply(Point {3, -2}));

    expectNear(Transform3D::makeRotation(0.3, 0, 0, 1), Transform3D::makeAffine(AffineTransform::makeRotation(0.3)));
    // scaledBy then translatedBy equals the translation concatenated with the scale, since each
    // helper puts its new step first.
    expectNear(Transform3D::identity().scaledBy(1.4, 1.4, 1).translatedBy(1, 2, 0),
               Transform3D::makeTranslation(1, 2, 0).concat(Transform3D::makeScale(1.4, 1.4, 1)));

    EXPECT_FALSE(Transform3D::makeRotation(pi / 4, 0, 1, 0).isAffine());
    // A zero axis gives the identity whatever the angle.
    EXPECT_TRUE(Transform3D::makeRotation(1, 0, 0, 0).isIdentity());
}

TEST(Transform3D, InvertsOrReportsSingular)
{
    Transform3D t = Transform3D::makeRotation(0.8, 1, 2, 3).scaledBy(2, 3, 4).translatedBy(5, 6, 7);
    // Setting m34 adds perspective, so this inverse is a full 4 x 4 one.
    t.m34 = -1.0 / 500; // perspective
    auto inverse = t.inverse();
    ASSERT_TRUE(inverse.has_value());
    expectNear(t.concat(*inverse), Transform3D::identity());
    expectNear(inverse->concat(t), Transform3D::identity());

    Transform3D flat = Transform3D::makeScale(0.001, 0.001, 0);
    EXPECT_FALSE(flat.inverse().has_value());
    // Like the affine case, inverted() returns a singular matrix unchanged, while inverse()
    // reports no value.
    EXPECT_EQ(flat.inverted(), flat);
}
