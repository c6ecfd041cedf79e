// Turns a textured rectangle (four corners, top-left, top-right, bottom-right,
// bottom-left) into four 2-D vertices.
#pragma once

#include "core/base/tcolor.h"
#include "core/base/tmat3.h"
#include "core/base/tvec.h"
#include "core/graphics/renderer/vertex.h"

// corners are transformed by m in place, so the caller gets them back; uv[0] is the
// top-left and uv[1] the bottom-right texture coordinate. Colour channels are cut to
// their low 8 bits (not clamped); alpha is clamped to 0..255.
void BuildQuadVertices(const TVec2& offset, TVertex out[4], TVec2 corners[4], const TVec2 uv[2], const TMat3& m,
                       f32 alpha, const TColor& colour);
