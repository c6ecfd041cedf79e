#include "core/graphics/renderer/graphicsshellseams.h"

#include "core/graphics/codecs/jpeg2000codec.h"
#include "core/graphics/renderer/renderer.h"
#include "core/graphics/renderer/rendererdisplayseam.h"
#include "core/text/qominivecdraw.h"
#include "win/display/shelldisplayplatform.h"
#include "win/shell/rendererseam.h"

namespace {

class TGraphicsRendererSeam : public TRendererSeam {
 public:
  void RegisterJpeg2000Codecs() override { ::RegisterJpeg2000Codecs(); }
  void ClearJpeg2000Codecs() override { ::ClearJpeg2000Codecs(); }
  void PopClipRect() override { TRenderer::GetInstance()->PopClipRect(); }
  void PushClipRect(const TRect& rect) override { TRenderer::GetInstance()->PushClipRect(rect); }
  void DestroyRenderer() override { TRenderer::Destroy(); }
  void DeleteVectorRasteriser(TQoMiniVecDraw* draw) override { delete draw; }
};

TGraphicsRendererSeam gRendererSeam;

}  // namespace

void InstallGraphicsShellSeams() {
  SetRendererSeam(&gRendererSeam);
  InstallRendererDisplaySeam();
  InstallShellDisplayPlatform();
}

void RemoveGraphicsShellSeams() {
  RemoveShellDisplayPlatform();
  RemoveRendererDisplaySeam();
  SetRendererSeam(nullptr);
}
