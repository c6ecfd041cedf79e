// Any script, run as the editor runs a layer's (a state with the effect's libraries, under
// the editor's limit) but with a small time limit and a small memory ceiling: it must stop
// within its limit plus a constant (of its thread's time), and nothing it does may hold more memory than its
// ceiling, inside the state's allocator or outside it. An overrun or a peak past the
// ceiling is a finding.
#include <sanitizer/allocator_interface.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include "core/script/script.h"
#include "core/script/scriptbudget.h"
#include "fuzzsupport.h"
#include "lua/lib/lualib.h"

namespace {

[[noreturn]] void Finding(const char* what, long long value, long long bound) {
  BoundFinding("scriptlimits", what, value, bound);
}

constexpr unsigned kLimitMs = 50;
constexpr size_t kCeiling = size_t(4) << 20;
// What a stop may take past the limit: generous, for the sanitizers' slow code. A
// library call that charges nothing runs on for seconds on a few megabytes.
constexpr long long kOverrunMs = 1000;
// The state's count may miss the few blocks made before the ceiling was set.
constexpr size_t kStateSlack = size_t(64) << 10;
// The heap may hold the state's bytes, a block being grown (old and new live together
// for the copy) and a little of the engine's own (the budget's message, small strings);
// nothing in proportion to the script's input.
constexpr size_t kOutsideSlack = size_t(256) << 10;

// The state's own bytes, through its allocator.
size_t gStateBytes = 0;
size_t gStatePeak = 0;

void* CountingAlloc(void*, void* block, size_t oldSize, size_t newSize, int, int) {
  if (newSize == 0) {
    free(block);
    gStateBytes -= oldSize;
    return nullptr;
  }
  void* p = realloc(block, newSize);
  if (p) {
    gStateBytes = gStateBytes - oldSize + newSize;
    if (gStateBytes > gStatePeak) gStatePeak = gStateBytes;
  }
  return p;
}

// Every heap byte of this thread while an input runs: the state's and any buffer a
// library call makes outside it.
thread_local bool tCounting = false;
long long gHeapBytes = 0;
long long gHeapPeak = 0;

void OnMalloc(const volatile void*, size_t size) {
  if (!tCounting) return;
  gHeapBytes += static_cast<long long>(size);
  if (gHeapBytes > gHeapPeak) gHeapPeak = gHeapBytes;
}

void OnFree(const volatile void* p) {
  if (!tCounting || !p) return;
  gHeapBytes -= static_cast<long long>(__sanitizer_get_allocated_size(const_cast<const void*>(p)));
}

// One limited run of the text in the script, as the editor runs a layer's load.
void RunLimited(TScript& script, const std::string& text) {
  lua_State* L = script.GetState();
  const long long start = ThreadMs();
  {
    TScriptBudget budget(L, kLimitMs);
    lua_setmemlimit(L, kCeiling);
    script.DoLuaString(text, 0, "=fuzz");
  }
  const long long ms = ThreadMs() - start;
  if (ms > kLimitMs + kOverrunMs) Finding("run past its limit (ms)", ms, kLimitMs + kOverrunMs);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
  lua_setdefaultallocator(CountingAlloc, nullptr);
  WriteSeeds({
      // Compiling a big source, again and again.
      "local s = string.rep('x = 1 ', 150000) while true do loadstring(s) end",
      "local s = 'return ' .. string.rep('{', 100000) while true do pcall(loadstring, s) end",
      // The matcher's single-character repetition, balance and frontier scans.
      "local s = string.rep('a', 1048576) while true do string.find(s, '.*') end",
      "local s = string.rep('a', 1048576) while true do string.find(s, '.-b') end",
      "local s = string.rep('(', 1048576) while true do string.find(s, '%b()') end",
      "local s = string.rep('a ', 524288) while true do string.gsub(s, '%f[%w]%w+', '%0') end",
      "local s = string.rep('ab', 524288) while true do string.find(s, '(a)(b)(.*)(x)') end",
      // The lexer over a big text, and its result.
      "local s = string.rep('a = b + 1 ', 131072) while true do string.lualex(s, 0) end",
      // A long plain needle: its search table, then the search.
      "local n = string.rep('a', 1048576) .. 'b' local s = string.rep('a', 2097152) "
      "while true do string.find(s, n, 1, true) end",
      // Copies: rep, gsub, .., format, concat, sort.
      "while true do local r = string.rep('x', 2097152) end",
      "local s = string.rep('y', 1024) while true do string.gsub(string.rep('x', 1024), 'x', s) end",
      "local s = string.rep('z', 524288) while true do local r = s .. s .. s end",
      "local s = string.rep('\\0', 262144) while true do string.format('%q', s) end",
      "local t = {} for i = 1, 16384 do t[i] = 'xx' end while true do table.concat(t, string.rep('-', 64)) end",
      "local t = {} for i = 1, 65536 do t[i] = math.mod(i * 7919, 65536) end while true do table.sort(t) end",
      // A finaliser that never ends, and memory up to the ceiling.
      "p = newproxy(true) getmetatable(p).__gc = function() while true do end end p = nil collectgarbage()",
      "local t = {} for i = 1, 1e9 do t[i] = string.rep('m', 1000) .. i end",
      // Recursions through native calls: each must end with the runtime's stack overflow
      // error before the C stack runs out, whatever this build's frames take.
      "local function f() pcall(f) end f()",
      "local function f(n) if n > 0 then pcall(f, n - 1) end end f(200)",
      "local mt = {} mt.__concat = function(a, b) return a .. b end local t = setmetatable({}, mt) local x = t .. 'x'",
      "local mt = {} mt.__eq = function(a, b) return a == b end "
      "local a, b = setmetatable({}, mt), setmetatable({}, mt) local x = a == b",
      "local function f() local ok, e = xpcall(f, function(m) return m end) error(e, 0) end f()",
      "local function f(s) return (string.gsub(s, '.', f)) end f('x')",
      "local function f() coroutine.resume(coroutine.create(f)) end f()",
      "string.find(string.rep('a', 1000000), string.rep('a?', 1000000))",
      "local src = 'return ' .. string.rep('(', 190) .. '1' .. string.rep(')', 190) "
      "local function f() if not pcall(f) then loadstring(src) end end f()",
      // The bridge's own functions.
      "local t = {} for i = 1, 65536 do t[i] = i end while true do toparams(t) end",
      "local s = string.rep('d', 2097152) while true do DebugOut(s) end",
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  gStateBytes = gStatePeak = 0;
  gHeapBytes = gHeapPeak = 0;
  tCounting = true;
  const long long start = ThreadMs();
  {
    TScript script;  // base, string and table, as an effect's state
    luaopen_math(script.GetState());
    lua_settop(script.GetState(), 0);
    RunLimited(script, text);
    if (gStatePeak > kCeiling + kStateSlack)
      Finding("state bytes past its ceiling", static_cast<long long>(gStatePeak), static_cast<long long>(kCeiling));
    // Closing runs the finalisers within the close limit.
  }
  tCounting = false;
  const long long ms = ThreadMs() - start;
  const long long bound = kLimitMs + TScriptBudget::kCloseMs + 2 * kOverrunMs;
  if (ms > bound) Finding("run and close past their limits (ms)", ms, bound);
  const long long heapBound = static_cast<long long>(2 * kCeiling + kOutsideSlack);
  if (gHeapPeak > heapBound) Finding("heap bytes while it ran", gHeapPeak, heapBound);
  return 0;
}
