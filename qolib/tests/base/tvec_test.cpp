/*
 * Checks the vector types on small values with hand-worked answers, and checks the
 * four-dimensional cross product against a determinant computed separately. Det4 copies its rows
 * to double and expands them through Det3, so the reference does not share the float arithmetic of
 * Cross. The ray tests use one flat triangle at a time and check both the outputs of a hit and the
 * outputs left after a miss. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/base/tvec.h"

namespace {

// det of the 4 x 4 matrix with the given rows, by cofactor expansion in double.
double Det3(double a, double b, double c, double d, double e, double f, double g, double h, double i) {
  return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}
double Det4(const TVec4 r[4]) {
  double m[4][4];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] = r[i][j];
  double det = 0;
  for (int col = 0; col < 4; ++col) {
    double minor[9];
    int k = 0;
    // Row 0 and column col are left out, so k ends at exactly 9 and minor holds a 3 x 3 matrix in
    // row order.
    for (int i = 1; i < 4; ++i)
      for (int j = 0; j < 4; ++j)
        if (j != col) minor[k++] = m[i][j];
    double cofactor =
        Det3(minor[0], minor[1], minor[2], minor[3], minor[4], minor[5], minor[6], minor[7], minor[8]);
    // The signs run +, -, +, - along row 0; a wrong sign would show up for the probes along y and
    // w.
    det += (col % 2 ? -1 : 1) * m[0][col] * cofactor;
  }
  return det;
}

TEST(TVec, NormalizeLeavesZeroVectorAndScalesOthersToUnitLength) {
  TVec2 zero;
  // A zero vector has no direction, and dividing by its length would give NaN.
  zero.Normalize();
  EXPECT_EQ(zero, TVec2(0, 0));
  TVec2 v(3, 4);
  EXPECT_FLOAT_EQ(v.Length(), 5.0f);
  v.Normalize();
  EXPECT_FLOAT_EQ(v.x, 0.6f);
  EXPECT_FLOAT_EQ(v.y, 0.8f);
  TVec3 w(0, 0, -2);
  EXPECT_EQ(w.Normalize(), TVec3(0, 0, -1));
  TVec4 q(1, 1, 1, 1);
  q.Normalize();
  EXPECT_FLOAT_EQ(q.w, 0.5f);
  TVec3 zero3;
  EXPECT_EQ(zero3.Normalize(), TVec3());
}

TEST(TVec, ArithmeticIsComponentwise) {
  TVec3 a(1, 2, 3), b(4, 5, 6);
  EXPECT_EQ(a + b, TVec3(5, 7, 9));
  EXPECT_EQ(b - a, TVec3(3, 3, 3));
  EXPECT_EQ(-a, TVec3(-1, -2, -3));
  EXPECT_EQ(2.0f * a, TVec3(2, 4, 6));
  EXPECT_EQ(a * 2.0f, TVec3(2, 4, 6));
  EXPECT_EQ(b / 2.0f, TVec3(2, 2.5f, 3));
  EXPECT_FLOAT_EQ(Dot(a, b), 32.0f);
  TVec4 c(1, 2, 3, 4);
  c += TVec4(1, 1, 1, 1);
  // Traced on the ends: (1 + 1) * 2 = 4 and (4 + 1) * 2 = 10.
  c *= 2;
  EXPECT_EQ(c, TVec4(4, 6, 8, 10));
  c[3] = 0;
  EXPECT_EQ(c, TVec4(TVec3(4, 6, 8), 0));
  const f32 raw[2] = {7, 8};
  EXPECT_EQ(TVec2(raw), TVec2(7, 8));
  EXPECT_EQ(TVec3(TVec2(1, 2), 3), TVec3(1, 2, 3));
  TVec2 d(1, 1);
  // Division by zero is not caught: 1 / 0 becomes infinity.
  d /= 0.0f;
  EXPECT_TRUE(std::isinf(d.x));
}

TEST(TVec, NanComponentIsUnequal) {
  TVec2 v(std::numeric_limits<f32>::quiet_NaN(), 0);
  EXPECT_FALSE(v == v);
  EXPECT_TRUE(v != v);
}

TEST(TVec, NearlyEqualIsStrictAtTheTolerance) {
  EXPECT_TRUE(QoNearlyEqual(0.0f, 0.00005f));
  EXPECT_FALSE(QoNearlyEqual(0.0f, 0.0001f));
  EXPECT_FALSE(QoNearlyEqual(0.0f, -0.0001f));
  EXPECT_TRUE(QoNearlyEqual(-1.0f, -1.00005f));
}

TEST(TVec, CrossOfThreeVectorsGivesTheBasisOrientation) {
  EXPECT_EQ(Cross(TVec3(1, 0, 0), TVec3(0, 1, 0)), TVec3(0, 0, 1));
  EXPECT_EQ(Cross(TVec3(0, 1, 0), TVec3(1, 0, 0)), TVec3(0, 0, -1));
}

TEST(TVec, FourDimensionalCrossDottedWithAVectorIsTheDeterminant) {
  const TVec4 a(1, 2, -1, 3), b(0.5f, -2, 4, 1), c(-3, 1, 2, 2);
  const TVec4 d = Cross(a, b, c);
  // The unit vectors pick out each component of d, the fifth probe mixes them, and a, b and c
  // repeat a row, so their determinant is 0: d is perpendicular to its inputs.
  const TVec4 probes[] = {TVec4(1, 0, 0, 0),
                          TVec4(0, 1, 0, 0),
                          TVec4(0, 0, 1, 0),
                          TVec4(0, 0, 0, 1),
                          TVec4(2, -1, 0.5f, 3),
                          a,
                          b,
                          c};
  for (const TVec4& v : probes) {
    // v has to be the first row, as swapping two rows flips the sign. For v = (1, 0, 0, 0) the
    // determinant is 12 - 5 - 24 = -17, which is d.x.
    const TVec4 rows[4] = {v, a, b, c};
    EXPECT_NEAR(Dot(d, v), Det4(rows), 1e-4)
        << "v = (" << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ")";
  }
}

TEST(TVec, RayHitsTriangleFromEitherSide) {
  const TVec3 p0(0, 0, 5), p1(4, 0, 5), p2(0, 4, 5);
  for (f32 side : {-1.0f, 1.0f}) {
    f32 t = -1;
    TVec3 hit;
    // Side -1 starts at z = 15 and side 1 at z = -5, both 10 away from the plane z = 5 and heading
    // for it.
    const TVec3 origin(1, 1, 5 - 10 * side);
    ASSERT_TRUE(IntersectTriangle(origin, TVec3(0, 0, side), p0, p1, p2, &t, &hit)) << "side " << side;
    EXPECT_NEAR(t, 10.0f, 1e-4f) << "side " << side;
    EXPECT_NEAR(hit.x, 1.0f, 1e-5f);
    EXPECT_NEAR(hit.y, 1.0f, 1e-5f);
    EXPECT_NEAR(hit.z, 5.0f, 1e-5f);
  }
}

TEST(TVec, MissedOrParallelRayLeavesOutputsUntouched) {
  const TVec3 p0(0, 0, 0), p1(4, 0, 0), p2(0, 4, 0);
  struct Case {
    const char* what;
    TVec3 origin, dir;
  } cases[] = {
      {"outside the triangle", TVec3(3, 3, -1), TVec3(0, 0, 1)},
      {"behind the first edge", TVec3(-1, 1, -1), TVec3(0, 0, 1)},
      {"in the triangle's plane", TVec3(-1, 1, 0), TVec3(1, 0, 0)},
      {"parallel above the plane", TVec3(1, 1, 1), TVec3(1, 1, 0)},
  };
  for (const Case& c : cases) {
    // Values no hit would give here, so a write made before the ray is rejected is noticed.
    f32 t = 123;
    TVec3 hit(7, 8, 9);
    EXPECT_FALSE(IntersectTriangle(c.origin, c.dir, p0, p1, p2, &t, &hit)) << c.what;
    EXPECT_EQ(t, 123) << c.what;
    EXPECT_EQ(hit, TVec3(7, 8, 9)) << c.what;
  }
}

}  // namespace
