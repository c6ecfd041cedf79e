/*
 * Gives the float vectors their component-wise arithmetic and builds lengths, products and a
 * ray-triangle test on top of it. Compound operators change the vector in place and return it,
 * while the binary ones return a new value. Normalize is declared in each struct but defined
 * further down, because its body needs the shared NormalizeVector template, which in turn relies
 * on each type's Length and operator/=. IntersectTriangle is built from Dot, the three-component
 * Cross and the vector operators. No state is kept between calls.
 */
#pragma once
// 2-, 3- and 4-component float vectors. Components are contiguous, so a vector
// can be handed on as a pointer to its first float.
#include "core/base/qomath.h"

// The members must stay in this order with nothing between them, since operator[] counts from x. A
// default-constructed vector is zero, not uninitialized.
struct TVec2 {
  f32 x = 0.0f;
  f32 y = 0.0f;

  TVec2() = default;
  TVec2(f32 px, f32 py) : x(px), y(py) {}
  // Reads two floats from p, which must not be null. explicit keeps a float pointer from turning
  // into a vector unnoticed.
  explicit TVec2(const f32* p) : x(p[0]), y(p[1]) {}

  TVec2& operator+=(const TVec2& v) {
    x += v.x;
    y += v.y;
    return *this;
  }
  TVec2& operator-=(const TVec2& v) {
    x -= v.x;
    y -= v.y;
    return *this;
  }
  TVec2& operator*=(f32 s) {
    x *= s;
    y *= s;
    return *this;
  }
  // The divisor is not tested here; NormalizeVector does that before it divides.
  TVec2& operator/=(f32 s) {
    x /= s;
    y /= s;
    return *this;
  }
  TVec2 operator-() const { return TVec2(-x, -y); }
  TVec2 operator+(const TVec2& v) const { return TVec2(x + v.x, y + v.y); }
  TVec2 operator-(const TVec2& v) const { return TVec2(x - v.x, y - v.y); }
  TVec2 operator*(f32 s) const { return TVec2(x * s, y * s); }
  TVec2 operator/(f32 s) const { return TVec2(x / s, y / s); }
  // Exact comparison without tolerance: 0 and -0 are equal, and a vector holding a NaN is not
  // equal even to itself.
  bool operator==(const TVec2& v) const { return x == v.x && y == v.y; }
  bool operator!=(const TVec2& v) const { return !(*this == v); }
  f32& operator[](int i) { return (&x)[i]; }
  const f32& operator[](int i) const { return (&x)[i]; }

  // Enough for comparing distances, and it saves the square root.
  f32 LengthSquared() const { return x * x + y * y; }
  f32 Length() const { return QoSqrt(LengthSquared()); }
  TVec2& Normalize();
};

struct TVec3 {
  f32 x = 0.0f;
  f32 y = 0.0f;
  f32 z = 0.0f;

  TVec3() = default;
  TVec3(f32 px, f32 py, f32 pz) : x(px), y(py), z(pz) {}
  // Extends a two-component vector by a z of the caller's choice.
  TVec3(const TVec2& v, f32 pz) : x(v.x), y(v.y), z(pz) {}

  TVec3& operator+=(const TVec3& v) {
    x += v.x;
    y += v.y;
    z += v.z;
    return *this;
  }
  TVec3& operator-=(const TVec3& v) {
    x -= v.x;
    y -= v.y;
    z -= v.z;
    return *this;
  }
  TVec3& operator*=(f32 s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
  }
  TVec3& operator/=(f32 s) {
    x /= s;
    y /= s;
    z /= s;
    return *this;
  }
  TVec3 operator-() const { return TVec3(-x, -y, -z); }
  TVec3 operator+(const TVec3& v) const { return TVec3(x + v.x, y + v.y, z + v.z); }
  TVec3 operator-(const TVec3& v) const { return TVec3(x - v.x, y - v.y, z - v.z); }
  TVec3 operator*(f32 s) const { return TVec3(x * s, y * s, z * s); }
  TVec3 operator/(f32 s) const { return TVec3(x / s, y / s, z / s); }
  bool operator==(const TVec3& v) const { return x == v.x && y == v.y && z == v.z; }
  bool operator!=(const TVec3& v) const { return !(*this == v); }
  f32& operator[](int i) { return (&x)[i]; }
  const f32& operator[](int i) const { return (&x)[i]; }

  f32 LengthSquared() const { return x * x + y * y + z * z; }
  f32 Length() const { return QoSqrt(LengthSquared()); }
  TVec3& Normalize();
};

struct TVec4 {
  f32 x = 0.0f;
  f32 y = 0.0f;
  f32 z = 0.0f;
  f32 w = 0.0f;

  TVec4() = default;
  TVec4(f32 px, f32 py, f32 pz, f32 pw) : x(px), y(py), z(pz), w(pw) {}
  // Takes x, y and z from v and adds w, for example 1 for a point or 0 for a direction in
  // homogeneous coordinates.
  TVec4(const TVec3& v, f32 pw) : x(v.x), y(v.y), z(v.z), w(pw) {}

  TVec4& operator+=(const TVec4& v) {
    x += v.x;
    y += v.y;
    z += v.z;
    w += v.w;
    return *this;
  }
  TVec4& operator-=(const TVec4& v) {
    x -= v.x;
    y -= v.y;
    z -= v.z;
    w -= v.w;
    return *this;
  }
  TVec4& operator*=(f32 s) {
    x *= s;
    y *= s;
    z *= s;
    w *= s;
    return *this;
  }
  TVec4& operator/=(f32 s) {
    x /= s;
    y /= s;
    z /= s;
    w /= s;
    return *this;
  }
  TVec4 operator-() const { return TVec4(-x, -y, -z, -w); }
  TVec4 operator+(const TVec4& v) const { return TVec4(x + v.x, y + v.y, z + v.z, w + v.w); }
  TVec4 operator-(const TVec4& v) const { return TVec4(x - v.x, y - v.y, z - v.z, w - v.w); }
  TVec4 operator*(f32 s) const { return TVec4(x * s, y * s, z * s, w * s); }
  TVec4 operator/(f32 s) const { return TVec4(x / s, y / s, z / s, w / s); }
  bool operator==(const TVec4& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
  bool operator!=(const TVec4& v) const { return !(*this == v); }
  f32& operator[](int i) { return (&x)[i]; }
  const f32& operator[](int i) const { return (&x)[i]; }

  f32 LengthSquared() const { return x * x + y * y + z * z + w * w; }
  f32 Length() const { return QoSqrt(LengthSquared()); }
  TVec4& Normalize();
};

// Scalar-first forms call the member operator, so both orders give the same result.
inline TVec2 operator*(f32 s, const TVec2& v) { return v * s; }
inline TVec3 operator*(f32 s, const TVec3& v) { return v * s; }
inline TVec4 operator*(f32 s, const TVec4& v) { return v * s; }

inline f32 Dot(const TVec2& a, const TVec2& b) { return a.x * b.x + a.y * b.y; }
inline f32 Dot(const TVec3& a, const TVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline f32 Dot(const TVec4& a, const TVec4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// A zero-length vector is left as it is (no tolerance).
template <typename V>
inline V& NormalizeVector(V& v) {
  // A local copy of the length is needed, as the division changes v. (3, 4) has length 5 and
  // becomes (0.6, 0.8).
  f32 len = v.Length();
  if (len != 0.0f) v /= len;
  return v;
}
inline TVec2& TVec2::Normalize() { return NormalizeVector(*this); }
inline TVec3& TVec3::Normalize() { return NormalizeVector(*this); }
inline TVec4& TVec4::Normalize() { return NormalizeVector(*this); }

// The result is perpendicular to both inputs, and zero if they are parallel. Order matters: x axis
// by y axis gives +z, and swapping the arguments flips the sign.
inline TVec3 Cross(const TVec3& a, const TVec3& b) {
  return TVec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// The vector d with Dot(d, v) == det[v; a; b; c] for every v.
inline TVec4 Cross(const TVec4& a, const TVec4& b, const TVec4& c) {
  // Columns of the 3 x 4 matrix [a; b; c].
  TVec3 cx(a.x, b.x, c.x), cy(a.y, b.y, c.y), cz(a.z, b.z, c.z), cw(a.w, b.w, c.w);
  // Expands the determinant along its first row: each component is the 3 x 3 determinant of the
  // other three columns, with alternating signs. For a, b, c as the y, z and w axes the result is
  // the x axis.
  return TVec4(Dot(cy, Cross(cz, cw)), -Dot(cx, Cross(cz, cw)), Dot(cx, Cross(cy, cw)),
               -Dot(cx, Cross(cy, cz)));
}

// Ray against triangle, both faces. Rays closer than 0.0001 to parallel miss.
// t and hit are written only when the ray hits.
inline bool IntersectTriangle(const TVec3& origin, const TVec3& dir, const TVec3& p0, const TVec3& p1,
                              const TVec3& p2, f32* t, TVec3* hit) {
  // Solves for the distance t and the weights u and v of the two edges, all scaled by det. Origin
  // (0.25, 0.25, 1), direction (0, 0, -1) and the triangle (0,0,0), (1,0,0), (0,1,0) give det 1, u
  // 0.25, v 0.25, t 1 and the hit (0.25, 0.25, 0). t counts in lengths of dir, so it is a true
  // distance only for a unit direction.
  TVec3 e1 = p1 - p0;
  TVec3 e2 = p2 - p0;
  TVec3 p = Cross(dir, e2);
  f32 det = Dot(e1, p);
  TVec3 toOrigin;
  if (det > 0.0f)
    toOrigin = origin - p0;
  else {
    // For the other face det is negative. Turning both det and toOrigin around leaves the
    // quotients unchanged, so the tests below need only the positive case.
    toOrigin = p0 - origin;
    det = -det;
  }
  // Also rejects a triangle without area, whose det is 0, before anything is divided by it.
  if (det < kQoEpsilon) return false;
  f32 u = Dot(toOrigin, p);
  // u is still multiplied by det, so it is compared with det and not with 1. This way a miss costs
  // no division.
  if (u < 0.0f || u > det) return false;
  TVec3 q = Cross(toOrigin, e1);
  f32 v = Dot(dir, q);
  // u + v equal to det lies on the edge from p1 to p2, and edges count as hits.
  if (v < 0.0f || u + v > det) return false;
  *t = Dot(e2, q) / det;
  *hit = p0 + (u / det) * e1 + (v / det) * e2;
  return true;
}
