/*
 * Connects the editor's canvas to the engine: it opens a windowed display, puts the preview on the
 * modal stack and draws that stack into the back buffer on request. It also binds C++ methods as
 * Lua globals through one shared C function, CallBoundMethod, which finds its object, method and
 * extra values in the closure's upvalues.
 */
#include "canvasframe.h"

#include <algorithm>
#include <cstddef>

#include "core/graphics/renderer/renderer.h"
#include "core/script/script.h"
#include "core/window/screen.h"
#include "core/window/windowmanager.h"
#include "core/window/windowscript.h"
#include "preview.h"
#include "win/display/dxdisplayhandler.h"
#include "win/shell/platform.h"
#include "win/shell/settings.h"

void FillGameScreen(TWindowManager& manager) {
  if (TScreen* screen = WindowCast<TScreen>(manager.GetScreen())) screen->SetFill(true, TAnimWindow::kBackground);
}

void OpenCanvasDisplay(TPlatform& platform, int gameWidth, int gameHeight) {
  // Before the display handler is made: it then never takes up a low-video-memory
  // setting (16-bit full screen) that would leave the canvas blank.
  SetSetting(kSettingCanvasDisplay, "1");
  TRenderer::GetInstance();
  platform.SetDisplayMode(gameWidth, gameHeight, false);
  if (TWindowManager* windows = platform.GetWindowManager()) FillGameScreen(*windows);
}

TAnimWindow* CreateAnimWindow(TWindowManager& manager, int gameWidth, int gameHeight) {
  auto* preview = new TAnimWindow(gameWidth, gameHeight);
  manager.PushModal(preview);
  preview->SetGameSize(gameWidth, gameHeight);
  return preview;
}

bool RenderCanvasFrame(TWindowManager& manager, int gameWidth, int gameHeight, int offsetX, int offsetY) {
  TRenderer* renderer = TRenderer::GetInstance();
  // Every return after a successful BeginDraw must pass EndDraw, so all the refusals come first.
  if (!renderer || renderer->IsDrawing() || !renderer->BeginDraw(false)) return false;
  renderer->DrawRect(TRect(0, 0, gameWidth, gameHeight), TColor(0, 0, 0, 1), TTextureRef());
  // The blue area is the game rectangle moved by the offset and cut to the frame; the rest stays
  // black. For a 640 x 480 game at offset (-100, 50) it runs from (0, 50) to (540, 480). An offset
  // past the frame's size leaves no blue at all.
  const int right = gameWidth + std::min(offsetX, 0), bottom = gameHeight + std::min(offsetY, 0);
  if (right > std::max(offsetX, 0) && bottom > std::max(offsetY, 0))
    renderer->DrawRect(TRect(std::max(offsetX, 0), std::max(offsetY, 0), right, bottom), TColor(0, 0, 0.5f, 1), TTextureRef());
  // Must come before DrawModals, which draws the window where it then stands.
  if (TModalWindow* top = manager.GetTopModal()) top->SetPosition(offsetX, offsetY);
  manager.DrawModals(0);
  renderer->EndDraw(false);
  return true;
}

namespace {

// What a bound method's closure keeps besides its object and values.
struct TBoundMethod {
  TScriptMethodCall call;
  alignas(std::max_align_t) unsigned char method[32];
};

// Upvalues: the object, the TBoundMethod, the count of values, the values.
int CallBoundMethod(lua_State* L) {
  void* object = lua_touserdata(L, lua_upvalueindex(1));
  const auto* bound = static_cast<const TBoundMethod*>(lua_touserdata(L, lua_upvalueindex(2)));
  const int values = int(lua_tonumber(L, lua_upvalueindex(3)));
  if (!lua_checkstack(L, values)) {
    lua_pushstring(L, "stack overflow");
    lua_error(L);
  }
  // The values go on top of the script's arguments, whose indices stay as they were: a call with
  // one argument and two bound values gives the method three, the script's own at index 1.
  for (int i = 0; i < values; ++i) lua_pushvalue(L, lua_upvalueindex(4 + i));
  return bound->call(object, bound->method, L);
}

// Scripts announce the dialog they are making; the editor keeps nothing of it.
int LuaMakingDialog(lua_State*) { return 0; }

}  // namespace

bool BindScriptCall(lua_State* L, const char* name, void* object, const void* method, size_t methodSize,
                    TScriptMethodCall call, const std::vector<std::string>& values) {
  // Checked before anything is pushed, so a refusal leaves the Lua stack untouched. At the limit
  // the closure has 3 + 28 = 31 upvalues.
  if (values.size() > size_t(kMaxBoundValues) || methodSize > sizeof(TBoundMethod::method)) return false;
  // The key for lua_settable at the end, so it must lie below the closure. lua_pushcclosure
  // replaces the upvalues with the closure, and lua_settable pops both, leaving the stack
  // balanced.
  lua_pushstring(L, name);
  // Lua keeps the bare pointer and does not own the object, which must outlive the script's use of
  // the function.
  lua_pushlightuserdata(L, object);
  auto* bound = static_cast<TBoundMethod*>(lua_newuserdata(L, sizeof(TBoundMethod)));
  bound->call = call;
  std::memcpy(bound->method, method, methodSize);
  lua_pushnumber(L, lua_Number(values.size()));
  for (const std::string& value : values) lua_pushlstring(L, value.data(), value.size());
  lua_pushcclosure(L, &CallBoundMethod, 3 + int(values.size()));
  lua_settable(L, LUA_GLOBALSINDEX);
  return true;
}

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
