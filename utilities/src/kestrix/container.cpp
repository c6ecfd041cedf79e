#include "container.h"

#include <cstdio>
#include <memory>

#include "actions.h"
#include "core/files/safewriter.h"
#include "core/script/script.h"
#include "core/script/scriptbudget.h"
#include "editor.h"
#include "fxsprite.h"

namespace {

std::string TwoDecimals(f32 value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", double(value));
  return text;
}

}  // namespace

std::string ContainerText(TEditor& editor) {
  std::string text;
  TLayerList& layers = editor.GetLayers();
  for (int i = 0; i < layers.GetCount(); ++i) {
    f32 x = 0, y = 0;
    editor.GetPreview().GetSystemPosition(i, x, y);
    const std::string& name = layers.Get(i).name;
    text += "CreateFx{spec=\"" + name + ".lua\",x=" + TwoDecimals(x) + ",y=" + TwoDecimals(y) + ",layer=0};\n";
  }
  return text;
}

bool SaveContainer(TEditor& editor, const std::string& path) {
  const std::string text = ContainerText(editor);
  TStr reason;
  if (!WriteFileSafely(path.c_str(), text.data(), text.size(), &reason)) {
    OutputText("Couldn't save container file [" + path + "]");
    editor.GetView().ReportError("Couldn't save container file [" + path + "]: " + reason.CStr() + ".");
    return false;
  }
  const bool layersSaved = editor.GetLayers().SaveAll();
  OutputText("particle container file saved.");
  editor.GetLayers().SetContainerPath(path);
  return layersSaved;
}

namespace {

int LuaCreateFx(lua_State* L) {
  TEditor* editor = static_cast<TEditor*>(lua_touserdata(L, lua_upvalueindex(1)));
  const std::string* folder = static_cast<const std::string*>(lua_touserdata(L, lua_upvalueindex(2)));
  const int top = lua_gettop(L);
  double x = 0, y = 0;
  std::string spec;
  if (lua_istable(L, 1)) {
    lua_pushstring(L, "x");
    lua_gettable(L, 1);
    if (lua_isnumber(L, -1)) x = lua_tonumber(L, -1);
    lua_pushstring(L, "y");
    lua_gettable(L, 1);
    if (lua_isnumber(L, -1)) y = lua_tonumber(L, -1);
    lua_pushstring(L, "spec");
    lua_gettable(L, 1);
    if (lua_isstring(L, -1)) spec = lua_tostring(L, -1);
  }
  lua_settop(L, top);
  const std::string path = folder->empty() ? spec : *folder + "/" + spec;
  editor->Record<AddLayerAction>(path, TVec2(f32(x), f32(y)));
  return 0;
}

}  // namespace

void RunContainer(TEditor& editor, const std::string& text, const std::string& folder) {
  auto script = std::make_unique<TScript>();
  lua_State* L = script->GetState();
  lua_pushstring(L, "CreateFx");
  lua_pushlightuserdata(L, &editor);
  lua_pushlightuserdata(L, const_cast<std::string*>(&folder));
  lua_pushcclosure(L, &LuaCreateFx, 2);
  lua_settable(L, LUA_GLOBALSINDEX);
  // Its time includes the layers its lines load (each also limited on its own).
  TScriptBudget budget(L, kContainerBudgetMs);
  script->DoLuaString(text.c_str(), i32(text.size()));
  // The layers it loaded report through the preview; the container's own state has no
  // place to report to but the log.
  if (budget.IsExceeded()) OutputText("Container stopped: " + budget.GetMessage());
}
