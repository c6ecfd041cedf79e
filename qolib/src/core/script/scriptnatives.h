// The native functions and the helper chunk that every TScript defines in its globals.
#pragma once

#include "core/base/tstr.h"
#include "lua/core/lua.h"

// toparams(t): returns t[1] .. t[n], n = lua_getn(t); a missing element gives nil.
int ScriptToParams(lua_State* L);

// The engine side of DebugOut: accepts the text and writes it nowhere.
void ScriptDebugOut(TStr text);

// Defines _Internal_DumpEntry, _Internal_DumpTable and DumpTable.
extern const char* const kDumpTableChunk;
