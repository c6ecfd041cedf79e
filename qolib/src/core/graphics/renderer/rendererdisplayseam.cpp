/*
 * Passes the platform shell's questions and requests about the display on to the display handler.
 * One static object implements the shell's interface and keeps no state: calls look the handler up
 * afresh, so the object may be installed before a handler exists and starts to use one as soon as
 * it is there. Until then requests do nothing and questions get a neutral answer such as false or
 * -1. SetDisplay is the exception, as it reaches the handler through the renderer.
 */
#include "core/graphics/renderer/rendererdisplayseam.h"

#include "core/graphics/renderer/renderer.h"
#include "win/shell/displayseam.h"

namespace {

class TRendererDisplaySeam : public TDisplaySeam {
 public:
  // Called from the cursor thread: only the handler's ready flags and its locked draw.
  bool HasDisplayHandler() override { return TDXDisplayHandler::GetInstance() != nullptr; }
  bool IsDisplayReady() override {
    // The pointer is fetched once into a local, so the null test and the call use the same
    // handler.
    TDXDisplayHandler* handler = TDXDisplayHandler::GetInstance();
    return handler && handler->IsReady();
  }
  i32 DrawMouse() override {
    // Passes (-1, -1) instead of a position and hands back just the x of the resulting point.
    // Without a handler the answer is -1, the same x that DrawMouseAt gives in that case.
    TDXDisplayHandler* handler = TDXDisplayHandler::GetInstance();
    return handler ? handler->DrawMouse(-1, -1).x : -1;
  }

  void SetDisplay(i32 w, i32 h, bool fullScreen, bool hasExternalParent) override {
    TRenderer::GetInstance()->GetDisplayHandler()->SetDisplay(w, h, fullScreen, false, false, hasExternalParent);
  }
  void SetVSync(bool on) override {
    if (TDXDisplayHandler* handler = TDXDisplayHandler::GetInstance()) handler->SetVSync(on);
  }
  void OnOutOfVideoMemory() override {
    if (TDXDisplayHandler* handler = TDXDisplayHandler::GetInstance()) handler->OnOutOfVideoMemory();
  }

  // The window layer's calls: nothing (or "none") until the renderer made its handler.
  bool GetDisplaySize(i32* w, i32* h, bool* fullScreen) override {
    TDXDisplayHandler* handler = TDXDisplayHandler::GetInstance();
    // On false the three outputs are left untouched, so a caller must test the result before it
    // reads them.
    if (!handler) return false;
    handler->GetDisplaySize(w, h, fullScreen);
    return true;
  }
  bool SetFullScreen(bool fullScreen) override {
    TDXDisplayHandler* handler = TDXDisplayHandler::GetInstance();
    return handler && handler->SetFullScreen(fullScreen);
  }
  bool IsDeviceValid() override {
    TDXDisplayHandler* handler = TDXDisplayHandler::GetInstance();
    return handler && handler->IsDeviceValid();
  }
  void Restore() override {
    if (TDXDisplayHandler* handler = TDXDisplayHandler::GetInstance()) handler->Restore();
  }
  void ResetWorkingCount() override {
    if (TDXDisplayHandler* handler = TDXDisplayHandler::GetInstance()) handler->ResetWorkingCount();
  }
  void UpdateDesktopMode() override {
    if (TDXDisplayHandler* handler = TDXDisplayHandler::GetInstance()) handler->UpdateDesktopMode();
  }
  bool RefreshCursor() override {
    TDXDisplayHandler* handler = TDXDisplayHandler::GetInstance();
    return handler && handler->RefreshCursor();
  }
  void UpdateMouseBounds() override {
    if (TDXDisplayHandler* handler = TDXDisplayHandler::GetInstance()) handler->UpdateMouseBounds();
  }
  TPoint DrawMouseAt(i32 x, i32 y) override {
    TDXDisplayHandler* handler = TDXDisplayHandler::GetInstance();
    return handler ? handler->DrawMouse(x, y) : TPoint(-1, -1);
  }
  void EraseMouse() override {
    if (TDXDisplayHandler* handler = TDXDisplayHandler::GetInstance()) handler->EraseMouse();
  }
  TPoint GetMousePosition() override {
    TDXDisplayHandler* handler = TDXDisplayHandler::GetInstance();
    // The return type has no room for a failure, so a missing handler yields a default-constructed
    // point; HasDisplayHandler tells the cases apart.
    return handler ? handler->GetMousePosition() : TPoint();
  }
  TPoint GetWindowOrigin() override {
    TDXDisplayHandler* handler = TDXDisplayHandler::GetInstance();
    return handler ? handler->GetWindowOrigin() : TPoint();
  }
  void ShowMouse(bool show) override {
    if (TDXDisplayHandler* handler = TDXDisplayHandler::GetInstance()) handler->ShowMouse(show);
  }
  void SetMouseImage(const std::shared_ptr<TTexture>& image, i32 hotX, i32 hotY) override {
    if (TDXDisplayHandler* handler = TDXDisplayHandler::GetInstance()) handler->SetMouseImage(0, image, hotX, hotY, false);
  }
  bool IsFlipDone() override {
    TDXDisplayHandler* handler = TDXDisplayHandler::GetInstance();
    return handler && handler->IsFlipDone();
  }
  void CalibrateTexelOffset() override {
    if (TDXDisplayHandler* handler = TDXDisplayHandler::GetInstance()) handler->CalibrateTexelOffset();
  }
};

// constinit has the object initialised at compile time, so an install made from another file's
// static initialiser already finds it complete.
constinit TRendererDisplaySeam gSeam;

}  // namespace

void InstallRendererDisplaySeam() { SetDisplaySeam(&gSeam); }

void RemoveRendererDisplaySeam() { SetDisplaySeam(nullptr); }
