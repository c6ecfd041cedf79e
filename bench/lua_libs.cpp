// String- and table-library workloads of the script runtime, each beside the
// same work done in plain C++ in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "lua/core/lua.h"
#include "lua/lib/lauxlib.h"
#include "lua/lib/lualib.h"

namespace {

// A state with the libraries and one compiled function `work' to call.
class Bench {
 public:
  // Runs the chunk once, which defines the global `work' and any data it uses. If loading fails,
  // the call is skipped; either failure leaves the message on the stack and clears ok. The leading
  // `=' makes Lua show the chunk name as it stands.
  explicit Bench(const char* script) {
    L = lua_open();
    luaL_openlibs(L);
    if (luaL_loadbuffer(L, script, strlen(script), "=bench") != 0 || lua_pcall(L, 0, 0, 0) != 0) {
      fprintf(stderr, "bench script failed: %s\n", lua_tostring(L, -1));
      ok = false;
    }
  }
  ~Bench() { lua_close(L); }
  // Pops the single result, so the stack stays level however many iterations run. On failure the
  // error message is left on top for the caller to read.
  bool Call() {
    lua_getglobal(L, "work");
    if (lua_pcall(L, 0, 1, 0) != 0) return false;
    lua_pop(L, 1);
    return true;
  }
  lua_State* L;
  bool ok = true;
};

// Script setup happens once, outside the timed loop; just the calls to `work' are measured. The
// items value is the number of operations in one call and must be kept in step with the loop
// counts in the script, as nothing checks it.
void RunScript(benchmark::State& state, const char* script, int items) {
  Bench b(script);
  if (!b.ok) {
    state.SkipWithError("script failed");
    return;
  }
  for (auto _ : state) {
    if (!b.Call()) {
      state.SkipWithError(lua_tostring(b.L, -1));
      // SkipWithError does not leave the loop by itself.
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * items);
}

// --- string.format vs snprintf -------------------------------------------

void BM_Script_Format(benchmark::State& state) {
  RunScript(state,
            "local format = string.format "
            "function work() local s for i = 1, 1000 do s = format('%d: %5.2f [%s] %x', i, i / 3, 'item', i) end return s end",
            1000);
}
BENCHMARK(BM_Script_Format);

void BM_Native_Format(benchmark::State& state) {
  char buf[128];
  for (auto _ : state) {
    for (int i = 1; i <= 1000; i++) {
      // Dividing by 3.0 matches the script's floating-point division. The longest line, "1000:
      // 333.33 [item] 3e8", has 23 characters, well within the buffer.
      snprintf(buf, sizeof buf, "%d: %5.2f [%s] %x", i, i / 3.0, "item", static_cast<unsigned>(i));
      // The script creates a string for each result, so this side builds one too.
      benchmark::DoNotOptimize(std::string(buf));
    }
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Native_Format);

// --- gsub / find over a 10 kB text vs std::string search ---------------------

const char* kTextSetup =
    "local parts = {} for i = 1, 1000 do parts[i] = 'word' .. math.mod(i, 7) .. ' ' end "
    "text = table.concat(parts) ";

void BM_Script_Gsub(benchmark::State& state) {
  // The setup text runs when the chunk is loaded, so building `text' is not timed.
  std::string script = std::string(kTextSetup) +
                       "function work() local r, n = string.gsub(text, 'word(%d)', '<%1>') return n end";
  RunScript(state, script.c_str(), 1000);
}
BENCHMARK(BM_Script_Gsub);

// The items are matches: i % 7 is 3 for 3, 10 and so on up to 997, which makes 143. The final
// `true' turns pattern matching off, and each search resumes just after the last hit.
void BM_Script_FindPlain(benchmark::State& state) {
  std::string script = std::string(kTextSetup) +
                       "function work() local n, i = 0, 1 while true do local s, e = string.find(text, 'word3', i, true) "
                       "if not s then return n end n = n + 1 i = e + 1 end end";
  RunScript(state, script.c_str(), 143);
}
BENCHMARK(BM_Script_FindPlain);

void BM_Native_Replace(benchmark::State& state) {
  std::string text;
  for (int i = 1; i <= 1000; i++) text += "word" + std::to_string(i % 7) + " ";
  for (auto _ : state) {
    std::string out;
    size_t pos = 0, hit;
    // Each round copies the gap before a hit, then wraps the digit at hit + 4 and resumes after
    // it. On "word1 word2 " the first hit is at 0 and pos becomes 5; the second is at 6, so the
    // space between is copied. No digit check is needed, since i % 7 always gives one digit.
    while ((hit = text.find("word", pos)) != std::string::npos) {
      out.append(text, pos, hit - pos);
      out += '<';
      out += text[hit + 4];
      out += '>';
      pos = hit + 5;
    }
    // Copies what follows the last hit, here the closing space.
    out.append(text, pos, std::string::npos);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Native_Replace);

// --- rep / upper / pack / unpack ---------------------------------------------

void BM_Script_RepUpper(benchmark::State& state) {
  // Items are characters here, 3 times 1000, not calls.
  RunScript(state, "function work() local s = string.rep('abc', 1000) return string.upper(s) end", 3000);
}
BENCHMARK(BM_Script_RepUpper);

void BM_Script_PackUnpack(benchmark::State& state) {
  RunScript(state,
            "local pack, unpack = string.pack, string.unpack "
            "function work() local n = 0 for i = 1, 500 do "
            "local s = pack('<iHdp', i, i, i * 0.5, 'name') local p, a, b, c, d = unpack(s, '<iHdp') n = n + a end return n end",
            500);
}
BENCHMARK(BM_Script_PackUnpack);

void BM_Native_PackUnpack(benchmark::State& state) {
  for (auto _ : state) {
    long long n = 0;
    for (int i = 1; i <= 500; i++) {
      // The same fields as the script's format: an int at 0, a 16-bit value at 4, a double at 6, a
      // length byte at 14 and the name at 15, 19 bytes in all. The double is not aligned at offset
      // 6, hence memcpy.
      std::string s(4 + 2 + 8 + 5, '\0');
      int32_t a = i;
      uint16_t b = static_cast<uint16_t>(i);
      double c = i * 0.5;
      memcpy(&s[0], &a, 4);
      memcpy(&s[4], &b, 2);
      memcpy(&s[6], &c, 8);
      s[14] = 4;
      memcpy(&s[15], "name", 4);
      int32_t ra;
      memcpy(&ra, s.data(), 4);
      n += ra;
      benchmark::DoNotOptimize(s);
    }
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_Native_PackUnpack);

// --- table.sort vs std::sort ------------------------------------------------

void BM_Script_Sort(benchmark::State& state) {
  // table.sort works in place, so each call sorts a new copy of `base'; sorting `base' itself
  // would give later calls sorted input. The copying is part of the time, as it is in the native
  // version.
  RunScript(state,
            "math.randomseed(1) base = {} for i = 1, 1000 do base[i] = math.random(100000) end "
            "function work() local t = {} for i = 1, 1000 do t[i] = base[i] end table.sort(t) return t[1] end",
            1000);
}
BENCHMARK(BM_Script_Sort);

// The input is made as in the plain sort, but each comparison calls a script function, so the gap
// between the two results is mostly the cost of those calls.
void BM_Script_SortComparator(benchmark::State& state) {
  RunScript(state,
            "math.randomseed(1) base = {} for i = 1, 1000 do base[i] = math.random(100000) end "
            "local function gt(a, b) return a > b end "
            "function work() local t = {} for i = 1, 1000 do t[i] = base[i] end table.sort(t, gt) return t[1] end",
            1000);
}
BENCHMARK(BM_Script_SortComparator);

void BM_Native_Sort(benchmark::State& state) {
  std::mt19937 rng(1);
  std::vector<double> base(1000);
  // Doubles, as script numbers are, with about the same spread of values; the sequence itself
  // differs from the script's.
  for (auto& v : base) v = static_cast<double>(rng() % 100000);
  for (auto _ : state) {
    std::vector<double> t = base;
    std::sort(t.begin(), t.end());
    benchmark::DoNotOptimize(t.data());
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Native_Sort);

// --- table.insert / remove / concat vs std::vector / std::string ------------

void BM_Script_InsertRemove(benchmark::State& state) {
  // remove without a position takes the last element, so nothing is shifted. Items count 1000
  // inserts plus 1000 removes.
  RunScript(state,
            "local insert, remove = table.insert, table.remove "
            "function work() local t = {} for i = 1, 1000 do insert(t, i) end "
            "for i = 1, 1000 do remove(t) end return 0 end",
            2000);
}
BENCHMARK(BM_Script_InsertRemove);

void BM_Native_PushPop(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<double> t;
    // No reserve, so the cost of growing is included, as it is for the script's table, which
    // starts empty on each call.
    for (int i = 1; i <= 1000; i++) t.push_back(i);
    for (int i = 1; i <= 1000; i++) t.pop_back();
    benchmark::DoNotOptimize(t.data());
  }
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_Native_PushPop);

void BM_Script_Concat(benchmark::State& state) {
  RunScript(state,
            "parts = {} for i = 1, 1000 do parts[i] = 'item' .. i end "
            "function work() return table.concat(parts, ', ') end",
            1000);
}
BENCHMARK(BM_Script_Concat);

void BM_Native_Join(benchmark::State& state) {
  std::vector<std::string> parts;
  for (int i = 1; i <= 1000; i++) parts.push_back("item" + std::to_string(i));
  for (auto _ : state) {
    std::string out;
    for (size_t i = 0; i < parts.size(); i++) {
      // The separator goes before every part but the first, so none trails, as with table.concat.
      if (i) out += ", ";
      out += parts[i];
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Native_Join);

}  // namespace
