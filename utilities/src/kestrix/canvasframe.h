// What the editor's canvas asks of the engine, kept apart from the toolkit: the preview
// window on the modal stack, one rendered frame of the modal windows, and the input
// events its mouse handlers send.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "core/base/inputevent.h"

class TAnimWindow;
class TPlatform;
class TWindowManager;
struct lua_State;

// The colour of the game screen under every modal window.
void FillGameScreen(TWindowManager& manager);
// The engine's display for the canvas: a window of the game size whose frames the
// canvas copies, never full screen, with the game screen filled.
void OpenCanvasDisplay(TPlatform& platform, int gameWidth, int gameHeight);
// A new preview of the game size pushed on the modal stack, which owns it from then on.
TAnimWindow* CreateAnimWindow(TWindowManager& manager, int gameWidth, int gameHeight);
// Renders the modal windows into the back buffer without presenting it, the top one at
// the scroll offset. False when the renderer was inside another frame or could not begin one.
bool RenderCanvasFrame(TWindowManager& manager, int gameWidth, int gameHeight, int offsetX, int offsetY);
// The window script's functions the canvas defines: MakingDialog(name), which does nothing.
void RegisterCanvasScriptFunctions(TWindowManager& manager);
// A canvas mouse event at client pixel (x, y) as the engine's input event.
TInputEvent CanvasMouseEvent(u32 type, int x, int y);

// A method bound as a script function: how to call it on its object.
using TScriptMethodCall = int (*)(void* object, const void* method, lua_State* L);
// The most values a binding can carry besides its object and method.
constexpr int kMaxBoundValues = 28;
// The untyped half of BindScriptMethod.
bool BindScriptCall(lua_State* L, const char* name, void* object, const void* method, size_t methodSize,
                    TScriptMethodCall call, const std::vector<std::string>& values);

// Makes `method` of `object` the script's global function `name`. The values given here
// follow the script's own arguments on the stack when it calls, so one method can serve
// several names. False (nothing bound) with more than kMaxBoundValues values.
template <class T>
bool BindScriptMethod(lua_State* L, const char* name, T* object, int (T::*method)(lua_State*),
                      const std::vector<std::string>& values = {}) {
  using TMethod = int (T::*)(lua_State*);
  const TScriptMethodCall call = [](void* target, const void* bytes, lua_State* state) {
    TMethod bound;
    std::memcpy(&bound, bytes, sizeof bound);
    return (static_cast<T*>(target)->*bound)(state);
  };
  return BindScriptCall(L, name, object, &method, sizeof method, call, values);
}
