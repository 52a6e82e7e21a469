// The FFT filter's curve as the display edits it: points, their ends, and the three spline types.
#include "tools/transform/FilterCurve.h"

#include <gtest/gtest.h>

using namespace tonvera::transform;

TEST(FilterCurve, PointsKeepTheirEndsAndOrder)
{
    FilterCurve c;
    ASSERT_EQ(c.points().size(), 2);
    EXPECT_EQ(c.levelAt(1234), 0);
    EXPECT_EQ(c.addPoint({8000, -6}), 1);
    EXPECT_EQ(c.addPoint({2000, 30}), 1);            // kept inside the axes, in frequency order
    EXPECT_EQ(c.points()[1].db, 20);
    c.movePoint(0, {5000, -3});                       // an end moves only up and down
    EXPECT_EQ(c.points()[0].hz, 0);
    EXPECT_EQ(c.points()[0].db, -3);
    c.movePoint(1, {9000, 0});                        // a point stays between its neighbours
    EXPECT_EQ(c.points()[1].hz, 8000);
    EXPECT_FALSE(c.removePoint(0));
    EXPECT_FALSE(c.removePoint(3));
    EXPECT_TRUE(c.removePoint(1));
    EXPECT_EQ(c.points().size(), 3);
    const QVector<CurvePoint> s = c.sampled(512);
    ASSERT_EQ(s.size(), 512);
    EXPECT_EQ(s.front().hz, 0);
    EXPECT_EQ(s.back().hz, 22050);
}

TEST(FilterCurve, SplineTypesAndSteepness)
{
    FilterCurve c;
    c.setPoints({{0, 0}, {5000, -10}, {10000, -10}, {22050, 0}});
    // Every type passes through its points.
    for (SplineType type : {SplineType::None, SplineType::One, SplineType::Two}) {
        c.setSplineType(type);
        EXPECT_NEAR(c.levelAt(5000), -10, 1e-9);
        EXPECT_NEAR(c.levelAt(10000), -10, 1e-9);
    }
    c.setSplineType(SplineType::None);
    EXPECT_NEAR(c.levelAt(2500), -5, 1e-9);           // straight lines
    EXPECT_NEAR(c.levelAt(7500), -10, 1e-9);
    c.setSplineType(SplineType::One);
    EXPECT_LT(c.levelAt(7500), -10.5);                 // a cardinal spline swings past a flat stretch
    c.setSplineType(SplineType::Two);
    EXPECT_NEAR(c.levelAt(7500), -10, 1e-9);           // a monotone one does not
    EXPECT_LT(c.levelAt(2500), 0);
    EXPECT_GT(c.levelAt(2500), -10);
    // Steepness: 64 leaves no tangents (sharp corners), 2 the loosest curve.
    c.setSplineType(SplineType::One);
    c.setSteepness(64);
    EXPECT_NEAR(c.levelAt(7500), -10, 1e-9);
    c.setSteepness(2);
    const double loose = c.levelAt(7500);
    c.setSteepness(32);
    EXPECT_LT(loose, c.levelAt(7500));
    c.setSteepness(100);
    EXPECT_EQ(c.steepness(), 64);
}
