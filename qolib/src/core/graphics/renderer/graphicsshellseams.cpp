/*
 * Answers the shell's renderer and display requests by passing them to the TRenderer singleton and
 * to the display seam that the renderer installs. The display side is a wrapper that forwards its
 * calls and adds one step, making the text drawer after a display set-up. Both seams share that
 * drawer: SetDisplay makes it, and it is freed with the renderer, on request or at removal.
 * InstallGraphicsShellSeams must run first, since it gives the wrapper its inner seam.
 */
#include "core/graphics/renderer/graphicsshellseams.h"

#include <memory>

#include "core/graphics/codecs/jpeg2000codec.h"
#include "core/graphics/texture.h"
#include "core/graphics/renderer/renderer.h"
#include "core/graphics/renderer/rendererdisplayseam.h"
#include "core/graphics/renderer/renderervecdevice.h"
#include "core/text/qominivecdraw.h"
#include "core/text/textlayout.h"
#include "win/display/shelldisplayplatform.h"
#include "win/shell/displayseam.h"
#include "win/shell/rendererseam.h"

namespace {

// The vector drawer that text is drawn with: one per renderer, made on the first ready
// display and calibrated there once.
std::unique_ptr<TQoMiniVecDraw> gTextDrawer;

// Unregistered before it is freed, so text drawing is not left with a dangling pointer; a drawer
// that someone else registered stays in place.
void DeleteTextDrawer() {
  if (GetTextDrawer() == gTextDrawer.get()) SetTextDrawer(nullptr);
  gTextDrawer.reset();
}

class TGraphicsRendererSeam : public TRendererSeam {
 public:
  // The leading :: names the free function; without it the method would call itself.
  void RegisterJpeg2000Codecs() override { ::RegisterJpeg2000Codecs(); }
  void ClearJpeg2000Codecs() override { ::ClearJpeg2000Codecs(); }
  void PopClipRect() override { TRenderer::GetInstance()->PopClipRect(); }
  void PushClipRect(const TRect& rect) override { TRenderer::GetInstance()->PushClipRect(rect); }
  // The drawer was calibrated against this renderer's device, so it goes first.
  void DestroyRenderer() override {
    DeleteTextDrawer();
    TRenderer::Destroy();
  }
  void DeleteVectorRasteriser(TQoMiniVecDraw* draw) override {
    // gTextDrawer owns its object, so that one is released through its owner; a plain delete here
    // would have it freed twice. A different drawer is unregistered if it is the current one, then
    // deleted.
    if (draw == gTextDrawer.get()) {
      DeleteTextDrawer();
      return;
    }
    if (GetTextDrawer() == draw) SetTextDrawer(nullptr);
    delete draw;
  }
  // Called for its effect: GetInstance makes the renderer on first use, and repeating it makes no
  // second one.
  void CreateRenderer() override { TRenderer::GetInstance(); }
  bool ToggleStats() override { return TRenderer::GetInstance()->ToggleStats(); }
  bool GetViewport(TRect* out) override {
    TRenderer::GetInstance()->GetViewport(*out);
    return true;
  }
  std::shared_ptr<TTexture> LoadPlainTexture(const TStr& name) override { return TTexture::GetSimple(name); }
};

// The renderer's display seam, plus the text drawer after the first display set-up
// that leaves the display ready (a failed one leaves it to the next).
class TGraphicsDisplaySeam : public TDisplaySeam {
 public:
  void SetInner(TDisplaySeam* inner) { mInner = inner; }

  bool HasDisplayHandler() override { return mInner->HasDisplayHandler(); }
  bool IsDisplayReady() override { return mInner->IsDisplayReady(); }
  i32 DrawMouse() override { return mInner->DrawMouse(); }
  void SetDisplay(i32 w, i32 h, bool fullScreen, bool hasExternalParent) override {
    // The inner set-up goes first, since it decides whether the display is ready. Later mode
    // changes keep the existing drawer; after DestroyRenderer the pointer is null, so the next
    // ready display makes a new one.
    mInner->SetDisplay(w, h, fullScreen, hasExternalParent);
    if (gTextDrawer || !mInner->IsDisplayReady()) return;
    gTextDrawer = std::make_unique<TQoMiniVecDraw>(GetRendererVecDevice());
    gTextDrawer->Calibrate();
    SetTextDrawer(gTextDrawer.get());
  }
  void SetVSync(bool on) override { mInner->SetVSync(on); }
  void OnOutOfVideoMemory() override { mInner->OnOutOfVideoMemory(); }
  bool GetDisplaySize(i32* w, i32* h, bool* fullScreen) override { return mInner->GetDisplaySize(w, h, fullScreen); }
  bool SetFullScreen(bool fullScreen) override { return mInner->SetFullScreen(fullScreen); }
  bool IsDeviceValid() override { return mInner->IsDeviceValid(); }
  void Restore() override { mInner->Restore(); }
  void ResetWorkingCount() override { mInner->ResetWorkingCount(); }
  void UpdateDesktopMode() override { mInner->UpdateDesktopMode(); }
  bool RefreshCursor() override { return mInner->RefreshCursor(); }
  void UpdateMouseBounds() override { mInner->UpdateMouseBounds(); }
  TPoint DrawMouseAt(i32 x, i32 y) override { return mInner->DrawMouseAt(x, y); }
  void EraseMouse() override { mInner->EraseMouse(); }
  TPoint GetMousePosition() override { return mInner->GetMousePosition(); }
  TPoint GetWindowOrigin() override { return mInner->GetWindowOrigin(); }
  void ShowMouse(bool show) override { mInner->ShowMouse(show); }
  void SetMouseImage(const std::shared_ptr<TTexture>& image, i32 hotX, i32 hotY) override {
    mInner->SetMouseImage(image, hotX, hotY);
  }
  bool IsFlipDone() override { return mInner->IsFlipDone(); }
  void CalibrateTexelOffset() override { mInner->CalibrateTexelOffset(); }

 private:
  TDisplaySeam* mInner = nullptr;
};

constinit TGraphicsRendererSeam gRendererSeam;
constinit TGraphicsDisplaySeam gDisplaySeam;

}  // namespace

void InstallGraphicsShellSeams() {
  SetRendererSeam(&gRendererSeam);
  InstallRendererDisplaySeam();
  // Taken between the two installs: after the renderer's seam is in place, and before gDisplaySeam
  // is, or the wrapper would forward to itself without end.
  gDisplaySeam.SetInner(&GetDisplaySeam());
  SetDisplaySeam(&gDisplaySeam);
  InstallShellDisplayPlatform();
}

void RemoveGraphicsShellSeams() {
  RemoveShellDisplayPlatform();
  DeleteTextDrawer();
  RemoveRendererDisplaySeam();
  SetRendererSeam(nullptr);
}
