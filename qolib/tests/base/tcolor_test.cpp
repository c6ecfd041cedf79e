/*
 * Checks colour packing, float colour comparison and integer point and rectangle arithmetic
 * against values worked out by hand. Float colours are packed by TColor32 and read back as one
 * word with alpha in the top byte, so channel order and rounding are tested together. Rectangles
 * hold exclusive right and bottom edges, which makes a width a plain difference and lets inverted
 * edges stand for an empty result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/base/tcolor.h"
#include "core/base/trect.h"

namespace {

TEST(TColor32, ConvertsFloatColoursByTruncatingAndSaturating) {
  // Converting NaN to an integer is undefined in C++, so the packing has to settle it before the
  // cast; the table expects such a channel to become 0.
  const f32 nan = std::numeric_limits<f32>::quiet_NaN();
  struct Case {
    TColor colour;
    u32 argb;
  } cases[] = {
      {TColor(1, 1, 1, 1), 0xFFFFFFFFu},
      {TColor(1, 0, 0, 0.5f), 0x7FFF0000u},    // alpha 127.5 truncates
      {TColor(0.999f, 0, 0, 1), 0xFFFE0000u},  // 254.745 truncates to 254
      {TColor(0, 0, 0, 0), 0x00000000u},
      {TColor(0.2f, 0.4f, 0.6f, 0.8f), 0xCC336699u},
      // Out of range saturates per channel instead of spilling into the neighbours.
      {TColor(2.0f, -1.0f, 0.5f, 1.0f), 0xFFFF007Fu},
      {TColor(0, 0, 300.0f, 0), 0x000000FFu},
      {TColor(-0.001f, 0, 0, 1), 0xFF000000u},
      {TColor(nan, 1, nan, 1), 0xFF00FF00u},
      {TColor(std::numeric_limits<f32>::infinity(), 0, 0, 1), 0xFFFF0000u},
  };
  for (const Case& c : cases) {
    TColor32 packed(c.colour);
    EXPECT_EQ(packed.GetArgb(), c.argb)
        << "colour (" << c.colour.r << ", " << c.colour.g << ", " << c.colour.b << ", " << c.colour.a << ")";
  }
}

TEST(TColor32, ByteConstructorTakesRgbaAndStoresArgb) {
  TColor32 c(0x11, 0x22, 0x33, 0x44);
  // The last argument, 0x44, lands in the top byte: arguments come as r, g, b, a but the word is
  // laid out a, r, g, b.
  EXPECT_EQ(c.GetArgb(), 0x44112233u);
  EXPECT_EQ(c.GetAlpha(), 0x44);
  EXPECT_EQ(c.GetRed(), 0x11);
  EXPECT_EQ(c.GetGreen(), 0x22);
  EXPECT_EQ(c.GetBlue(), 0x33);
  EXPECT_EQ(TColor32().GetArgb(), 0u);
  EXPECT_EQ(TColor32(0x80FF0102u).GetArgb(), 0x80FF0102u);
}

TEST(TColor32, EachSetterReplacesOnlyItsOwnByte) {
  struct Case {
    void (TColor32::*set)(u8);
    u32 expected;
  } cases[] = {
      {&TColor32::SetAlpha, 0xAB223344u},
      {&TColor32::SetRed, 0x11AB3344u},
      {&TColor32::SetGreen, 0x1122AB44u},
      {&TColor32::SetBlue, 0x112233ABu},
  };
  for (const Case& c : cases) {
    // A fresh colour with four different bytes for each setter shows both a write to the wrong
    // byte and a spill into a neighbour.
    TColor32 colour(0x11223344u);
    (colour.*c.set)(0xAB);
    EXPECT_EQ(colour.GetArgb(), c.expected) << std::hex << c.expected;
  }
}

TEST(TColor, SetBytesDividesBy255) {
  TColor c;
  c.SetBytes(255, 0, 128, 255);
  EXPECT_FLOAT_EQ(c.r, 1.0f);
  EXPECT_FLOAT_EQ(c.g, 0.0f);
  // 128 / 255 is about 0.50196; packing multiplies by 255 and truncates, so the value must not
  // fall to 127 on the way back.
  EXPECT_NEAR(c.b, 0.50196f, 1e-5f);
  EXPECT_FLOAT_EQ(c.a, 1.0f);
  // Round trip through the packed form keeps byte values.
  EXPECT_EQ(TColor32(c).GetArgb(), 0xFFFF0080u);
}

TEST(TColor, NanComponentMakesColoursUnequal) {
  const f32 nan = std::numeric_limits<f32>::quiet_NaN();
  TColor a(1, 0, 0, 1), b(1, 0, 0, 1);
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a != b);
  b.g = nan;
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(a != b);
  // NaN differs even from itself, so equality must not take a shortcut for identical objects.
  EXPECT_FALSE(b == b);
  EXPECT_TRUE(b != b);
  EXPECT_TRUE(TColor() == TColor(0, 0, 0, 0));
}

TEST(TPoint, ArithmeticMovesBothAxes) {
  TPoint p(3, 4);
  p += TPoint(10, 20);
  EXPECT_EQ(p, TPoint(13, 24));
  p -= TPoint(1, 2);
  EXPECT_EQ(p, TPoint(12, 22));
  EXPECT_EQ(p - TPoint(2, 30), TPoint(10, -8));
}

TEST(TRect, FromSizeStoresExclusiveRightAndBottom) {
  TRect r = TRect::FromSize(10, 20, 30, 40);
  EXPECT_EQ(r, TRect(10, 20, 40, 60));
  EXPECT_EQ(r.GetWidth(), 30);
  EXPECT_EQ(r.GetHeight(), 40);
  EXPECT_EQ(TRect(TPoint(1, 2), TPoint(3, 4)), TRect(1, 2, 3, 4));
  r.Clear();
  EXPECT_EQ(r, TRect(0, 0, 0, 0));
}

TEST(TRect, InvertedRectangleIsKeptAsGivenAndIsEmpty) {
  TRect r(10, 10, 0, 5);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.right, 0);
  EXPECT_EQ(r.GetWidth(), -10);
  EXPECT_TRUE(r.IsEmpty());
  EXPECT_FALSE(TRect(0, 0, 1, 1).IsEmpty());
  EXPECT_TRUE(TRect(0, 0, 1, 1).Contains(TPoint(0, 0)));
  // x = 1 is the exclusive right edge, so a 1 by 1 rectangle contains only (0, 0).
  EXPECT_FALSE(TRect(0, 0, 1, 1).Contains(TPoint(1, 0)));
}

TEST(TRect, OffsetMovesWithoutResizing) {
  TRect r(1, 2, 11, 22);
  r += TPoint(5, -2);
  EXPECT_EQ(r, TRect(6, 0, 16, 20));
  r -= TPoint(5, -2);
  EXPECT_EQ(r, TRect(1, 2, 11, 22));
}

TEST(TRect, UnionAndIntersectionOfDisjointRectangles) {
  TRect a(0, 0, 10, 10), b(20, 20, 30, 30);
  TRect r;
  r.SetIntersection(a, b);
  // Intersection takes the larger left and top, max(0, 20) = 20, and the smaller right and bottom,
  // min(10, 30) = 10. Disjoint inputs therefore give inverted edges, which IsEmpty reports.
  EXPECT_EQ(r, TRect(20, 20, 10, 10));
  EXPECT_TRUE(r.IsEmpty());
  r.SetUnion(a, b);
  EXPECT_EQ(r, TRect(0, 0, 30, 30));
}

TEST(TRect, UnionAndIntersectionMayWriteIntoAnOperand) {
  TRect a(0, 0, 10, 10), b(5, -5, 20, 8);
  TRect u = a;
  // The destination is also an operand, so it must not be cleared before its old edges are read.
  u.SetUnion(u, b);
  EXPECT_EQ(u, TRect(0, -5, 20, 10));
  TRect i = b;
  i.SetIntersection(a, i);
  EXPECT_EQ(i, TRect(5, 0, 10, 8));
}

}  // namespace
