#pragma once
// 4 x 4 float matrix used with row vectors as the 3-D device does: translation in
// row 3. Also builds the left-handed view and projection matrices.
#include "core/base/tvec.h"

struct TMat4 {
  TVec4 mRow[4];

  TMat4() { SetIdentity(); }
  TMat4(f32 m00, f32 m01, f32 m02, f32 m03, f32 m10, f32 m11, f32 m12, f32 m13, f32 m20, f32 m21, f32 m22,
        f32 m23, f32 m30, f32 m31, f32 m32, f32 m33)
      : mRow{TVec4(m00, m01, m02, m03), TVec4(m10, m11, m12, m13), TVec4(m20, m21, m22, m23),
             TVec4(m30, m31, m32, m33)} {}
  TMat4(const TVec4& row0, const TVec4& row1, const TVec4& row2, const TVec4& row3)
      : mRow{row0, row1, row2, row3} {}

  void SetIdentity() {
    mRow[0] = TVec4(1, 0, 0, 0);
    mRow[1] = TVec4(0, 1, 0, 0);
    mRow[2] = TVec4(0, 0, 1, 0);
    mRow[3] = TVec4(0, 0, 0, 1);
  }
  static TMat4 Zero() { return TMat4(TVec4(), TVec4(), TVec4(), TVec4()); }

  TVec4& operator[](int i) { return mRow[i]; }
  const TVec4& operator[](int i) const { return mRow[i]; }

  TMat4& operator+=(const TMat4& m) {
    for (int i = 0; i < 4; ++i) mRow[i] += m.mRow[i];
    return *this;
  }
  TMat4& operator-=(const TMat4& m) {
    for (int i = 0; i < 4; ++i) mRow[i] -= m.mRow[i];
    return *this;
  }
  TMat4& operator*=(f32 s) {
    for (TVec4& r : mRow) r *= s;
    return *this;
  }
  TMat4& operator/=(f32 s) {
    for (TVec4& r : mRow) r /= s;
    return *this;
  }
  TMat4 operator*(f32 s) const {
    TMat4 m(*this);
    return m *= s;
  }
  TMat4 operator/(f32 s) const {
    TMat4 m(*this);
    return m /= s;
  }

  TMat4 operator*(const TMat4& b) const {
    TMat4 r;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j)
        r.mRow[i][j] = mRow[i][0] * b.mRow[0][j] + mRow[i][1] * b.mRow[1][j] + mRow[i][2] * b.mRow[2][j] +
                       mRow[i][3] * b.mRow[3][j];
    return r;
  }
  TMat4& operator*=(const TMat4& b) { return *this = *this * b; }

  // Column vector: r_i = sum_j m_ij v_j.
  TVec4 operator*(const TVec4& v) const {
    return TVec4(Dot(mRow[0], v), Dot(mRow[1], v), Dot(mRow[2], v), Dot(mRow[3], v));
  }
  // Column point: (x, y, z, 1) without the last row, no division by w.
  TVec3 operator*(const TVec3& p) const {
    TVec4 v(p, 1.0f);
    return TVec3(Dot(mRow[0], v), Dot(mRow[1], v), Dot(mRow[2], v));
  }

  void Translate(const TVec3& t) { mRow[3] += TVec4(t, 0.0f); }

  TMat4 Transpose() const {
    TMat4 r;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) r.mRow[i][j] = mRow[j][i];
    return r;
  }

  // Cofactor matrix: row i dotted with row i of this matrix is the determinant.
  TMat4 Adjoint() const {
    return TMat4(Cross(mRow[1], mRow[2], mRow[3]), -Cross(mRow[0], mRow[2], mRow[3]),
                 Cross(mRow[0], mRow[1], mRow[3]), -Cross(mRow[0], mRow[1], mRow[2]));
  }
  f32 Determinant() const { return Dot(mRow[0], Cross(mRow[1], mRow[2], mRow[3])); }

  // A singular matrix has no inverse; the identity comes back.
  TMat4 Inverse() const {
    TMat4 adj = Adjoint();
    f32 det = Dot(adj.mRow[0], mRow[0]);
    if (det == 0.0f) return TMat4();
    return adj.Transpose() / det;
  }

  // Equal within kQoEpsilon per element.
  bool operator==(const TMat4& o) const {
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j)
        if (!QoNearlyEqual(mRow[i][j], o.mRow[i][j])) return false;
    return true;
  }
  bool operator!=(const TMat4& o) const { return !(*this == o); }

  // this = this x R; the axis is used as given (callers pass a unit vector).
  void Rotate(const TVec3& axis, f32 angle) {
    f32 c = QoCos(angle), s = QoSin(angle), k = 1.0f - c;
    f32 x = axis.x, y = axis.y, z = axis.z;
    *this *= TMat4(TVec4(k * x * x + c, k * x * y + s * z, k * x * z - s * y, 0),
                   TVec4(k * x * y - s * z, k * y * y + c, k * y * z + s * x, 0),
                   TVec4(k * x * z + s * y, k * y * z - s * x, k * z * z + c, 0), TVec4(0, 0, 0, 1));
  }
  void RotateX(f32 angle) { Rotate(TVec3(1, 0, 0), angle); }
  void RotateY(f32 angle) { Rotate(TVec3(0, 1, 0), angle); }
  void RotateZ(f32 angle) { Rotate(TVec3(0, 0, 1), angle); }

  // Roll about z, then pitch about x, then yaw about y.
  void RotateYawPitchRoll(f32 yaw, f32 pitch, f32 roll) {
    f32 cy = QoCos(yaw), sy = QoSin(yaw);
    f32 cp = QoCos(pitch), sp = QoSin(pitch);
    f32 cr = QoCos(roll), sr = QoSin(roll);
    *this *= TMat4(TVec4(cy * cr + sy * sp * sr, sr * cp, cy * sp * sr - sy * cr, 0),
                   TVec4(sy * sp * cr - cy * sr, cr * cp, cy * sp * cr + sy * sr, 0),
                   TVec4(sy * cp, -sp, cy * cp, 0), TVec4(0, 0, 0, 1));
  }

  void Scale(f32 sx, f32 sy, f32 sz) { *this *= TMat4(sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1); }

  // Left-handed view matrix.
  void LookAt(const TVec3& eye, const TVec3& at, const TVec3& up) {
    TVec3 z = at - eye;
    z.Normalize();
    TVec3 x = Cross(up, z);
    x.Normalize();
    TVec3 y = Cross(z, x);
    *this = TMat4(TVec4(x.x, y.x, z.x, 0), TVec4(x.y, y.y, z.y, 0), TVec4(x.z, y.z, z.z, 0),
                  TVec4(NegatedDot(x, eye), NegatedDot(y, eye), NegatedDot(z, eye), 1));
  }

  // Left-handed projection. The aspect multiplies the x scale.
  void PerspectiveFov(f32 zNear, f32 zFar, f32 fovY, f32 aspect) {
    f32 h = fovY / 2.0f;
    f32 cot = QoCos(h) / QoSin(h);
    *this = Zero();
    mRow[0].x = cot * aspect;
    mRow[1].y = cot;
    mRow[2].z = zFar / (zFar - zNear);
    mRow[2].w = 1.0f;
    mRow[3].z = -zNear * zFar / (zFar - zNear);
  }
  // An offset of exactly +-1 would divide by zero; that element becomes -10000.
  void PerspectiveFovOffset(f32 zNear, f32 zFar, f32 fovY, f32 aspect, const TVec2& offset) {
    PerspectiveFov(zNear, zFar, fovY, aspect);
    mRow[2].x = QoAbs(offset.x) == 1.0f ? -10000.0f : -offset.x / (1.0f - QoAbs(offset.x));
    mRow[2].y = QoAbs(offset.y) == 1.0f ? -10000.0f : offset.y / (1.0f - QoAbs(offset.y));
  }

  // Centred on the origin: only the extents matter.
  void Ortho(f32 left, f32 right, f32 bottom, f32 top, f32 zNear, f32 zFar) {
    *this = Zero();
    mRow[0].x = 2.0f / (right - left);
    mRow[1].y = 2.0f / (top - bottom);
    mRow[2].z = 1.0f / (zFar - zNear);
    mRow[3].z = zNear / (zNear - zFar);
    mRow[3].w = 1.0f;
  }

 private:
  // -Dot, but an exact 0 stays +0.
  static f32 NegatedDot(const TVec3& a, const TVec3& b) {
    f32 d = Dot(a, b);
    return d == 0.0f ? 0.0f : -d;
  }
};

// Row vector: r_j = sum_i v_i m_ij.
inline TVec4 operator*(const TVec4& v, const TMat4& m) {
  return m.mRow[0] * v.x + m.mRow[1] * v.y + m.mRow[2] * v.z + m.mRow[3] * v.w;
}
// Row point: (x, y, z, 1) x M, no w and no division.
inline TVec3 operator*(const TVec3& p, const TMat4& m) {
  return TVec3(p.x * m[0].x + p.y * m[1].x + p.z * m[2].x + m[3].x,
               p.x * m[0].y + p.y * m[1].y + p.z * m[2].y + m[3].y,
               p.x * m[0].z + p.y * m[1].z + p.z * m[2].z + m[3].z);
}
