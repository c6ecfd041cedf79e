#include "previewenv.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "core/base/log.h"
#include "core/particles/luaparticlesystem.h"
#include "core/script/script.h"
#include "slidermath.h"

float TPropertyControls::AddSlider(float value, const char*, float, float) { return value; }
void TPropertyControls::AddTexturePick(const char*, const char*) {}
void TPropertyControls::AddColorPick(int, int, int, int, const char*) {}
void TPropertyControls::AddDoc(const char*, const char*) {}
void TPropertyControls::BeginChoice(const char*) {}
void TPropertyControls::AddChoiceItem(const char*, const char*, bool) {}
void TPropertyControls::AddGraph(const char*, const char*, const char*, const char*) {}

namespace {

TPropertyControls gDefaultControls;
TPropertyControls* gControls = &gDefaultControls;

// Script errors and engine failures reported while a layer runs.
class TKestrixFailureHandler : public TFailure {
 public:
  void Fail(const char* message, i32 line, const char*) override {
    if (mSink) mSink->SetErrorText(TStr::Format("Line %d: %s", line, message).CStr());
  }
  void DebugPrint(const char* text) override {
    if (mSink) mSink->SetErrorText(text);
  }
  TErrorSink* mSink = nullptr;
};
TKestrixFailureHandler gFailureHandler;

}  // namespace

TErrorSink::~TErrorSink() {
  if (gFailureHandler.mSink != this) return;
  gFailureHandler.mSink = nullptr;
  if (GetFailureHandler() == &gFailureHandler) SetFailureHandler(nullptr);
}

namespace {

TErrorSink* SinkOf(lua_State* L) { return static_cast<TErrorSink*>(lua_touserdata(L, lua_upvalueindex(1))); }

int LuaSetErrorText(lua_State* L) {
  if (TErrorSink* sink = SinkOf(L)) sink->SetErrorText(lua_isstring(L, 1) ? lua_tostring(L, 1) : "");
  return 0;
}

void NeedArgs(lua_State* L, int count) {
  if (lua_gettop(L) < count) {
    lua_pushstring(L, "error: not enough arguments");
    lua_error(L);
  }
}

const char* Text(lua_State* L, int index) { return lua_isstring(L, index) ? lua_tostring(L, index) : ""; }

// A control on the Properties page costs far more than an instruction, and copies its
// texts: a limited run counts it so, and looks at its clock after each one.
constexpr int kControlCost = 1000;
void ChargeControl(lua_State* L, std::initializer_list<int> texts) {
  lua_chargehook(L, kControlCost);
  for (int index : texts) lua_chargebytes(L, lua_strlen(L, index));
}

bool Editing(lua_State* L) { return lua_toboolean(L, lua_upvalueindex(1)) != 0; }

int GuiSlider(lua_State* L) {
  NeedArgs(L, 4);
  f32 value = f32(lua_tonumber(L, 1));
  if (Editing(L)) {
    ChargeControl(L, {2});
    const std::string problem = SliderNumbersProblem(Text(L, 2), lua_tonumber(L, 1), lua_tonumber(L, 3), lua_tonumber(L, 4));
    if (!problem.empty() && gFailureHandler.mSink) gFailureHandler.mSink->SayNote(problem);
    value = gControls->AddSlider(value, Text(L, 2), f32(lua_tonumber(L, 3)), f32(lua_tonumber(L, 4)));
  }
  lua_pushnumber(L, value);
  return 1;
}

int GuiPickTexture(lua_State* L) {
  NeedArgs(L, 2);
  // The text stays on the stack: no copy of a long one.
  const char* value = Text(L, 1);
  if (Editing(L)) {
    ChargeControl(L, {1, 2});
    gControls->AddTexturePick(value, Text(L, 2));
  }
  if (lua_isstring(L, 1))
    lua_pushvalue(L, 1);  // a number was turned into its text in place
  else
    lua_pushstring(L, "");
  return 1;
}

int GuiColorPick(lua_State* L) {
  NeedArgs(L, 5);
  const double r = lua_tonumber(L, 1), g = lua_tonumber(L, 2), b = lua_tonumber(L, 3), a = lua_tonumber(L, 4);
  if (Editing(L)) ChargeControl(L, {5});
  if (Editing(L)) gControls->AddColorPick(int(r), int(g), int(b), int(a), Text(L, 5));
  // The components as two-decimal texts give them, so both forms agree with the control.
  lua_getglobal(L, "Color");
  for (double c : {r, g, b, a}) lua_pushnumber(L, std::atof(TStr::Format("%.2f", c / 255).CStr()));
  lua_call(L, 4, 1);
  return 1;
}

int GuiDoc(lua_State* L) {
  NeedArgs(L, 2);
  if (Editing(L)) ChargeControl(L, {1, 2});
  if (Editing(L)) gControls->AddDoc(Text(L, 1), Text(L, 2));
  return 0;
}

int GuiSelect(lua_State* L) {
  NeedArgs(L, 3);
  if (Editing(L)) {
    ChargeControl(L, {2});
    gControls->BeginChoice(Text(L, 2));
    if (lua_istable(L, 3)) {
      lua_pushnil(L);
      while (lua_next(L, 3) != 0) {
        lua_chargehook(L, 1);  // an entry of a long table that is no row
        if (lua_istable(L, -1)) {
          const int item = lua_gettop(L);
          lua_pushstring(L, "description");
          lua_gettable(L, item);
          lua_pushstring(L, "value");
          lua_gettable(L, item);
          // Compared before lua_tostring turns a number on the stack into text.
          const bool selected = lua_equal(L, -1, 1) != 0;
          // Both texts stay on the stack while the row is made.
          ChargeControl(L, {item + 1, item + 2});
          gControls->AddChoiceItem(Text(L, item + 1), Text(L, item + 2), selected);
          lua_settop(L, item);
        }
        lua_pop(L, 1);
      }
    }
  }
  lua_pushvalue(L, 1);
  return 1;
}

// A number with two decimals appended to the text, charged as the instruction it is.
void AppendValue(lua_State* L, std::string& out, const char* format, double value) {
  lua_chargehook(L, 1);
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  out += text;
}

// The texts the graph control is built from: "n,time,v...,time,v...," and the a/b lists.
// Grown in place (a long table's text is made once, not copied per value) and charged a
// value at a time.
void GraphTexts(lua_State* L, std::string* points, std::string* a, std::string* b) {
  int curves = 1;
  if (lua_isnumber(L, 2)) {
    AppendValue(L, *a, "%.2f", lua_tonumber(L, 2));
    AppendValue(L, *b, "%.2f", lua_tonumber(L, 3));
  } else {
    curves = lua_istable(L, 2) ? int(lua_getn(L, 2)) : 0;
    for (int side = 2; side <= 3; ++side) {
      std::string& out = side == 2 ? *a : *b;
      for (int i = 1; i <= curves; ++i) {
        lua_rawgeti(L, side, i);
        AppendValue(L, out, "%.2f,", lua_isnumber(L, -1) ? lua_tonumber(L, -1) : 1.0);
        lua_pop(L, 1);
      }
      if (!out.empty()) out.pop_back();
    }
  }
  const int n = lua_istable(L, 4) ? int(lua_getn(L, 4)) : 0;
  if (n <= 0) return;
  *points = std::to_string(n) + ",";
  for (int i = 1; i <= n; ++i) {
    lua_rawgeti(L, 4, i);
    const int point = lua_gettop(L);
    lua_pushstring(L, "time");
    lua_gettable(L, point);
    AppendValue(L, *points, "%.2f,", lua_isnumber(L, -1) ? lua_tonumber(L, -1) : 0.0);
    lua_pop(L, 1);
    for (int c = 1; c <= curves; ++c) {
      lua_rawgeti(L, point, c);
      if (lua_isstring(L, -1)) AppendValue(L, *points, "%.2f", lua_tonumber(L, -1));
      *points += ',';
      lua_pop(L, 1);
    }
    lua_settop(L, point - 1);
  }
}

int GuiGraph(lua_State* L) {
  NeedArgs(L, 5);
  if (Editing(L)) {
    std::string points, a, b;
    GraphTexts(L, &points, &a, &b);
    ChargeControl(L, {5});
    lua_chargebytes(L, points.size());
    gControls->AddGraph(points.c_str(), a.c_str(), b.c_str(), Text(L, 5));
  }
  lua_pushvalue(L, 1);
  return 1;
}

void Bind(lua_State* L, const char* name, lua_CFunction f, void* upvalue) {
  lua_pushstring(L, name);
  lua_pushlightuserdata(L, upvalue);
  lua_pushcclosure(L, f, 1);
  lua_settable(L, LUA_GLOBALSINDEX);
}

void BindGui(lua_State* L, const char* name, lua_CFunction f, bool editing) {
  lua_pushstring(L, name);
  lua_pushboolean(L, editing);
  lua_pushcclosure(L, f, 1);
  lua_settable(L, LUA_GLOBALSINDEX);
}

}  // namespace

TPropertyControls* GetPropertyControls() { return gControls; }
void SetPropertyControls(TPropertyControls* controls) { gControls = controls ? controls : &gDefaultControls; }

void RegisterGuiFunctions(TErrorSink* sink, TLuaParticleSystem& system, bool editing) {
  lua_State* L = system.GetState();
  Bind(L, "LuaErrorMessage", &LuaSetErrorText, sink);
  Bind(L, "_ALERT", &LuaSetErrorText, sink);
  system.GetScript()->DoLuaString("function Done() end;");
  gFailureHandler.mSink = sink;
  SetFailureHandler(&gFailureHandler);
  BindGui(L, "GUI_Slider", &GuiSlider, editing);
  BindGui(L, "GUI_PickTexture", &GuiPickTexture, editing);
  BindGui(L, "GUI_ColorPick", &GuiColorPick, editing);
  BindGui(L, "GUI_Doc", &GuiDoc, editing);
  BindGui(L, "GUI_Select", &GuiSelect, editing);
  BindGui(L, "GUI_Graph", &GuiGraph, editing);
}
