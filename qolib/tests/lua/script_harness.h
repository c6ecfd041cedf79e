// Test-only harness: a state with a few tiny natives (print, type, error,
// pcall, metatables, coroutines) so scripts can be run and their output
// compared.
#ifndef QO_TESTS_LUA_SCRIPT_HARNESS_H
#define QO_TESTS_LUA_SCRIPT_HARNESS_H

#include <string>

#include "lua/core/lua.h"

struct ScriptResult {
  int status = 0;       // load or run status
  std::string output;   // everything printed
  std::string error;    // error message, when status != 0
};

// a script with its expected output, or its expected error message
struct ScriptCase {
  const char* name;
  const char* script;
  const char* output;  // expected output when error is null
  const char* error;   // expected error message, or null
};

// the conformance table (also replayed under collector stress)
const ScriptCase* ConformanceCases(size_t* count);

// opens a state with the test natives registered
lua_State* OpenTestState();

// loads and runs text (narrow, or as wide source through the wide load)
ScriptResult RunScript(const std::string& source, const char* chunkname = "=test");
ScriptResult RunScriptIn(lua_State* L, const std::string& source, bool wideLoad = false,
                         const char* chunkname = "=test");

// loads without running; returns the status and leaves the function or message on top
int LoadText(lua_State* L, const std::string& source, const char* chunkname = "=test", bool wide = false);

// UTF-16 little-endian bytes of an ASCII/UTF-8 text (BMP only)
std::string ToUtf16Bytes(const std::u16string& s, bool bom);

// one line per instruction: "OPNAME A B C" (or "OPNAME A Bx" / "OPNAME sBx")
std::string Disassemble(lua_State* L, const std::string& source);

// A default allocator (lua_setdefaultallocator, `ud` = a Budget) that refuses to grow
// past its cap, so fuzzed inputs cannot exhaust the machine.
struct Budget {
  size_t bytes = 0;
  size_t cap = 8u << 20;
};
void* CappedAlloc(void* ud, void* block, size_t oldSize, size_t newSize, int, int);

#endif
