#include "core/script/script.h"

#include <cstring>
#include <string>

#include "core/base/log.h"
#include "core/files/filemap.h"
#include "core/script/luaalert.h"
#include "core/script/luabind.h"
#include "core/script/luaobjectwrapper.h"
#include "core/script/luapath.h"
#include "core/script/luastackguard.h"
#include "core/script/luatable.h"
#include "core/script/luathread.h"
#include "core/script/luayield.h"
#include "core/script/scriptbudget.h"
#include "core/script/scriptcode.h"
#include "core/script/scriptnatives.h"
#include "lua/lib/lauxlib.h"
#include "lua/lib/lnumtext.h"
#include "lua/lib/lualib.h"

namespace {

// A closure that calls f with the first six arguments of the call it stands for.
const char* const kGetClosureChunk =
    "function GetClosure( f, ... ) return function() return f( arg[1], arg[2], arg[3], arg[4], arg[5], arg[6] ); "
    "end; end";

void SetGlobalFunction(lua_State* L, const char* name, lua_CFunction f) {
  lua_pushstring(L, name);
  lua_pushcfunction(L, f);
  lua_settable(L, LUA_GLOBALSINDEX);
}

// Calls the script's LuaErrorMessage with the text, if it has one. Protected: the text
// is as long as the error, and a limited state may have no room for it. False with
// the error on the stack when the call failed.
bool ReportError(lua_State* L, const TStr& text) {
  auto report = [](lua_State* L) -> int {
    const TStr* text = static_cast<const TStr*>(lua_touserdata(L, 1));
    lua_getglobal(L, "LuaErrorMessage");
    if (!lua_isfunction(L, -1)) return 0;
    PushStrResult(L, *text);
    lua_call(L, 1, 0);
    return 0;
  };
  return lua_cpcall(L, report, const_cast<TStr*>(&text)) == 0;
}

}  // namespace

TScript::TScript(lua_State* state) : TAnimTask(nullptr), mState(state), mThread(nullptr) {
  Stop();
  if (!mState) {
    mState = lua_open();
    lua_pushstring(mState, "_SCRIPT");
    lua_pushlightuserdata(mState, this);
    lua_settable(mState, LUA_GLOBALSINDEX);
  }
  Init();
}

TScript::~TScript() {
  DeletePending();
  if (mThread)
    delete mThread;
  else
    TScriptBudget::CloseState(mState);
}

void TScript::Init() {
  TLuaStackGuard guard(mState);
  luaopen_base(mState);
  luaopen_string(mState);
  luaopen_table(mState);
  lua_settop(mState, guard.GetTop());
  SetGlobalFunction(mState, "_ALERT", ScriptAlert);
  lua_pushstring(mState, "DebugOut");
  PushLuaFunctionClosure(mState, &ScriptDebugOut);
  lua_settable(mState, LUA_GLOBALSINDEX);
  SetGlobalFunction(mState, "toparams", ScriptToParams);
  LuaRunChunk(mState, kDumpTableChunk, "DumpTable");
}

void TScript::DeletePending() {
  // Swapped out first: a handle's destructor may queue further handles.
  while (!mPendingDelete.empty()) {
    std::vector<TLuaObjectWrapper*> pending;
    pending.swap(mPendingDelete);
    for (TLuaObjectWrapper* handle : pending) delete handle;
  }
}

void TScript::AddPendingDelete(TLuaObjectWrapper* handle) { mPendingDelete.push_back(handle); }

bool TScript::IsSuspended() const { return LuaIsYielded(mState); }

bool TScript::ResumeWithClosure() {
  lua_pop(mState, 1);
  return false;
}

i32 TScript::RunAsClosure(i32 nargs, bool* handled) {
  *handled = false;
  lua_getglobal(mState, "GetClosure");
  if (!lua_isfunction(mState, -1)) {
    lua_pop(mState, 1);
    LuaRunChunk(mState, kGetClosureChunk, "GetClosure");
    lua_getglobal(mState, "GetClosure");
  }
  if (!lua_isfunction(mState, -1)) {
    // Fails like a call: the function and its arguments give way to one error value.
    lua_settop(mState, lua_gettop(mState) - nargs - 2);
    lua_pushstring(mState, "GetClosure is not a function");
    LogPrintf("TScript::RunFunction: GetClosure is not a function");
    return LUA_ERRRUN;
  }
  lua_insert(mState, -2 - nargs);
  const i32 status = LuaCallWithAlert(mState, nargs + 1, 1);
  if (status != 0) {
    LogPrintf("TScript::RunFunction: building the closure failed (%d)", status);
    return status;
  }
  // The handle keeps the closure alive while the waiting script may run a collection.
  TLuaFunction closure(mState);
  closure.Push();
  *handled = ResumeWithClosure();
  if (!*handled) closure.Push();
  return 0;
}

void TScript::StartCoroutine() {
  if (IsStopped()) Start(0, true, true, false);
  const i32 function = lua_gettop(mState);
  if (lua_resume(mState, 0) != 0) LogPrintf("lua_resume error: %s", LuaErrorText(mState, -1).CStr());
  // The caller gets the one result it asked for: the first value the coroutine returned or
  // yielded, or nil. A yield frame is dropped by the next resume, so nothing piles up.
  lua_settop(mState, IsSuspended() ? 1 : function);
}

i32 TScript::RunFunction(i32 nargs, i32 nresults) {
  DeletePending();
  if (IsSuspended() && nresults <= 1) {
    bool handled = false;
    const i32 status = RunAsClosure(nargs, &handled);
    if (status != 0) return status;
    if (handled) {
      for (i32 i = 0; i < nresults; ++i) lua_pushnil(mState);
      return 0;
    }
    nargs = 0;
  }
  const i32 status = LuaCallWithAlert(mState, nargs, nresults);
  if (status != 0) {
    if (nresults >= 2)
      LogPrintf("TScript::RunFunction failure. Too many return results? (%d, FAILURE CODE %d)", nresults, status);
    return status;
  }
  if (!IsSuspended() && nresults == 1 && lua_isfunction(mState, -1)) StartCoroutine();
  return 0;
}

bool TScript::DoLuaString(std::string_view code, i32 nresults, const char* chunkName) {
  if (code.data() == nullptr) code = "";
  const i32 top = lua_gettop(mState);
  SetLuaPathGlobal(mState, gLuaPath);
  // The chunk is named by its text, which ends for that purpose at a zero byte.
  const std::string name(code.data(), strnlen(code.data(), code.size()));
  const char* phase = "parsing";
  i32 status = luaL_loadbuffer(mState, code.data(), code.size(), chunkName ? chunkName : name.c_str());
  if (status == 0) {
    phase = "running";
    status = RunFunction(0, nresults == 0 ? 1 : nresults);
    if (status == 0) {
      if (nresults == 0) lua_pop(mState, 1);
      return true;
    }
  }
  const i32 type = lua_type(mState, -1);
  // A run put off by its host's shared limit has done nothing wrong: it runs again later.
  if ((type == LUA_TSTRING || type == LUA_TNUMBER) && !TScriptBudget::IsPutOff(mState)) {
    const TStr text = TStr::Format("Lua Error: %s\n\twhen %s", lua_tostring(mState, -1), phase);
    LogPrintf("DoLuaString %s %s", text.CStr(), name.c_str());
    // The error value goes first: the report is a copy of it.
    lua_settop(mState, top);
    if (!ReportError(mState, text)) {
      const TStr failure = LuaErrorText(mState, -1);
      LogPrintf("LuaErrorMessage failed: %s", failure.CStr());
      lua_settop(mState, top);
      // A limited state at its ceiling: the failed run's garbage makes room for the
      // report, and a report too long even then still says that the run failed.
      if (failure.Find("not enough memory") >= 0) {
        lua_setgcthreshold(mState, 0);
        if (!ReportError(mState, text)) {
          lua_settop(mState, top);
          ReportError(mState, TStr::Format("Lua Error: (an error text of %d bytes)\n\twhen %s", text.Length(), phase));
        }
      }
    }
  }
  // A failed run leaves what a successful one would: nothing, or nil for each result.
  lua_settop(mState, top);
  for (i32 i = 0; i < nresults; ++i) lua_pushnil(mState);
  return false;
}

bool TScript::RunScript(const TStr& fileName) {
  TLuaStackGuard guard(mState);
  if (fileName.IsEmpty() || !FileExists(fileName)) return false;
  TStr error;
  std::shared_ptr<TScriptCode> code = TScriptCode::Get(fileName, GetLuaPath(), &error);
  if (!code || luaL_loadbuffer(mState, code->GetBytes(), code->GetSize(), fileName.CStr()) != 0) {
    if (!error.IsEmpty())
      LuaAlert(mState, error.CStr());
    else if (code)
      LuaAlert(mState, LuaErrorText(mState, -1).CStr());
    else
      LuaAlert(mState, TStr::Format("cannot load %s", fileName.CStr()).CStr());
    return false;
  }
  const i32 status = RunFunction(0, 1);
  if (status != 0) {
    LogPrintf("Failed to run script %s: %d", fileName.CStr(), status);
    return false;
  }
  return true;
}

i32 TScript::Resume(i32 nargs) {
  DeletePending();
  const i32 status = lua_resume(mState, nargs);
  if (status != 0) {
    LogPrintf("lua_resume ERROR: %s", LuaErrorText(mState, -1).CStr());
    lua_pop(mState, 1);
  }
  return status;
}

bool TScript::Animate() {
  // A pass nested inside the script's own run (a modal loop polling events) waits for
  // the next one: resuming a running state fails and would stop the coroutine for good.
  if (LuaIsRunning(mState)) return true;
  if (Resume(0) != 0) Stop();
  if (!IsSuspended()) Stop();
  return true;
}

TScript* TScript::NewThread() {
  TLuaThread* thread = new TLuaThread(mState);
  TScript* script = new TScript(thread->GetThreadState());
  script->mThread = thread;
  return script;
}

double TScript::PopNumber() {
  const double value = lua_tonumber(mState, -1);
  lua_pop(mState, 1);
  return value;
}

TStr TScript::PopString() {
  TStr value = LuaToStr(mState, -1);
  lua_pop(mState, 1);
  return value;
}

bool TScript::PopBool() {
  const i32 type = lua_type(mState, -1);
  bool value = false;
  switch (type) {
    case LUA_TNIL:
      break;
    case LUA_TBOOLEAN:
      value = lua_toboolean(mState, -1) != 0;
      break;
    case LUA_TNUMBER:
      value = lua_tonumber(mState, -1) != 0;  // NaN is true
      break;
    case LUA_TSTRING:
      LogPrintf("PopBool used on lua string %s", lua_tostring(mState, -1));
      break;
    default:
      LogPrintf("PopBool used on a type that isn't a number, a boolean, or nil. (type: %d)", type);
      return false;
  }
  lua_pop(mState, 1);
  return value;
}

TColor TScript::PopColor() {
  TColor color(0, 0, 0, 0);
  const i32 table = lua_gettop(mState);
  if (lua_istable(mState, table)) {
    f32* channels[4] = {&color.r, &color.g, &color.b, &color.a};
    for (i32 i = 0; i < 4; ++i) {
      lua_rawgeti(mState, table, i + 1);
      *channels[i] = static_cast<f32>(lua_tonumber(mState, -1));
      lua_pop(mState, 1);
    }
  }
  lua_settop(mState, table - 1);
  return color;
}

TRect TScript::PopRect() {
  TRect rect;
  const i32 table = lua_gettop(mState);
  if (lua_istable(mState, table)) {
    i32* sides[4] = {&rect.left, &rect.top, &rect.right, &rect.bottom};
    for (i32 i = 0; i < 4; ++i) {
      lua_rawgeti(mState, table, i + 1);
      *sides[i] = luaN_toint32(lua_tonumber(mState, -1));
      lua_pop(mState, 1);
    }
  }
  lua_settop(mState, table - 1);
  return rect;
}

double TScript::GetNumber(const TStr& name) {
  TLuaStackGuard guard(mState);
  lua_getglobal(mState, name.CStr());
  return lua_tonumber(mState, -1);
}

TStr TScript::GetString(const TStr& name) {
  TLuaStackGuard guard(mState);
  lua_getglobal(mState, name.CStr());
  return LuaToStr(mState, -1);
}

TLuaTable* TScript::GetTable(const TStr& name) {
  TLuaStackGuard guard(mState);
  lua_getglobal(mState, name.CStr());
  return lua_istable(mState, -1) ? new TLuaTable(mState) : nullptr;
}

TStr TScript::GetTableString(const TStr& name, i32 index) {
  TLuaStackGuard guard(mState);
  lua_getglobal(mState, name.CStr());
  if (!lua_istable(mState, -1)) return TStr();
  lua_pushnumber(mState, index);
  lua_gettable(mState, -2);
  return LuaToStr(mState, -1);
}

void TScript::SetString(const TStr& name, const TStr& value) {
  TLuaStackGuard guard(mState);
  lua_pushstring(mState, name.CStr());
  PushStrResult(mState, value);
  lua_settable(mState, LUA_GLOBALSINDEX);
}

void TScript::SetNumber(const TStr& name, double value) {
  TLuaStackGuard guard(mState);
  lua_pushstring(mState, name.CStr());
  lua_pushnumber(mState, value);
  lua_settable(mState, LUA_GLOBALSINDEX);
}

void TScript::SetPointer(const char* name, void* p) {
  TLuaStackGuard guard(mState);
  lua_pushstring(mState, name);
  lua_pushlightuserdata(mState, p);
  lua_settable(mState, LUA_GLOBALSINDEX);
}
