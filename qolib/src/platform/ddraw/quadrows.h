// The rows of a convex quad from the lines of its edges, several rows at once.
//
// On a convex outline a row's left end is the rightmost of the left edges' lines there
// (a line taken on past its own edge runs outside the quad), and its right end the
// leftmost of the right edges'. Rounding up to the next pixel centre keeps that order, so
// each row's pixels follow from all the lines at once, with no edge walked down from row
// to row and no division set up per edge: the same pixels as the exact edges give.
#pragma once

#include <cstdint>

#include "platform/ddraw/raster.h"

struct TQoQuadLines {
  int top = 0;               // the row of k = 0
  int originX = 0;           // columns are counted from here
  int left = 0, count = 0;   // lines [0, left) bound the left side, [left, count) the right
  // Line i's first column at or right of it on row top + k is
  // ceil((n[i] + k * s[i]) / d[i]) + originX: integers small enough that single floats
  // hold them and divide them with the quotient's ceiling exact.
  float n[4], s[4], d[4];
};

// The lines of a planned quad over its rows. False when the quad is too large (or too
// far out) for the values to stay exact in floats: its edges are then walked.
bool QoQuadLines(const TQoQuadPlan& plan, TQoQuadLines* out);
// Rows [rows->y, rows->y + rows->count) of the quad, clipped to [clipLeft, clipRight);
// a row the clip leaves empty spans no pixels. The rows must lie within the quad's.
void QoQuadRows(const TQoQuadLines& lines, int clipLeft, int clipRight, TQoRows* rows);
