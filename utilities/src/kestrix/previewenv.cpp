#include "previewenv.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "core/base/log.h"
#include "core/particles/luaparticlesystem.h"
#include "core/script/script.h"
#include "core/script/scriptstorage.h"
#include "errorplace.h"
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
    if (!mSink) return;
    const TStr text = TStr::Format("Line %d: %s", line, message);
    mSink->SetErrorText(ShownErrorText(text.CStr(), static_cast<size_t>(text.Length())), {});
  }
  void DebugPrint(const char* text) override {
    if (mSink && text) mSink->SetErrorText(ShownErrorText(text, std::strlen(text)), {});
  }
  TErrorSink* mSink = nullptr;
};
TKestrixFailureHandler gFailureHandler;

}  // namespace

std::string ShownErrorText(const char* text, size_t length) {
  if (length <= kShownErrorBytes) return std::string(text, length);
  // Cut between characters, so the end shown is no broken one.
  size_t cut = kShownErrorBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text, cut) + TStr::Format("... (%zu bytes more)", length - cut).CStr();
}

TErrorSink::~TErrorSink() {
  if (gFailureHandler.mSink != this) return;
  gFailureHandler.mSink = nullptr;
  if (GetFailureHandler() == &gFailureHandler) SetFailureHandler(nullptr);
}

namespace {

TErrorSink* SinkOf(lua_State* L) { return static_cast<TErrorSink*>(lua_touserdata(L, lua_upvalueindex(1))); }

// The layer's error handler (upvalues: the sink and the layer's system).
int LuaSetErrorText(lua_State* L) {
  // Only the part shown is copied: the work is the same for any length, and charges
  // nothing (this runs as the error handler, where a stop would hide the error).
  const auto* system = static_cast<const TLuaParticleSystem*>(lua_touserdata(L, lua_upvalueindex(2)));
  const std::string shown = ReportedErrorText(L, 1, system->GetScriptFileName().CStr());
  TErrorSink* sink = SinkOf(L);
  if (!sink) return 0;
  TReportPlace place = ErrorPlaceAt(L);
  place.layer = LayerName(system->GetTextFileName().CStr());
  sink->SetErrorText(shown, place);
  return 0;
}

void NeedArgs(lua_State* L, int count) {
  if (lua_gettop(L) < count) {
    lua_pushstring(L, "error: not enough arguments");
    lua_error(L);
  }
}

const char* Text(lua_State* L, int index) { return lua_isstring(L, index) ? lua_tostring(L, index) : ""; }

bool Editing(lua_State* L) { return lua_toboolean(L, lua_upvalueindex(1)) != 0; }
// Where the editing form counts what its controls keep: the layer's system, whose next
// run starts the page and the count over.
TScriptStorage& StorageOf(lua_State* L) {
  return static_cast<TLuaParticleSystem*>(lua_touserdata(L, lua_upvalueindex(2)))->GetStorage();
}

// A control on the Properties page costs far more than an instruction, and keeps copies
// of its texts: a limited run counts its time (looking at its clock after each one) and
// its memory against the run's ceiling, before the control is made.
constexpr int kControlCost = 1000;
constexpr size_t kControlBytes = 4096;  // a row of the page, without its texts
void ChargeControl(lua_State* L, std::initializer_list<int> texts, size_t moreBytes = 0) {
  lua_chargehook(L, kControlCost);
  size_t bytes = kControlBytes + moreBytes;
  for (int index : texts) {
    lua_chargebytes(L, lua_strlen(L, index));
    bytes += lua_strlen(L, index);
  }
  StorageOf(L).Charge(L, bytes);
}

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
// Grown in place (a long table's text is made once, not copied per value), charged a
// value at a time, and counted against the ceiling as it grows: the control keeps it.
// Answers the bytes counted so far.
size_t GraphTexts(lua_State* L, std::string* points, std::string* a, std::string* b) {
  size_t counted = 0;
  auto count = [&] {
    constexpr size_t kPiece = 64 * 1024;
    const size_t size = points->size() + a->size() + b->size();
    if (size - counted < kPiece) return;
    StorageOf(L).Charge(L, size - counted);
    counted = size;
  };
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
        count();
      }
      if (!out.empty()) out.pop_back();
    }
  }
  const int n = lua_istable(L, 4) ? int(lua_getn(L, 4)) : 0;
  if (n <= 0) return counted;
  *points = std::to_string(n) + ",";
  for (int i = 1; i <= n; ++i) {
    lua_rawgeti(L, 4, i);
    const int point = lua_gettop(L);
    lua_pushstring(L, "time");
    lua_gettable(L, point);
    AppendValue(L, *points, "%.2f,", lua_isnumber(L, -1) ? lua_tonumber(L, -1) : 0.0);
    lua_pop(L, 1);
    for (int c = 1; c <= curves; ++c) {
      lua_chargehook(L, 1);  // a missing value still costs its comma
      lua_rawgeti(L, point, c);
      if (lua_isstring(L, -1)) AppendValue(L, *points, "%.2f", lua_tonumber(L, -1));
      *points += ',';
      lua_pop(L, 1);
    }
    lua_settop(L, point - 1);
    count();
  }
  return counted;
}

int GuiGraph(lua_State* L) {
  NeedArgs(L, 5);
  if (Editing(L)) {
    std::string points, a, b;
    const size_t counted = GraphTexts(L, &points, &a, &b);
    lua_chargebytes(L, points.size());
    ChargeControl(L, {5}, points.size() + a.size() + b.size() - counted);
    gControls->AddGraph(points.c_str(), a.c_str(), b.c_str(), Text(L, 5));
  }
  lua_pushvalue(L, 1);
  return 1;
}

void BindGui(lua_State* L, const char* name, lua_CFunction f, bool editing, TLuaParticleSystem* system) {
  lua_pushstring(L, name);
  lua_pushboolean(L, editing);
  lua_pushlightuserdata(L, system);
  lua_pushcclosure(L, f, 2);
  lua_settable(L, LUA_GLOBALSINDEX);
}

}  // namespace

TPropertyControls* GetPropertyControls() { return gControls; }
void SetPropertyControls(TPropertyControls* controls) { gControls = controls ? controls : &gDefaultControls; }

void ReportLayerError(const std::string& text, const TReportPlace& place) {
  if (GetFailureHandler() == &gFailureHandler && gFailureHandler.mSink) gFailureHandler.mSink->SetErrorText(text, place);
  else GetFailureHandler()->DebugPrint(text.c_str());
}

void RegisterGuiFunctions(TErrorSink* sink, TLuaParticleSystem& system, bool editing) {
  lua_State* L = system.GetState();
  for (const char* name : {"LuaErrorMessage", "_ALERT"}) {
    lua_pushstring(L, name);
    lua_pushlightuserdata(L, sink);
    lua_pushlightuserdata(L, &system);
    lua_pushcclosure(L, &LuaSetErrorText, 2);
    lua_settable(L, LUA_GLOBALSINDEX);
  }
  system.GetScript()->DoLuaString("function Done() end;");
  gFailureHandler.mSink = sink;
  SetFailureHandler(&gFailureHandler);
  BindGui(L, "GUI_Slider", &GuiSlider, editing, &system);
  BindGui(L, "GUI_PickTexture", &GuiPickTexture, editing, &system);
  BindGui(L, "GUI_ColorPick", &GuiColorPick, editing, &system);
  BindGui(L, "GUI_Doc", &GuiDoc, editing, &system);
  BindGui(L, "GUI_Select", &GuiSelect, editing, &system);
  BindGui(L, "GUI_Graph", &GuiGraph, editing, &system);
}
