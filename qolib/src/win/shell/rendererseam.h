// What the platform needs of the renderer side of graphics: the JPEG-2000 codec table,
// the renderer singleton's clip stack and end, and the vector-shape rasteriser that the
// first display set-up makes.
#pragma once

#include "core/base/trect.h"

class TQoMiniVecDraw;

class TRendererSeam {
 public:
  virtual ~TRendererSeam() = default;

  virtual void RegisterJpeg2000Codecs() {}
  virtual void ClearJpeg2000Codecs() {}
  virtual void PopClipRect() {}
  virtual void PushClipRect(const TRect& rect) { (void)rect; }
  virtual void DestroyRenderer() {}
  virtual void DeleteVectorRasteriser(TQoMiniVecDraw* draw) { (void)draw; }
};

void SetRendererSeam(TRendererSeam* seam);  // null: no renderer
TRendererSeam& GetRendererSeam();
