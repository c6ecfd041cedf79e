// TScript: the engine's owner of one script state (or of a coroutine of another script's
// state). It runs text, files and functions with the engine's error reporting and, as a
// timed task, resumes its suspended coroutine once per pass of its task list.
#pragma once

#include <string_view>
#include <vector>

#include "core/base/task.h"
#include "core/base/tcolor.h"
#include "core/base/trect.h"
#include "core/base/tstr.h"
#include "lua/core/lua.h"

class TLuaObjectWrapper;
class TLuaTable;
class TLuaThread;

class TScript : public TAnimTask {
 public:
  // A null state opens a new one, whose global _SCRIPT names this object; a given state
  // is owned from now on. The task starts stopped.
  explicit TScript(lua_State* state = nullptr);
  ~TScript() override;
  TScript(const TScript&) = delete;
  TScript& operator=(const TScript&) = delete;

  bool Animate() override;
  // Receives a closure on top of the stack made while the script waits in a yield; an
  // override may hand it to the waiting script and return true. The base pops it.
  virtual bool ResumeWithClosure();

  lua_State* GetState() const { return mState; }

  // Calls the function below nargs arguments on top of the stack with _ALERT as error
  // function. Returns 0, leaving nresults values, or the call's status, leaving one error
  // value. A function returned as the single result starts as the state's coroutine.
  i32 RunFunction(i32 nargs, i32 nresults);
  // Runs a chunk of source text or precompiled bytes; true when it compiled and ran.
  // Exactly the bytes given are read: a zero byte inside them is part of the chunk.
  // Errors are logged and passed to the script's LuaErrorMessage. With nresults > 0 that
  // many values are left (nil after a failure); otherwise the stack is left as found.
  // Errors name the chunk by chunkName when one is given ("@fountain.lua" reads
  // "fountain.lua:44:"), else by the text itself.
  bool DoLuaString(std::string_view code, i32 nresults = 0, const char* chunkName = nullptr);
  // The text up to its terminating zero byte.
  bool DoLuaString(const TStr& code, i32 nresults = 0, const char* chunkName = nullptr) {
    return DoLuaString(std::string_view(code.CStr(), static_cast<size_t>(code.Length())), nresults, chunkName);
  }
  bool DoLuaString(const char* code, i32 nresults = 0, const char* chunkName = nullptr) {
    return DoLuaString(std::string_view(code ? code : ""), nresults, chunkName);
  }
  // Compiles (or takes from the asset cache) and runs a script file; true when it ran.
  bool RunScript(const TStr& fileName);
  // Resumes the suspended coroutine with nargs values; logs and pops the message of a
  // failure. Returns 0 or the status.
  i32 Resume(i32 nargs);
  bool IsSuspended() const;  // stopped inside a yield
  // A script on a new coroutine of this state; it owns the coroutine.
  TScript* NewThread();

  void AddPendingDelete(TLuaObjectWrapper* handle);

  // --- the value on top of the stack, popped ---
  double PopNumber();
  TStr PopString();
  bool PopBool();
  TColor PopColor();  // elements 1 to 4 of the table as r, g, b, a
  TRect PopRect();    // elements 1 to 4 of the table as left, top, right, bottom

  // --- globals (the stack is left as found) ---
  double GetNumber(const TStr& name);
  TStr GetString(const TStr& name);
  TLuaTable* GetTable(const TStr& name);  // new handle, or null when no table
  TStr GetTableString(const TStr& name, i32 index);
  void SetString(const TStr& name, const TStr& value);
  void SetNumber(const TStr& name, double value);
  void SetPointer(const char* name, void* p);

 private:
  void Init();
  void DeletePending();
  // The closure route of RunFunction while the coroutine waits: builds a closure of the
  // call and offers it to ResumeWithClosure. Returns 0 and sets handled when it was
  // taken; leaves the closure in place of the call otherwise.
  i32 RunAsClosure(i32 nargs, bool* handled);
  void StartCoroutine();

  lua_State* mState;
  TLuaThread* mThread;
  std::vector<TLuaObjectWrapper*> mPendingDelete;
};
