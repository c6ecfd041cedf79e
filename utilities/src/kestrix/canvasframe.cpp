#include "canvasframe.h"

#include <algorithm>

#include "core/graphics/renderer/renderer.h"
#include "core/script/script.h"
#include "core/window/screen.h"
#include "core/window/windowmanager.h"
#include "core/window/windowscript.h"
#include "preview.h"

void FillGameScreen(TWindowManager& manager) {
  if (TScreen* screen = WindowCast<TScreen>(manager.GetScreen())) screen->SetFill(true, TAnimWindow::kBackground);
}

TAnimWindow* CreateAnimWindow(TWindowManager& manager, int gameWidth, int gameHeight) {
  auto* preview = new TAnimWindow(gameWidth, gameHeight);
  manager.PushModal(preview);
  preview->SetGameSize(gameWidth, gameHeight);
  return preview;
}

bool RenderCanvasFrame(TWindowManager& manager, int gameWidth, int gameHeight, int offsetX, int offsetY) {
  TRenderer* renderer = TRenderer::GetInstance();
  if (!renderer || renderer->IsDrawing() || !renderer->BeginDraw(false)) return false;
  renderer->DrawRect(TRect(0, 0, gameWidth, gameHeight), TColor(0, 0, 0, 1), TTextureRef());
  const int right = gameWidth + std::min(offsetX, 0), bottom = gameHeight + std::min(offsetY, 0);
  if (right > std::max(offsetX, 0) && bottom > std::max(offsetY, 0))
    renderer->DrawRect(TRect(std::max(offsetX, 0), std::max(offsetY, 0), right, bottom), TColor(0, 0, 0.5f, 1), TTextureRef());
  if (TModalWindow* top = manager.GetTopModal()) top->SetPosition(offsetX, offsetY);
  manager.DrawModals(0);
  renderer->EndDraw(false);
  return true;
}

namespace {

// Scripts announce the dialog they are making; the editor keeps nothing of it.
int LuaMakingDialog(lua_State*) { return 0; }

}  // namespace

void RegisterCanvasScriptFunctions(TWindowManager& manager) {
  lua_register(manager.GetScript()->GetState(), "MakingDialog", &LuaMakingDialog);
}

TInputEvent CanvasMouseEvent(u32 type, int x, int y) {
  TInputEvent event;
  event.mType = type;
  event.mX = x;
  event.mY = y;
  return event;
}
