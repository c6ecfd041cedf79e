#pragma once
// 3 x 3 float matrix for 2-D affine transforms, used with row vectors: a point (x, y)
// is (x, y, 1) x M, so the translation lives in row 2.
#include "core/base/tvec.h"

struct TMat3 {
  TVec3 mRow[3];

  TMat3() { SetIdentity(); }
  TMat3(f32 m00, f32 m01, f32 m02, f32 m10, f32 m11, f32 m12, f32 m20, f32 m21, f32 m22)
      : mRow{TVec3(m00, m01, m02), TVec3(m10, m11, m12), TVec3(m20, m21, m22)} {}
  TMat3(const TVec3& row0, const TVec3& row1, const TVec3& row2) : mRow{row0, row1, row2} {}

  void SetIdentity() {
    mRow[0] = TVec3(1, 0, 0);
    mRow[1] = TVec3(0, 1, 0);
    mRow[2] = TVec3(0, 0, 1);
  }

  TVec3& operator[](int i) { return mRow[i]; }
  const TVec3& operator[](int i) const { return mRow[i]; }

  TMat3& operator+=(const TMat3& m) {
    for (int i = 0; i < 3; ++i) mRow[i] += m.mRow[i];
    return *this;
  }
  TMat3& operator-=(const TMat3& m) {
    for (int i = 0; i < 3; ++i) mRow[i] -= m.mRow[i];
    return *this;
  }
  TMat3& operator*=(f32 s) {
    for (TVec3& r : mRow) r *= s;
    return *this;
  }
  TMat3& operator/=(f32 s) {
    for (TVec3& r : mRow) r /= s;
    return *this;
  }
  TMat3 operator*(f32 s) const {
    TMat3 m(*this);
    return m *= s;
  }
  TMat3 operator/(f32 s) const {
    TMat3 m(*this);
    return m /= s;
  }

  TMat3 operator*(const TMat3& b) const {
    TMat3 r;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        r.mRow[i][j] = mRow[i][0] * b.mRow[0][j] + mRow[i][1] * b.mRow[1][j] + mRow[i][2] * b.mRow[2][j];
    return r;
  }
  TMat3& operator*=(const TMat3& b) { return *this = *this * b; }

  // Column vector: r_i = sum_j m_ij v_j.
  TVec3 operator*(const TVec3& v) const { return TVec3(Dot(mRow[0], v), Dot(mRow[1], v), Dot(mRow[2], v)); }

  // Upper-left 2 x 2 of a times that of b; a's translation row is kept.
  // Turns or scales a transform without moving it.
  static TMat3 MulLinear(const TMat3& a, const TMat3& b) {
    TMat3 r;
    for (int i = 0; i < 2; ++i)
      r.mRow[i] = TVec3(a.mRow[i].x * b.mRow[0].x + a.mRow[i].y * b.mRow[1].x,
                        a.mRow[i].x * b.mRow[0].y + a.mRow[i].y * b.mRow[1].y, 0.0f);
    r.mRow[2] = a.mRow[2];
    return r;
  }

  static TMat3 Rotation(f32 angle) {
    f32 c = QoCos(angle), s = QoSin(angle);
    return TMat3(c, s, 0, -s, c, 0, 0, 0, 1);
  }
  void Rotate(f32 angle) { *this = MulLinear(*this, Rotation(angle)); }
  void Scale(f32 sx, f32 sy) { *this = MulLinear(*this, TMat3(sx, 0, 0, 0, sy, 0, 0, 0, 1)); }
  void Scale(f32 s) { Scale(s, s); }

  // Equal within kQoEpsilon per element.
  bool operator==(const TMat3& o) const {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        if (!QoNearlyEqual(mRow[i][j], o.mRow[i][j])) return false;
    return true;
  }
  bool operator!=(const TMat3& o) const { return !(*this == o); }
};

// Row vector: r_j = sum_i v_i m_ij.
inline TVec3 operator*(const TVec3& v, const TMat3& m) {
  return m.mRow[0] * v.x + m.mRow[1] * v.y + m.mRow[2] * v.z;
}

// Points: the transform the renderer and sprites use is p x M.
inline TVec2 TransformPoint(const TVec2& p, const TMat3& m) {
  return TVec2(p.x * m[0].x + p.y * m[1].x + m[2].x, p.x * m[0].y + p.y * m[1].y + m[2].y);
}
inline TVec2 TransformPoint(const TMat3& m, const TVec2& p) {
  return TVec2(m[0].x * p.x + m[0].y * p.y + m[0].z, m[1].x * p.x + m[1].y * p.y + m[1].z);
}
// Directions: the same without the translation.
inline TVec2 TransformDirection(const TVec2& d, const TMat3& m) {
  return TVec2(d.x * m[0].x + d.y * m[1].x, d.x * m[0].y + d.y * m[1].y);
}
inline TVec2 TransformDirection(const TMat3& m, const TVec2& d) {
  return TVec2(m[0].x * d.x + m[0].y * d.y, m[1].x * d.x + m[1].y * d.y);
}
inline TVec2 operator*(const TVec2& p, const TMat3& m) { return TransformPoint(p, m); }
inline TVec2 operator*(const TMat3& m, const TVec2& p) { return TransformPoint(m, p); }
