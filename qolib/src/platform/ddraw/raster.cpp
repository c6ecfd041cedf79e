// Triangle set-up and edge walking with exact fixed-point edges (4 sub-pixel bits) and
// the top-left rule: a pixel whose centre lies on a left or top edge is drawn, one on a
// right or bottom edge is not, so triangles sharing an edge never overlap or leave gaps.
#include "platform/ddraw/raster.h"
#include "platform/ddraw/quadrows.h"
#include "platform/ddraw/rasteredge.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdlib>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

struct TFixedVertex {
  int64_t x, y;
  const TQoRasterVertex* v;
};

// Texture-space footprint of one pixel decides magnification or minification.
bool UseLinear(const TQoRasterState& st, const TQoTriangleSetup& s) {
  if (!st.textured || st.magLinear == st.minLinear) return st.magLinear && st.textured;
  float w = float(st.texture.width), h = float(st.texture.height);
  float dudx = s.attr[kAttrU].dx * w, dvdx = s.attr[kAttrV].dx * h;
  float dudy = s.attr[kAttrU].dy * w, dvdy = s.attr[kAttrV].dy * h;
  if (s.perspective) {  // gradients of u/w: scale by w at the origin
    float rhw = s.rhw.base;
    if (rhw > 0) dudx /= rhw, dvdx /= rhw, dudy /= rhw, dvdy /= rhw;
  }
  float area = std::fabs(dudx * dvdy - dudy * dvdx);
  return area <= 1.0f ? st.magLinear : st.minLinear;
}

// True when the colours (diffuse and specular) of a, b, c and, when given, d are the same.
bool SameColors(const TQoRasterVertex& a, const TQoRasterVertex& b, const TQoRasterVertex& c,
                const TQoRasterVertex* d) {
  static_assert(kAttrU == 7 && kAttrCount >= 8);
#if defined(__SSE2__)
  // Lanes of the first eight attributes, the eighth (u) left out.
  int same = 0xFF;
  for (int k = 0; k < 8; k += 4) {
    const __m128 first = _mm_loadu_ps(a.attr + k);
    __m128 eq = _mm_and_ps(_mm_cmpeq_ps(first, _mm_loadu_ps(b.attr + k)), _mm_cmpeq_ps(first, _mm_loadu_ps(c.attr + k)));
    if (d) eq = _mm_and_ps(eq, _mm_cmpeq_ps(first, _mm_loadu_ps(d->attr + k)));
    same &= ~(0xF << k) | (_mm_movemask_ps(eq) << k);
  }
  return (same & 0x7F) == 0x7F;
#else
  bool same = true;
  for (int i = 0; i < kAttrU; ++i)
    same = same && a.attr[i] == b.attr[i] && a.attr[i] == c.attr[i] && (!d || a.attr[i] == d->attr[i]);
  return same;
#endif
}

// True when every attribute of the quad (a, b, c, d) is affine over it: a + c = b + d.
bool AffineAttributes(const TQoRasterVertex& a, const TQoRasterVertex& b, const TQoRasterVertex& c,
                      const TQoRasterVertex& d) {
  static_assert(kAttrCount == 9);
#if defined(__SSE2__)
  int differ = 0;
  for (int k = 0; k < 8; k += 4) {
    const __m128 ac = _mm_add_ps(_mm_loadu_ps(a.attr + k), _mm_loadu_ps(c.attr + k));
    const __m128 bd = _mm_add_ps(_mm_loadu_ps(b.attr + k), _mm_loadu_ps(d.attr + k));
    differ |= _mm_movemask_ps(_mm_cmpneq_ps(ac, bd));
  }
  return differ == 0 && a.attr[8] + c.attr[8] == b.attr[8] + d.attr[8];
#else
  for (int k = 0; k < kAttrCount; ++k)
    if (a.attr[k] + c.attr[k] != b.attr[k] + d.attr[k]) return false;
  return true;
#endif
}

// Plane equations of the triangle (a, b, c) from its snapped positions (x[i], y[i]).
// A quad passes its fourth corner, which must share a flat colour too.
void SetupPlanes(const TQoRasterState& st, const TQoRasterVertex& a, const TQoRasterVertex& b,
                 const TQoRasterVertex& c, const int64_t* x, const int64_t* y, TQoTriangleSetup* out,
                 const TQoRasterVertex* d = nullptr) {
  TQoTriangleSetup& s = *out;
  const float fx[3] = {float(x[0]) / kQoSub, float(x[1]) / kQoSub, float(x[2]) / kQoSub};
  const float fy[3] = {float(y[0]) / kQoSub, float(y[1]) / kQoSub, float(y[2]) / kQoSub};
  s.originX = fx[0];
  s.originY = fy[0];
  const float e1x = fx[1] - fx[0], e1y = fy[1] - fy[0], e2x = fx[2] - fx[0], e2y = fy[2] - fy[0];
  const float inv = 1.0f / (e1x * e2y - e2x * e1y);
  auto plane = [&](float p0, float p1, float p2) {
    TQoPlane p;
    p.base = p0;
    p.dx = ((p1 - p0) * e2y - (p2 - p0) * e1y) * inv;
    p.dy = ((p2 - p0) * e1x - (p1 - p0) * e2x) * inv;
    return p;
  };
  s.z = plane(a.z, b.z, c.z);
  s.rhw = plane(a.rhw, b.rhw, c.rhw);
  const float tol = 1e-6f * std::max({std::fabs(a.rhw), std::fabs(b.rhw), std::fabs(c.rhw)});
  s.perspective = std::fabs(a.rhw - b.rhw) > tol || std::fabs(a.rhw - c.rhw) > tol;
  s.flatColor = !st.gouraud || SameColors(a, b, c, d);
  for (int i = 0; i < kAttrCount; ++i) {
    s.flat[i] = a.attr[i];
    if (i < kAttrU && s.flatColor) {  // read from flat alone
      s.attr[i] = TQoPlane{a.attr[i], 0, 0};
      continue;
    }
    if (s.perspective)
      s.attr[i] = plane(a.attr[i] * a.rhw, b.attr[i] * b.rhw, c.attr[i] * c.rhw);
    else
      s.attr[i] = plane(a.attr[i], b.attr[i], c.attr[i]);
  }
  s.linear = UseLinear(st, s);
}

// Gathers the clipped rows of one triangle or quad and hands them to its span function
// in batches, so the span's set-up is paid once a batch rather than once a row.
class TQoRowBatcher {
 public:
  TQoRowBatcher(const TQoRasterState& st, const TQoTriangleSetup& s)
      : mState(st), mSetup(s), mClipLeft(st.clipLeft), mClipRight(st.clipRight) {
    QoSetupFixed(st, s, &mFixed);
    mSpan = QoChooseSpan(st, s);
  }
  // With the fixed-point set-up and span function already made.
  TQoRowBatcher(const TQoRasterState& st, const TQoTriangleSetup& s, const TQoFixedSetup& fixed, TQoSpanFunc span)
      : mState(st), mSetup(s), mFixed(fixed), mSpan(span), mClipLeft(st.clipLeft), mClipRight(st.clipRight) {}
  void Add(int y, int64_t left, int64_t right) {
    const int x0 = int(std::max<int64_t>(left, mClipLeft));
    const int x1 = int(std::min<int64_t>(right, mClipRight));
    if (x0 >= x1) return;
    if (y != mNextY || mRows.count == kQoRowBatch) {  // a gap, or a full batch
      Flush();
      mRows.y = y;
    }
    mRows.x0[mRows.count] = x0;
    mRows.x1[mRows.count] = x1;
    ++mRows.count;
    mNextY = y + 1;
  }
  // Rows [y, end) between two edges, which step down them. A row left empty by the clip
  // stays in the batch, spanning no pixels: the edges cross the clip rectangle's sides
  // on few rows, and the batch is not cut for them.
  void AddRun(int y, int end, TQoEdge* left, TQoEdge* right) {
    TQoEdge l = *left, r = *right;  // in registers while the rows are stored
    while (y < end) {
      if (y != mNextY || mRows.count == kQoRowBatch) {
        Flush();
        mRows.y = y;
      }
      const int first = mRows.count, n = std::min(end - y, kQoRowBatch - first);
      for (int i = first; i < first + n; ++i) {
        const int64_t x0 = std::max<int64_t>(l.q, mClipLeft), x1 = std::min<int64_t>(r.q, mClipRight);
        mRows.x0[i] = int32_t(x0);
        mRows.x1[i] = int32_t(std::max(x0, x1));
        l.Step();
        r.Step();
      }
      mRows.count = first + n;
      y += n;
      mNextY = y;
    }
    *left = l;
    *right = r;
  }
  void Flush() {
    if (mRows.count > 0) mSpan(mState, mSetup, mFixed, mRows);
    mRows.count = 0;
  }

 private:
  const TQoRasterState& mState;
  const TQoTriangleSetup& mSetup;
  TQoFixedSetup mFixed;
  TQoSpanFunc mSpan;
  const int64_t mClipLeft, mClipRight;
  int mNextY = INT_MIN;
  TQoRows mRows;
};

}  // namespace

void QoRasterTriangle(const TQoRasterState& st, const TQoRasterVertex& a, const TQoRasterVertex& b,
                      const TQoRasterVertex& c) {
  const int64_t x[3] = {QoSnap(a.x), QoSnap(b.x), QoSnap(c.x)}, y[3] = {QoSnap(a.y), QoSnap(b.y), QoSnap(c.y)};
  TFixedVertex v[3] = {{x[0], y[0], &a}, {x[1], y[1], &b}, {x[2], y[2], &c}};
  const int64_t area = (v[1].x - v[0].x) * (v[2].y - v[0].y) - (v[2].x - v[0].x) * (v[1].y - v[0].y);
  if (area == 0) return;
  if (st.cullMode == 2 && area > 0) return;  // clockwise on screen
  if (st.cullMode == 3 && area < 0) return;  // counter-clockwise on screen

  // Rows whose centres lie in [top, bottom).
  std::sort(v, v + 3, [](const TFixedVertex& p, const TFixedVertex& q) { return p.y < q.y; });
  int rowStart = int(QoCeilDiv(v[0].y, kQoSub));
  int rowEnd = int(QoCeilDiv(v[2].y, kQoSub));
  const int yFirst = std::max(rowStart, st.clipTop);
  const int yLast = std::min(rowEnd, st.clipBottom);
  if (yFirst >= yLast || st.clipLeft >= st.clipRight) return;

  TQoTriangleSetup s;
  SetupPlanes(st, a, b, c, x, y, &s);
  TQoRowBatcher rows(st, s);

  // Edges: the long one from top to bottom and the two short ones.
  const int64_t m = (v[1].x - v[0].x) * (v[2].y - v[0].y) - (v[2].x - v[0].x) * (v[1].y - v[0].y);
  const bool longIsLeft = m > 0;
  TQoEdge longEdge;
  longEdge.Init(v[0].x, v[0].y, v[2].x, v[2].y, yFirst);
  int longRow = yFirst;
  for (int part = 0; part < 2; ++part) {
    const TFixedVertex& top = v[part];
    const TFixedVertex& bottom = v[part + 1];
    if (top.y == bottom.y) continue;
    int from = std::max(yFirst, int(QoCeilDiv(top.y, kQoSub)));
    int to = std::min(yLast, int(QoCeilDiv(bottom.y, kQoSub)));
    if (from >= to) continue;
    TQoEdge shortEdge;
    shortEdge.Init(top.x, top.y, bottom.x, bottom.y, from);
    TQoEdge& le = longEdge;
    for (; longRow < from; ++longRow) le.Step();
    for (int y = from; y < to; ++y) {
      rows.Add(y, longIsLeft ? le.q : shortEdge.q, longIsLeft ? shortEdge.q : le.q);
      le.Step();
      ++longRow;
      shortEdge.Step();
    }
  }
  rows.Flush();
}

// Lines: one pixel per step along the major axis, the last pixel left out so that
// connected strips draw each pixel once.
void QoRasterLine(const TQoRasterState& st, const TQoRasterVertex& a, const TQoRasterVertex& b) {
  const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
  const double len = std::max(std::fabs(dx), std::fabs(dy));
  if (!(len >= 0.5) || !std::isfinite(len)) return;
  const double steps = std::floor(len + 0.5);
  // Only the steps near the clip rectangle are visited, however long the line.
  double t0 = 0.0, t1 = 1.0;
  auto clip = [&](double p, double q) {  // keeps t where p * t <= q
    if (p == 0) return q >= 0;
    const double r = q / p;
    if (p < 0) t0 = std::max(t0, r);
    else t1 = std::min(t1, r);
    return t0 <= t1;
  };
  if (!clip(-dx, a.x - (st.clipLeft - 1.0)) || !clip(dx, (st.clipRight + 1.0) - a.x) ||
      !clip(-dy, a.y - (st.clipTop - 1.0)) || !clip(dy, (st.clipBottom + 1.0) - a.y))
    return;
  const double first = std::max(0.0, std::ceil(t0 * steps)), last = std::min(steps - 1.0, std::floor(t1 * steps));
  for (double i = first; i <= last; ++i) {
    const float t = float(i / steps);
    TQoRasterVertex p;
    p.x = float(a.x + dx * (i / steps));
    p.y = float(a.y + dy * (i / steps));
    p.z = a.z + (b.z - a.z) * t;
    p.rhw = a.rhw + (b.rhw - a.rhw) * t;
    for (int k = 0; k < kAttrCount; ++k) p.attr[k] = st.gouraud ? a.attr[k] + (b.attr[k] - a.attr[k]) * t : a.attr[k];
    p.attr[kAttrU] = a.attr[kAttrU] + (b.attr[kAttrU] - a.attr[kAttrU]) * t;
    p.attr[kAttrV] = a.attr[kAttrV] + (b.attr[kAttrV] - a.attr[kAttrV]) * t;
    QoRasterPoint(st, p);
  }
}

// A point covers the pixel whose centre is nearest, ties going up and left.
void QoRasterPoint(const TQoRasterState& st, const TQoRasterVertex& p) {
  if (!(std::fabs(p.x) < 1e9f) || !(std::fabs(p.y) < 1e9f)) return;
  const int x = int(std::ceil(p.x - 0.5f)), y = int(std::ceil(p.y - 0.5f));
  if (x < st.clipLeft || x >= st.clipRight || y < st.clipTop || y >= st.clipBottom) return;
  TQoTriangleSetup s;
  s.originX = float(x);
  s.originY = float(y);
  s.z = TQoPlane{p.z, 0, 0};
  s.rhw = TQoPlane{p.rhw, 0, 0};
  s.perspective = false;
  s.flatColor = true;
  for (int k = 0; k < kAttrCount; ++k) {
    s.attr[k] = TQoPlane{p.attr[k], 0, 0};
    s.flat[k] = p.attr[k];
  }
  s.linear = st.textured && st.magLinear;
  TQoRowBatcher rows(st, s);
  rows.Add(y, x, x + 1);
  rows.Flush();
}

// Two triangles (a, b, c) and (a, c, d) that form a convex quad with affine attributes
// are drawn row by row as one: each row's span runs from the left outline to the right
// one, which by the fill rule are the pixels of the two triangles, and whole rows keep
// the spans long.
bool QoPlanQuad(const TQoRasterState& st, const TQoRasterVertex& a, const TQoRasterVertex& b,
                const TQoRasterVertex& c, const TQoRasterVertex& d, TQoQuadPlan* out) {
  TQoQuadPlan& plan = *out;
  plan.empty = true;
  const TQoRasterVertex* v[4] = {&a, &b, &c, &d};
  int64_t* x = plan.x;
  int64_t* y = plan.y;
  for (int i = 0; i < 4; ++i) {
    if (!(std::fabs(v[i]->x) < 32768.0f) || !(std::fabs(v[i]->y) < 32768.0f)) return false;
    x[i] = QoSnap(v[i]->x);
    y[i] = QoSnap(v[i]->y);
  }
  if (a.rhw != b.rhw || a.rhw != c.rhw || a.rhw != d.rhw) return false;
  if (a.z + c.z != b.z + d.z) return false;
  if (!AffineAttributes(a, b, c, d)) return false;
  // Convex: every corner turns the same way (and none is flat).
  int64_t turn[4];
  for (int i = 0; i < 4; ++i) {
    const int p = (i + 3) % 4, n = (i + 1) % 4;
    turn[i] = (x[i] - x[p]) * (y[n] - y[i]) - (x[n] - x[i]) * (y[i] - y[p]);
  }
  const bool clockwise = turn[0] > 0;  // on screen, y down
  for (int64_t t : turn)
    if (t == 0 || (t > 0) != clockwise) return false;
  if (st.cullMode == 2 && clockwise) return true;
  if (st.cullMode == 3 && !clockwise) return true;
  const int64_t minY = std::min({y[0], y[1], y[2], y[3]}), maxY = std::max({y[0], y[1], y[2], y[3]});
  plan.top = int(QoCeilDiv(minY, kQoSub));
  plan.bottom = int(QoCeilDiv(maxY, kQoSub));
  if (std::max(plan.top, st.clipTop) >= std::min(plan.bottom, st.clipBottom) || st.clipLeft >= st.clipRight)
    return true;
  plan.clockwise = clockwise;
  SetupPlanes(st, a, b, c, x, y, &plan.setup, &d);
  QoSetupFixed(st, plan.setup, &plan.fixed);
  plan.span = QoChooseSpan(st, plan.setup);
  plan.empty = false;
  return true;
}

void QoDrawQuadPlan(const TQoRasterState& st, const TQoQuadPlan& plan) {
  if (plan.empty) return;
  const int top = std::max(plan.top, st.clipTop), bottom = std::min(plan.bottom, st.clipBottom);
  if (top >= bottom || st.clipLeft >= st.clipRight) return;
  TQoQuadLines lines;
  if (QoQuadLines(plan, &lines)) {
    TQoRows rows;
    for (rows.y = top; rows.y < bottom; rows.y += kQoRowBatch) {
      rows.count = std::min(bottom - rows.y, kQoRowBatch);
      QoQuadRows(lines, st.clipLeft, st.clipRight, &rows);
      plan.span(st, plan.setup, plan.fixed, rows);
    }
    return;
  }
  const int64_t* x = plan.x;
  const int64_t* y = plan.y;
  // Outline edges, each walked from its upper end: going down the screen an edge bounds
  // the right side of a clockwise quad, going up the left side.
  struct TSide {
    TQoEdge edge[3];
    int from[3], to[3];
    int count = 0, active = 0;
  } sides[2];  // left, right
  for (int i = 0; i < 4; ++i) {
    const int n = (i + 1) % 4;
    if (y[i] == y[n]) continue;
    const bool down = y[n] > y[i];
    TSide& side = sides[down == plan.clockwise ? 1 : 0];
    const int u = down ? i : n, l = down ? n : i;
    const int from = std::max(top, int(QoCeilDiv(y[u], kQoSub))), to = std::min(bottom, int(QoCeilDiv(y[l], kQoSub)));
    if (from >= to || side.count == 3) continue;
    int k = side.count++;
    while (k > 0 && side.from[k - 1] > from) {  // kept in row order
      side.edge[k] = side.edge[k - 1];
      side.from[k] = side.from[k - 1];
      side.to[k] = side.to[k - 1];
      --k;
    }
    side.edge[k].Init(x[u], y[u], x[l], y[l], from);
    side.from[k] = from;
    side.to[k] = to;
  }
  TQoRowBatcher rows(st, plan.setup, plan.fixed, plan.span);
  // Runs of rows over which the same two edges bound the quad.
  int row = top;
  while (row < bottom) {
    int end = bottom;
    TQoEdge* at[2] = {nullptr, nullptr};
    for (int k = 0; k < 2; ++k) {
      TSide& side = sides[k];
      while (side.active < side.count && side.to[side.active] <= row) ++side.active;
      if (side.active == side.count) {
        end = row;
        continue;
      }
      if (side.from[side.active] > row) {
        end = row;
        continue;
      }
      at[k] = &side.edge[side.active];
      end = std::min(end, side.to[side.active]);
    }
    if (!at[0] || !at[1]) {  // no outline on a side here: nothing to draw
      for (TQoEdge* e : at)
        if (e) e->Step();
      ++row;
      continue;
    }
    rows.AddRun(row, end, at[0], at[1]);
    row = end;
  }
  rows.Flush();
}
