// The rows of a convex quad from the lines of its edges, several rows at once.
//
// On a convex outline a row's left end is the rightmost of the left edges' lines there
// (a line taken on past its own edge runs outside the quad), and its right end the
// leftmost of the right edges'. Rounding up to the next pixel centre keeps that order, so
// each row's pixels follow from all the lines at once, several rows in a vector, with no
// edge walked down from row to row: the same pixels as the exact edges give.
#pragma once

#include <cstdint>

#include "platform/ddraw/raster.h"

struct TQoQuadLines {
  int top = 0;      // the row of k = 0
  int originX = 0;  // columns are counted from here
  // Line i (edge i of the quad, from corner i to the next) has its first column at or
  // right of it on row top + k at floor(at[i] + k * step[i]) + originX, exact for the
  // quads whose lines are taken. keepLeft[i] is infinity when the line bounds the left
  // side (minus infinity otherwise), keepRight[i] minus infinity when it bounds the right
  // side: a row's left end is the largest of min(column, keepLeft), its right end the
  // smallest of max(column, keepRight), every line taken the same way.
  float at[4], step[4], keepLeft[4], keepRight[4];
};

// The lines of a planned quad over its rows. False when the quad is too large (or too
// far out) for the values to stay exact in floats: its edges are then walked.
bool QoQuadLines(const TQoQuadPlan& plan, TQoQuadLines* out);
// Rows [rows->y, rows->y + rows->count) of the quad, clipped to [clipLeft, clipRight);
// a row the clip leaves empty spans no pixels. The rows must lie within the quad's.
void QoQuadRows(const TQoQuadLines& lines, int clipLeft, int clipRight, TQoRows* rows);
