/*
 * Checks the 3x3 and 4x4 matrices under a row-vector convention: a point multiplies from the left,
 * the translation sits in the last row, and a * b applies a first. Expected values are worked out
 * by hand or reached by a second route, such as a transposed matrix or a chain of single
 * rotations. Matrix equality tolerates small differences, so rounded matrices are compared with
 * ==, while transformed vectors go through Near.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/base/tmat3.h"
#include "core/base/tmat4.h"

namespace {

constexpr f32 kPi = std::numbers::pi_v<f32>;

::testing::AssertionResult Near(const TVec2& a, const TVec2& b) {
  // Returning an AssertionResult lets EXPECT_TRUE print both vectors on a mismatch, where a plain
  // bool would only say false.
  if (QoNearlyEqual(a.x, b.x) && QoNearlyEqual(a.y, b.y)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ") vs (" << b.x << ", " << b.y << ")";
}
::testing::AssertionResult Near(const TVec3& a, const TVec3& b) {
  if (QoNearlyEqual(a.x, b.x) && QoNearlyEqual(a.y, b.y) && QoNearlyEqual(a.z, b.z))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y << ", " << b.z << ")";
}

TEST(TMat3, ConstructorsFillRowMajor) {
  TMat3 m(1, 2, 3, 4, 5, 6, 7, 8, 9);
  EXPECT_EQ(m[0], TVec3(1, 2, 3));
  EXPECT_EQ(m[2], TVec3(7, 8, 9));
  EXPECT_TRUE(m == TMat3(TVec3(1, 2, 3), TVec3(4, 5, 6), TVec3(7, 8, 9)));
  EXPECT_EQ(TMat3()[1], TVec3(0, 1, 0));
  m.SetIdentity();
  EXPECT_TRUE(m == TMat3());
}

TEST(TMat3, RotationTurnsXIntoYForRowVectorPoints) {
  // A positive angle takes +x to +y. The cosine of a float pi / 2 is not exactly 0, hence the
  // tolerant comparison.
  EXPECT_TRUE(Near(TVec2(1, 0) * TMat3::Rotation(kPi / 2), TVec2(0, 1)));
  EXPECT_TRUE(Near(TVec2(0, 1) * TMat3::Rotation(kPi / 2), TVec2(-1, 0)));
}

TEST(TMat3, RotateAndScaleKeepTheTranslation) {
  TMat3 m(1, 0, 0, 0, 1, 0, 5, 7, 1);
  m.Rotate(0.7f);
  // Rotate works on the linear part only. A full product m * Rotation(0.7f) would also have turned
  // the translation (5, 7).
  EXPECT_EQ(m[2], TVec3(5, 7, 1));
  TMat3 s(1, 0, 0, 0, 1, 0, 10, 10, 1);
  s.Scale(2, 3);
  EXPECT_TRUE(s == TMat3(2, 0, 0, 0, 3, 0, 10, 10, 1));
  // Scales accumulate on the diagonal, 2 * 0.5 = 1 and 3 * 0.5 = 1.5, while the translation stays
  // at (10, 10).
  s.Scale(0.5f);
  EXPECT_TRUE(s == TMat3(1, 0, 0, 0, 1.5f, 0, 10, 10, 1));
}

TEST(TMat3, MulLinearMultipliesTheTwoByTwoPartsAndKeepsRowTwo) {
  TMat3 a(1, 2, 9, 3, 4, 9, 5, 6, 7);
  TMat3 b(2, 0, 8, 1, 3, 8, 8, 8, 8);
  TMat3 r = TMat3::MulLinear(a, b);
  // Row 0 is (1*2 + 2*1, 1*0 + 2*3) = (4, 6) and row 1 is (3*2 + 4*1, 4*3) = (10, 12). The 9s and
  // 8s must not leak in: the third column becomes 0 in both rows, and row 2 comes from a.
  EXPECT_TRUE(r == TMat3(4, 6, 0, 10, 12, 0, 5, 6, 7));
}

TEST(TMat3, PointTransformsAgreeWithTheMatrixProduct) {
  TMat3 a = TMat3::Rotation(0.3f);
  a[2] = TVec3(4, -2, 1);
  TMat3 b(2, 0, 0, 0, 0.5f, 0, -1, 3, 1);
  const TVec2 p(1.5f, -2.5f);
  // The translation of a is itself transformed by b: (4*2 - 1, -2*0.5 + 3) = (7, 2).
  EXPECT_TRUE(Near((p * a) * b, p * (a * b)));
  // Column forms read the same storage transposed.
  TMat3 t(a[0].x, a[1].x, a[2].x, a[0].y, a[1].y, a[2].y, a[0].z, a[1].z, a[2].z);
  // Swapping rows and columns moves the translation into the last column, where the
  // matrix-on-the-left form expects it.
  EXPECT_TRUE(Near(t * p, p * a));
  EXPECT_TRUE(Near(t * TVec3(1, 2, 3), TVec3(1, 2, 3) * a));
  // Directions ignore the translation.
  EXPECT_TRUE(Near(TransformDirection(p, a), p * a - TVec2(4, -2)));
  EXPECT_TRUE(Near(TransformDirection(t, p), t * p - TVec2(4, -2)));
  TMat3 c = a;
  c *= b;
  // Compound multiplication appends b on the right; b * a would be a different transform.
  EXPECT_TRUE(c == a * b);
}

TEST(TMat3, ElementwiseOperators) {
  TMat3 m = TMat3() * 2.0f;
  EXPECT_TRUE(m == TMat3(2, 0, 0, 0, 2, 0, 0, 0, 2));
  m += TMat3();
  m -= TMat3() * 2.0f;
  EXPECT_TRUE(m / 1.0f == TMat3());
}

TEST(TMatrix, EqualityToleratesDifferencesBelowTheThreshold) {
  struct Case {
    f32 delta;
    bool equal;
  } cases[] = {{0.0f, true}, {0.00005f, true}, {-0.00005f, true}, {0.0001f, false}, {0.0002f, false}};
  for (const Case& c : cases) {
    TMat4 a, b;
    // The altered elements are 0 in the identity, so adding the delta brings no rounding. The
    // 0.0001 case then sits right on the threshold and shows that a difference must be strictly
    // below it to count as equal.
    b[2].w += c.delta;
    EXPECT_EQ(a == b, c.equal) << "delta " << c.delta;
    EXPECT_EQ(a != b, !c.equal) << "delta " << c.delta;
    TMat3 d, e;
    e[1].z += c.delta;
    EXPECT_EQ(d == e, c.equal) << "delta " << c.delta;
  }
}

// Its last column is (0, 0, 0, 1), so it is an affine transform with translation (3, -2, 1) and a
// determinant of 28.5, well away from singular.
TMat4 SampleMatrix() { return TMat4(2, 1, 0, 0, -1, 3, 1, 0, 0.5f, 0, 4, 0, 3, -2, 1, 1); }

TEST(TMat4, InverseTimesMatrixIsTheIdentity) {
  TMat4 m = SampleMatrix();
  EXPECT_TRUE(m * m.Inverse() == TMat4());
  EXPECT_TRUE(m.Inverse() * m == TMat4());
  EXPECT_TRUE(TMat4().Inverse() == TMat4());
}

TEST(TMat4, SingularMatrixInvertsToTheIdentity) {
  TMat4 zeroRow = SampleMatrix();
  zeroRow[1] = TVec4();
  // A zero determinant yields the identity instead of a division by zero. The identity also
  // inverts to itself, so a caller who must tell the two apart has to look at Determinant.
  EXPECT_TRUE(zeroRow.Inverse() == TMat4());
  TMat4 repeated = SampleMatrix();
  repeated[3] = repeated[0];
  EXPECT_FLOAT_EQ(repeated.Determinant(), 0.0f);
  EXPECT_TRUE(repeated.Inverse() == TMat4());
}

TEST(TMat4, AdjointRowsDotMatrixRowsGiveTheDeterminant) {
  TMat4 m = SampleMatrix();
  TMat4 adj = m.Adjoint();
  f32 det = m.Determinant();
  // The last column reduces the determinant to the upper 3x3 part, expanded along row 0: 2 * 12 +
  // 4.5 = 28.5.
  EXPECT_NEAR(det, 2 * (3 * 4 - 1 * 0) - 1 * (-1 * 4 - 1 * 0.5f), 1e-4f);
  // Row i of the adjoint pairs with row i of the matrix, as in an expansion along that row. The
  // cofactors are therefore not transposed, which matters when building an inverse from them.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(Dot(adj[i], m[i]), det, 1e-4f) << "row " << i;
}

TEST(TMat4, TransposeAndColumnProductsReadTheSameStorage) {
  TMat4 m = SampleMatrix();
  TMat4 t = m.Transpose();
  EXPECT_EQ(t[0], TVec4(2, -1, 0.5f, 3));
  const TVec4 v(1, -2, 3, 0.5f);
  TVec4 row = v * m, col = t * v;
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(row[i], col[i]) << i;
  // A TVec3 is multiplied as if it had w = 1, so row 3 is added once: x is 2 - 2 + 1.5 + 3 = 4.5.
  EXPECT_TRUE(Near(TVec3(1, 2, 3) * m, TVec3(2 - 2 + 1.5f + 3, 1 + 6 + 0 - 2, 0 + 2 + 12 + 1)));
  EXPECT_TRUE(Near(t * TVec3(1, 2, 3), TVec3(1, 2, 3) * m));
}

TEST(TMat4, TranslateAndScaleCompose) {
  TMat4 m;
  m.Scale(2, 3, 4);
  m.Translate(TVec3(10, 20, 30));
  // The scale applies first and the later translation is not scaled: 1*2 + 10 = 12, 1*3 + 20 = 23,
  // 1*4 + 30 = 34.
  EXPECT_TRUE(Near(TVec3(1, 1, 1) * m, TVec3(12, 23, 34)));
  m.Translate(TVec3(1, 1, 1));
  EXPECT_EQ(m[3], TVec4(11, 21, 31, 1));
}

TEST(TMat4, AxisRotationsMatchTheirNamedForms) {
  const f32 angle = 0.6f;
  struct Case {
    TVec3 axis;
    void (TMat4::*named)(f32);
  } cases[] = {{TVec3(1, 0, 0), &TMat4::RotateX},
               {TVec3(0, 1, 0), &TMat4::RotateY},
               {TVec3(0, 0, 1), &TMat4::RotateZ}};
  for (const Case& c : cases) {
    TMat4 a, b;
    a.Rotate(c.axis, angle);
    (b.*c.named)(angle);
    EXPECT_TRUE(a == b);
  }
  TMat4 z;
  z.RotateZ(kPi / 2);
  EXPECT_TRUE(Near(TVec3(1, 0, 0) * z, TVec3(0, 1, 0)));
}

TEST(TMat4, YawPitchRollIsRollThenPitchThenYaw) {
  const f32 yaw = 0.4f, pitch = -0.9f, roll = 1.3f;
  TMat4 ypr;
  // The arguments run opposite to the order of application. Rotations about different axes do not
  // commute, so swapping the steps below would give another matrix.
  ypr.RotateYawPitchRoll(yaw, pitch, roll);
  TMat4 steps;
  steps.RotateZ(roll);
  steps.RotateX(pitch);
  steps.RotateY(yaw);
  EXPECT_TRUE(ypr == steps);
}

TEST(TMat4, LookAtDownThePositiveZAxisIsTheIdentityWithoutNegativeZeros) {
  TMat4 view;
  view.LookAt(TVec3(0, 0, 0), TVec3(0, 0, 1), TVec3(0, 1, 0));
  EXPECT_TRUE(view == TMat4());
  // 0.0 == -0.0 holds, so the equality above cannot see a negative zero; only the sign bit shows
  // it.
  for (int j = 0; j < 3; ++j) EXPECT_FALSE(std::signbit(view[3][j])) << "column " << j;
}

TEST(TMat4, LookAtPutsTheTargetOnThePositiveZAxis) {
  TMat4 view;
  view.LookAt(TVec3(3, 4, -5), TVec3(3, 4, 5), TVec3(0, 1, 0));
  // The eye is at z = -5 and the target at z = 5, so the target lands 10 units along +z in view
  // space.
  EXPECT_TRUE(Near(TVec3(3, 4, 5) * view, TVec3(0, 0, 10)));
  EXPECT_TRUE(Near(TVec3(4, 4, -5) * view, TVec3(1, 0, 0)));
}

TEST(TMat4, PerspectiveFovMultipliesByTheAspect) {
  TMat4 p;
  p.PerspectiveFov(1, 101, kPi / 2, 0.75f);
  // The y scale is 1 / tan(45 degrees) = 1 and x is that times 0.75. Depth uses 101 / 100 = 1.01:
  // z = 1 gives 1.01 - 1.01 = 0, and z = 101 gives (102.01 - 1.01) / 101 = 1.
  TMat4 expected = TMat4(0.75f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.01f, 1, 0, 0, -1.01f, 0);
  EXPECT_TRUE(p == expected);
  TMat4 offset;
  offset.PerspectiveFovOffset(1, 101, kPi / 2, 0.75f, TVec2(0.5f, -0.5f));
  expected[2].x = -1;
  expected[2].y = -1;
  EXPECT_TRUE(offset == expected);
  offset.PerspectiveFovOffset(1, 101, kPi / 2, 0.75f, TVec2(1, -1));
  // The response to the offset is not linear: 0.5 gives -1, yet 1 gives -10000 rather than -2, and
  // the result stays finite.
  EXPECT_EQ(offset[2].x, -10000.0f);
  EXPECT_EQ(offset[2].y, -10000.0f);
}

TEST(TMat4, OrthoUsesOnlyTheExtents) {
  TMat4 a, b;
  a.Ortho(-400, 400, -300, 300, 0, 10);
  b.Ortho(0, 800, 0, 600, 0, 10);
  // Both boxes are 800 by 600, so their position has no effect: x = 400 maps to 1 in either
  // matrix, and the second one is not recentred.
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(a == TMat4(2.0f / 800, 0, 0, 0, 0, 2.0f / 600, 0, 0, 0, 0, 0.1f, 0, 0, 0, 0, 1));
  TMat4 c;
  c.Ortho(-1, 1, -1, 1, 2, 4);
  // Depth, unlike x and y, does use its start: the scale is 1 / (4 - 2) = 0.5 and the offset -2 *
  // 0.5 = -1, so z = 2 maps to 0 and z = 4 to 1.
  EXPECT_FLOAT_EQ(c[3].z, -1.0f);
}

}  // namespace
