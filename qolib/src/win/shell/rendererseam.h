// What the platform needs of the renderer side of graphics: the JPEG-2000 codec table,
// the renderer singleton's creation, clip stack, viewport, statistics overlay and end,
// the plain textures the cursor is made from, and the vector-shape rasteriser that the
// first display set-up makes.
#pragma once

#include <memory>

#include "core/base/trect.h"
#include "core/base/tstr.h"

class TQoMiniVecDraw;
class TTexture;

class TRendererSeam {
 public:
  virtual ~TRendererSeam() = default;

  virtual void RegisterJpeg2000Codecs() {}
  virtual void ClearJpeg2000Codecs() {}
  virtual void PopClipRect() {}
  virtual void PushClipRect(const TRect& rect) { (void)rect; }
  virtual void DestroyRenderer() {}
  virtual void DeleteVectorRasteriser(TQoMiniVecDraw* draw) { (void)draw; }

  // Creates the renderer (and with it the display handler) unless it exists.
  virtual void CreateRenderer() {}
  // Flips the statistics overlay; true when it was on before.
  virtual bool ToggleStats() { return false; }
  // The renderer's viewport; false without a renderer.
  virtual bool GetViewport(TRect* out) {
    (void)out;
    return false;
  }
  // A plain in-memory texture read from an engine file; null when it cannot be read.
  virtual std::shared_ptr<TTexture> LoadPlainTexture(const TStr& name) {
    (void)name;
    return nullptr;
  }
};

void SetRendererSeam(TRendererSeam* seam);  // null: no renderer
TRendererSeam& GetRendererSeam();
