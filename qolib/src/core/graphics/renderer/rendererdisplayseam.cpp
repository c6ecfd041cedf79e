#include "core/graphics/renderer/rendererdisplayseam.h"

#include "core/graphics/renderer/renderer.h"
#include "win/shell/displayseam.h"

namespace {

class TRendererDisplaySeam : public TDisplaySeam {
 public:
  // Called from the cursor thread: only the handler's ready flags and its locked draw.
  bool HasDisplayHandler() override { return TDXDisplayHandler::GetInstance() != nullptr; }
  bool IsDisplayReady() override {
    TDXDisplayHandler* handler = TDXDisplayHandler::GetInstance();
    return handler && handler->IsReady();
  }
  i32 DrawMouse() override {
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
};

TRendererDisplaySeam gSeam;

}  // namespace

void InstallRendererDisplaySeam() { SetDisplaySeam(&gSeam); }

void RemoveRendererDisplaySeam() { SetDisplaySeam(nullptr); }
