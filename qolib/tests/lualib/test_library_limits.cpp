// Library calls whose work grows with their input count it toward the count hook, so a
// small instruction count stops each of them at the line of the call, however little
// script code runs around it; and the buffers they build come from the state's memory,
// so a small memory ceiling refuses them. Inputs are sized by work, never by time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "lualib_harness.h"

namespace librarylimits {

using lualibtest::ScriptState;

// Instructions a stopped call may run: far below what each row's input costs, far above
// the few instructions of the line around it.
constexpr int kHookCount = 20000;

// The innermost script function on the stack (a long native call has no line).
int ScriptLevel(lua_State* L) {
  lua_Debug ar;
  for (int level = 0; lua_getstack(L, level, &ar); ++level)
    if (lua_getinfo(L, "S", &ar) && !(ar.what && ar.what[0] == 'C')) return level;
  return 0;
}

// Stops the run with "<chunk>:<line>: stopped"; from then on every instruction fails,
// so a call that returns the error as a value (loadstring) cannot carry the run on.
void StopHook(lua_State* L, lua_Debug*) {
  lua_sethook(L, StopHook, LUA_MASKCOUNT, 1);
  luaL_where(L, ScriptLevel(L));
  lua_pushliteral(L, "stopped");
  lua_concat(L, 2);
  lua_error(L);
}

std::string DiskPath(const char* name) { return lualibtest::DiskFolder() + "/lualib_limits_" + name; }

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct LimitCase {
  const char* name;
  const char* prepare;  // run without a hook
  const char* call;     // the second line of the stopped chunk
};

// A megabyte of source: `src'; the same compiled and dumped: `bin'; a megabyte of
// subject text: `s'; lists and tables of tens of thousands of entries.
const char* const kPrelude =
    "src = string.rep('x = 1 ', 200000) bin = string.dump(loadstring(src)) "
    "s = string.rep('a', 1048576) "
    "t = {} for i = 1, 1000000 do t[i] = i end "
    "u = {} for i = 1, 40000 do u[i] = i end "
    "h = {} for i = 1, 2000 do h[i] = i end for i = 1, 100000 do h['k' .. i] = i end";

const LimitCase kCases[] = {
    // compiling and loading
    {"loadstring", "", "local f = loadstring(src)"},
    {"a long `and' chain", "chain = 'return ' .. string.rep('a and ', 3000) .. 'a'", "local f = loadstring(chain)"},
    {"a binary chunk", "", "local f = loadstring(bin)"},
    {"dofile", "", "dofile(BIG)"},
    {"loadfile", "", "local f = loadfile(BIG)"},
    {"require", "LUA_PATH = BIG", "require('big')"},
    {"require along a long path", "LUA_PATH = string.rep('nosuch/?;', 1000)", "require('nothing')"},
    // the pattern matcher
    {"a repetition scan", "", "local a, b = string.find(s, '.*')"},
    {"a balance", "p = '(' .. s", "local a, b = string.find(p, '^%b()')"},
    {"a frontier with a long set", "f = '%f[' .. string.rep('a', 100000) .. ']' b = string.rep('b', 100)",
     "local a = string.find(b, f)"},
    {"a long set repeated", "c = '^[' .. string.rep('a', 10000) .. 'b]*$' b = string.rep('b', 1000)",
     "local a = string.find(b, c)"},
    {"a back reference", "d = string.rep('a', 4000) .. 'b'", "local a = string.find(d, '^(.*)%1$')"},
    {"a search for a first item", "", "local a = string.find(s, '[xy]z')"},
    {"gsub", "", "local r = string.gsub(s, '.*', '')"},
    {"gfind", "", "for w in string.gfind(s, '.*') do end"},
    // other string functions
    {"lualex", "", "local r = string.lualex(s, 0)"},
    {"sub", "q = string.rep(s, 4)", "local r = string.sub(q, 2)"},
    {"pack's padding", "", "local r = string.pack('@2000000@')"},
    {"rep", "", "local r = string.rep(s, 8)"},
    {"unpack's values", "", "local r = string.unpack(s, 'b100000')"},
    {"tostring of a wide string", "w = towstring(string.rep(s, 2))", "local r = tostring(w)"},
    {"towstring", "q = string.rep(s, 2)", "local r = towstring(q)"},
    {"tonumber", "n = string.rep(' ', 4194304) .. '1'", "local r = tonumber(n)"},
    // the text is its own chunk name, made into a string whether or not the text compiles
    {"loadstring of a text that fails at once", "q = 'retu,rn ' .. string.rep('{', 4194304)", "local f = loadstring(q)"},
    {"loadstring's own name", "", "local f = loadstring('', n)"},
    // base and table functions
    {"collectgarbage", "keep = string.rep(s, 4)", "collectgarbage()"},
    {"table.getn", "", "local n = table.getn(t)"},
    {"unpack", "", "local a = unpack(t)"},
    {"table.foreachi", "", "table.foreachi(u, nothing)"},
    {"table.foreach", "", "table.foreach(u, nothing)"},
    {"a shift across a big table", "", "table.insert(h, 1, 0)"},
    // core operations that read a whole string or walk a whole table in one instruction
    {"ordering two long strings", "a = string.rep('x', 4194304) .. 'a' b = string.rep('x', 4194304) .. 'b'",
     "local r = a < b"},
    {"sorting long strings", "l = {} for i = 1, 64 do l[i] = string.rep('x', 65536) .. (1000 - i) end",
     "table.sort(l)"},
    {"a long numeral in arithmetic", "n = string.rep(' ', 4194304) .. '1'", "local r = n + 1"},
    {"next past many empty slots",
     "e = {} for i = 1, 1000000 do e[i] = i end e.last = 1 for i = 1, 1000000 do e[i] = nil end",
     "local k = next(e)"},
    {"a rehash of a big table", "g = {} for i = 1, 1000000 do g[i] = i end", "g.k = 1"},
    // 64-byte strings that differ only in bytes the hash skips share one chain
    {"strings whose hashes collide",
     "y = string.rep('y', 61) c = {} "
     "for i = 1, 4000 do c[i] = string.char(math.mod(i, 256), math.floor(i / 256)) .. 'x' .. y end",
     "for i = 4001, 4100 do local k = string.char(math.mod(i, 256), math.floor(i / 256)) .. 'x' .. y end"},
};

TEST(LibraryLimits, ACountHookStopsEveryLongCallAtItsLine) {
  const std::string big = DiskPath("big.lua");
  ScriptState s;
  std::string source(1200000, ' ');
  for (size_t i = 0; i + 6 <= source.size(); i += 6) source.replace(i, 6, "x = 1 ");
  WriteFile(big, source);
  lua_pushstring(s.L, ("::" + big).c_str());
  lua_setglobal(s.L, "BIG");
  lua_register(s.L, "nothing", [](lua_State*) { return 0; });  // a native callback
  ASSERT_EQ(s.Run(kPrelude), "");
  for (const LimitCase& c : kCases) {
    ASSERT_EQ(s.Run(c.prepare), "") << c.name;
    lua_sethook(s.L, StopHook, LUA_MASKCOUNT, kHookCount);
    const std::string result = s.Run(std::string("local x = 1\n") + c.call);
    lua_sethook(s.L, nullptr, 0, 0);
    // require reports the stop inside its own message, still at the line of the call
    EXPECT_EQ(result.rfind("error: test:2: ", 0), 0u) << c.name << ": " << result;
    EXPECT_NE(result.find("test:2: stopped"), std::string::npos) << c.name << ": " << result;
  }
}

// Each call's buffer against a ceiling a little above what the state holds with the
// call's result: a buffer outside the state's memory would pass it.
struct CeilingCase {
  const char* name;
  const char* prepare;
  const char* call;
  double spare;  // the ceiling: what the state holds plus this many times the input
};

const CeilingCase kCeilingCases[] = {
    // the search table: four bytes a needle byte; the search itself makes nothing
    {"a plain search for a long needle", "s = string.rep('a', 1048576) .. 'c' p = string.rep('a', 1048576) .. 'b'",
     "local a = string.find(s, p, 1, true)", 2},
    // wide lualex: two result bytes an input byte, in the buffer and in the result
    {"wide lualex", "s = string.rep('a', 1048576)", "local r = string.lualex(s, 1)", 3},
    // towstring: two bytes a unit, in the buffer and in the result
    {"towstring", "s = string.rep('a', 1048576)", "local r = towstring(s)", 3},
    // rep: its result only
    {"rep", "s = string.rep('a', 1048576)", "local r = string.rep(s, 4)", 3},
};

TEST(LibraryLimits, AMemoryCeilingRefusesTheBuffersOfLongCalls) {
  for (const CeilingCase& c : kCeilingCases) {
    ScriptState s;
    ASSERT_EQ(s.Run(c.prepare), "") << c.name;
    lua_setgcthreshold(s.L, 0);
    const size_t held = static_cast<size_t>(lua_getgccount(s.L)) << 10;
    lua_setmemlimit(s.L, held + static_cast<size_t>(c.spare * 1048576));
    EXPECT_EQ(s.Run(std::string("local x = 1\n") + c.call), "error: test:2: not enough memory") << c.name;
    lua_setmemlimit(s.L, 0);
    EXPECT_EQ(s.Run(std::string("local x = 1\n") + c.call), "") << c.name << ": without a ceiling";
  }
}

// What the state allocates while the allocator counts.
struct Growth {
  bool counting = false;
  size_t blocks = 0, bytes = 0;
};

void* CountingAlloc(void* ud, void* block, size_t oldSize, size_t newSize, int, int) {
  if (newSize == 0) {
    free(block);
    return nullptr;
  }
  auto* growth = static_cast<Growth*>(ud);
  if (growth->counting && newSize > oldSize) {
    ++growth->blocks;
    growth->bytes += newSize - oldSize;
  }
  return realloc(block, newSize);
}

// A repetition is made in place, one block for its result whatever its piece and count,
// and holds the pieces in order across the charged pieces of its copy (through a buffer
// of partial strings, a megabyte of one byte made thousands of blocks and ten times its
// bytes).
TEST(LibraryLimits, ARepetitionIsMadeInOneBlock) {
  struct {
    const char* piece;
    int count;
  } cases[] = {{"'x'", 300000}, {"'abc'", 100000}, {"string.rep('0123456789', 60)", 1000}, {"'ab'", 1}, {"'ab'", 0}};
  for (const auto& c : cases) {
    Growth growth;
    lua_setdefaultallocator(CountingAlloc, &growth);
    ScriptState s;
    lua_setdefaultallocator(nullptr, nullptr);
    lua_pushlightuserdata(s.L, &growth);
    lua_pushcclosure(
        s.L,
        [](lua_State* L) {
          static_cast<Growth*>(lua_touserdata(L, lua_upvalueindex(1)))->counting = lua_toboolean(L, 1);
          return 0;
        },
        1);
    lua_setglobal(s.L, "counting");
    const std::string count = std::to_string(c.count);
    ASSERT_EQ(s.Run(std::string("p = ") + c.piece + " t = {} for i = 1, " + count +
                    " do t[i] = p end want = table.concat(t) t = nil r = false collectgarbage()"),
              "")
        << c.piece;
    const std::string call = "r = string.rep(p, " + count + ")";
    ASSERT_EQ(s.Run("local f = loadstring('" + call + "') collectgarbage() counting(true) f() counting(false)"), "")
        << c.piece;
    EXPECT_EQ(s.Run("return string.len(r) == string.len(p) * " + count + ", r == want"), "true | true") << c.piece;
    const size_t result = std::stoul(s.Run("return string.len(r)"));
    EXPECT_LE(growth.blocks, 4u) << c.piece;
    EXPECT_LE(growth.bytes, result + 4096) << c.piece;
  }
}

// Without a hook the same calls give what they always gave.
TEST(LibraryLimits, CallsGiveTheirResultsWithoutAHook) {
  ScriptState s;
  EXPECT_EQ(s.Run("return string.find(string.rep('ab', 5000) .. 'c', '^(.*)c$') ~= nil, "
                  "string.find('x(a(b)c)y', '%b()'), string.find('THE (quick) fox', '%f[%a]%a+', 5), "
                  "string.lualex('a\\\\x41\\\\n', 0), table.getn({1, 2, 3}), "
                  "loadstring('return ' .. string.rep('1 and ', 500) .. '2')()"),
            "true | 2 | 6 | aA\n | 3 | 2");
  EXPECT_EQ(s.Run("local a, b = string.rep('x', 100000) .. 'a', string.rep('x', 100000) .. 'b' "
                  "local e = {} for i = 1, 100000 do e[i] = i end e.k = 1 for i = 1, 99999 do e[i] = nil end "
                  "return a < b, b <= a, a < a, a <= a, (string.rep(' ', 100000) .. '5') + 1, next(e)"),
            "true | false | false | true | 6 | 100000 | 100000");
}

}  // namespace librarylimits
