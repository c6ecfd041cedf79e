#include "containerfile.h"

#include <cstdio>

#include "core/script/script.h"
#include "numbertext.h"

std::string LuaQuoted(std::string_view bytes) {
  std::string quoted = "\"";
  for (const char c : bytes) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (c == '\n') {
      quoted += "\\n";
    } else if (c == '\r') {
      quoted += "\\r";
    } else if (u < 0x20 || u == 0x7f) {
      // Always three digits, so a digit that follows is not taken into the escape.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\%03u", unsigned(u));
      quoted += escape;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

std::string ContainerNumber(f32 value) {
  const std::string text = FormatTwoDecimals(ToFloat(value));
  // Read back, "-0.00" is 0, which is written without its sign.
  return text == "-0.00" ? "0.00" : text;
}

std::string ContainerTextOf(const std::vector<TContainerEntry>& entries) {
  std::string text;
  for (const TContainerEntry& entry : entries)
    text += "CreateFx{spec=" + LuaQuoted(entry.spec) + ",x=" + ContainerNumber(entry.x) +
            ",y=" + ContainerNumber(entry.y) + ",layer=0};\n";
  return text;
}

TContainerReader::TContainerReader() : mScript(std::make_unique<TScript>()) {
  lua_State* L = mScript->GetState();
  lua_pushstring(L, "CreateFx");
  lua_pushlightuserdata(L, this);
  lua_pushcclosure(L, &TContainerReader::CreateFx, 1);
  lua_settable(L, LUA_GLOBALSINDEX);
  // Parse errors reach LuaErrorMessage, errors while running _ALERT.
  for (const char* name : {"LuaErrorMessage", "_ALERT"}) {
    lua_pushstring(L, name);
    lua_pushlightuserdata(L, this);
    lua_pushcclosure(L, &TContainerReader::Failed, 1);
    lua_settable(L, LUA_GLOBALSINDEX);
  }
}

TContainerReader::~TContainerReader() = default;

lua_State* TContainerReader::GetState() const { return mScript->GetState(); }

bool TContainerReader::Read(std::string_view text) {
  mEntries.clear();
  mError.clear();
  // A script that replaced its error reporters still fails here.
  if (!mScript->DoLuaString(text) && mError.empty()) mError = "the script failed";
  return mError.empty();
}

namespace {

TContainerReader* ReaderOf(lua_State* L) { return static_cast<TContainerReader*>(lua_touserdata(L, lua_upvalueindex(1))); }

f32 NumberField(lua_State* L, const char* name) {
  lua_pushstring(L, name);
  lua_gettable(L, 1);
  return lua_isnumber(L, -1) ? ToFloat(lua_tonumber(L, -1)) : 0.0f;
}

}  // namespace

int TContainerReader::CreateFx(lua_State* L) {
  TContainerReader* reader = ReaderOf(L);
  const int top = lua_gettop(L);
  TContainerEntry entry;
  if (lua_istable(L, 1)) {
    entry.x = NumberField(L, "x");
    entry.y = NumberField(L, "y");
    lua_pushstring(L, "spec");
    lua_gettable(L, 1);
    if (lua_isstring(L, -1)) entry.spec.assign(lua_tostring(L, -1), lua_strlen(L, -1));
  }
  lua_settop(L, top);
  reader->mEntries.push_back(std::move(entry));
  return 0;
}

int TContainerReader::Failed(lua_State* L) {
  TContainerReader* reader = ReaderOf(L);
  // The first message is the one that tells; an empty one still marks the failure.
  if (reader->mError.empty() && lua_isstring(L, 1)) reader->mError = lua_tostring(L, 1);
  if (reader->mError.empty()) reader->mError = "the script failed";
  return 0;
}
