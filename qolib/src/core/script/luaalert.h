// How engine code reports script errors: through the script's _ALERT, always called
// protected, with the log as the fall-back, so no script value can end the process.
#pragma once

#include "core/base/qotypes.h"
#include "core/base/tstr.h"
#include "lua/core/lua.h"

// The native _ALERT: logs "Lua error: %s" with the value on top; returns no results.
int ScriptAlert(lua_State* L);

// Pushes the error function of engine-made calls: the global _ALERT when it is a
// function, else ScriptAlert, so the message still reaches the log.
void PushAlertHandler(lua_State* L);

// lua_pcall of the function below nargs arguments with PushAlertHandler's function as
// error function; the handler leaves no trace on the stack. Leaves nresults values on
// success, one error value on failure (nil when _ALERT returned nothing).
i32 LuaCallWithAlert(lua_State* L, i32 nargs, i32 nresults);

// Hands message to _ALERT (protected). When _ALERT is not a function, or fails, the
// message is logged as "Lua error: %s"; a failing _ALERT is logged as well. The stack is
// left as found.
void LuaAlert(lua_State* L, const char* message);

// Loads and runs a chunk of the engine's own (a wrapper scripts call into, whose messages
// name the calling script's line) protected; a failure is reported through LuaAlert.
// Returns 0 or the load or call status; the stack is left as found.
i32 LuaRunChunk(lua_State* L, const char* text, const char* chunkName);

// Whether the error value at index is text (a string or a number), which the runtime
// starts with the place it was raised at.
bool LuaErrorIsText(lua_State* L, i32 index);

// Text of the value at index for log lines: its string form, or a note naming its type
// (a value's __tostring is never run: reporting runs no script).
TStr LuaErrorText(lua_State* L, i32 index);

// LuaErrorText of the error value an error handler was called with, while the failing
// call's stack is still there: a value that is no text, which the runtime raises without
// a place, follows the place of the script line that raised it
// ("x.lua:3: (error object is a table value)").
TStr LuaRaisedErrorText(lua_State* L, i32 index);
