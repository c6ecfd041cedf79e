// One line of a script must not freeze or exhaust the process: long shifts in the table
// library, huge packed fields, and number keys that all hash alike.
#include <gtest/gtest.h>

#include "../lua/script_harness.h"
#include "lua/core/lobject.h"
#include "lua/core/ltable.h"
#include "lualib_harness.h"

namespace {

using lualibtest::ScriptState;

const char* kHostilePrelude =
    "function err(f) local ok, m = pcall(f) if ok then return 'no error' end return m end";

TEST(HostileScripts, TablePositionsOutsideTheListEndAtOnce) {
  // A position past the end extends the list (n = max(n, pos)); one before the start
  // shifts only the keys present. None of these may walk the whole integer range.
  struct {
    const char* mScript;
    const char* mResult;
  } cases[] = {
      {"local t = {} table.insert(t, 5, 'x') return table.getn(t), t[5], t[1]", "5 | x | nil"},
      {"local t = {1, 2} table.insert(t, 4, 'x') return table.getn(t), t[3], t[4]", "4 | nil | x"},
      {"local t = {1, 2} table.insert(t, 3, 'x') return table.concat(t, ',')", "1,2,x"},
      {"local t = {1, 2} table.insert(t, 0, 'x') return table.getn(t), t[0], t[1], t[2], t[3]",
       "3 | x | nil | 1 | 2"},
      {"local t = {} table.insert(t, -2000000000, 1) return table.getn(t), t[-2000000000], t[0]",
       "1 | 1 | nil"},
      {"local t = {} table.insert(t, 2147483647, 1) return table.getn(t), t[2147483647]",
       "2147483647 | 1"},
      {"local t = {} table.insert(t, 2147483647, 1) return err(function() table.insert(t, 1) end)",
       "test:1: table overflow"},
      {"local t = {1} return table.remove(t, -2e9), table.getn(t), t[0], t[1]", "nil | 0 | 1 | nil"},
      {"local t = {1, 2} return table.remove(t, 3), table.getn(t), t[1], t[2]", "nil | 1 | 1 | nil"},
      {"local t = {1, 2} return table.remove(t, 2147483647), table.getn(t)", "nil | 1"},
      {"return table.remove({}, 5)", ""},  // an empty list gives nothing, as before
  };
  ScriptState s;
  ASSERT_EQ(s.Run(kHostilePrelude), "");
  for (const auto& c : cases) EXPECT_EQ(s.Run(c.mScript), c.mResult) << c.mScript;
}

TEST(HostileScripts, ShiftsAcrossADeclaredSizeWalkOnlyThePresentKeys) {
  // table.setn declares two thousand million slots; insert and remove at the front must
  // still finish at once and move what is there.
  ScriptState s;
  ASSERT_EQ(s.Run(kHostilePrelude), "");
  EXPECT_EQ(s.Run("t = {'a'} table.setn(t, 2e9) table.insert(t, 1, 'x') "
                  "return table.getn(t), t[1], t[2], t[3]"),
            "2000000001 | x | a | nil");
  EXPECT_EQ(s.Run("return table.remove(t, 1), table.getn(t), t[1], t[2]"), "x | 2000000000 | a | nil");
  EXPECT_EQ(s.Run("return err(function() table.setn(t, 2147483647) table.insert(t, 'y') end)"),
            "test:1: table overflow");

  // Holes, a far key and non-integer keys: the sparse walk moves exactly what a dense
  // shift would.
  EXPECT_EQ(s.Run("u = {'a', nil, 'c'} u[2000] = 'z' u[1500.5] = 'h' table.setn(u, 2000) "
                  "table.insert(u, 2, 'b') "
                  "return table.getn(u), u[1], u[2], u[3], u[4], u[2000], u[2001], u[1500.5]"),
            "2001 | a | b | nil | c | nil | z | h");
  EXPECT_EQ(s.Run("return table.remove(u, 2), table.getn(u), u[1], u[2], u[3], u[2000], u[2001]"),
            "b | 2000 | a | nil | c | z | nil");
}

TEST(HostileScripts, CountsAndPositionsAtTheIntegerLimits) {
  // Every count at or below zero is zero, and positions at the limits clamp, without any
  // negation or step that overflows a 32-bit integer (the sanitized build stops on one).
  struct {
    const char* mScript;
    const char* mResult;
  } cases[] = {
      {"return string.rep('ab', -2147483648)", ""},
      {"return string.rep('ab', -2147483647)", ""},
      {"return string.rep('ab', -1), string.rep('ab', 0), string.rep('ab', 2)", " |  | abab"},
      {"return string.rep('', 2147483647)", ""},
      {"return string.rep('ab', -1e300), string.rep('ab', 0/0)", " | "},
      {"return string.sub('abc', -2147483648, 2147483647)", "abc"},
      {"return string.sub('abc', 2147483647, -2147483648)", ""},
      {"return string.sub('abc', -1e300, 1e300)", ""},  // numbers beyond the integers are the smallest
      {"return string.sub('abc', 2, -2147483648)", ""},
      {"return string.byte('abc', -2147483648), string.byte('abc', 2147483647)", "nil"},
      {"return string.find('abc', 'c', -2147483648), string.find('abc', 'c', 2147483647)", "3 | nil"},
      {"return string.find('abc', '%a', -2147483648)", "1 | 1"},
      {"return string.gsub('aaa', 'a', 'b', -2147483648)", "aaa | 0"},
      {"return string.gsub('aaa', 'a', 'b', 2147483647)", "bbb | 3"},
      {"return string.format('%d %5d %-3i', -2147483648, 2147483647, -2147483648)",
       "-2147483648 2147483647 -2147483648"},
      {"return string.format('%x %5X %o', -2147483648, 2147483647, -1)", "80000000 7FFFFFFF 37777777777"},
      {"return string.format('%99d', 1) == string.rep(' ', 98) .. '1'", "true"},
      {"return err(function() return string.char(-2147483648) end)",
       "test:1: bad argument #1 to `char' (invalid value)"},
      {"return string.unpack('\\1\\2', 'b', -2147483648)", "2 | 1"},  // next position, then values
      {"return string.unpack('\\1\\2', 'b', 2147483647)", "3"},
      {"local t = {} table.setn(t, -2147483648) return table.getn(t)", "0"},
      {"return table.concat({'a', 'b'}, ',', 2147483647, -2147483648)", ""},
      {"return err(function() return table.concat({'a'}, ',', -2147483648, 2147483647) end)",
       "test:1: bad argument #1 to `concat' (table contains non-strings)"},
      {"return math.random(-2147483648, 2147483647) >= -2147483648", "true"},
      {"return math.ldexp(1, -2147483648), math.ldexp(1, 2147483647) == 1/0", "0 | true"},
      {"return 1 << 31, 1 << 32, -1 >> 31, 2147483647 << 1", "2147483648 | 1 | 1 | 4294967294"},
  };
  ScriptState s;
  ASSERT_EQ(s.Run(kHostilePrelude), "");
  for (const auto& c : cases) EXPECT_EQ(s.Run(c.mScript), c.mResult) << c.mScript;
}

// A format that asks for more arguments than it was given is refused, also once the
// buffer has put pieces of the result on the stack where the missing arguments would be.
TEST(HostileScripts, AFormatAskingForAMissingArgumentIsRefused) {
  struct {
    const char* conversion;
    const char* expected;
  } kConversions[] = {{"%q", "string"}, {"%Q", "string"},  {"%s", "string"}, {"%50s", "string"},
                      {"%d", "number"}, {"%x", "number"},  {"%g", "number"}, {"%c", "number"},
                      {"%B", "boolean"}, {"%bF", "number"}};
  ScriptState s;
  ASSERT_EQ(s.Run(kHostilePrelude), "");
  for (const auto& c : kConversions) {
    for (const char* lead : {"''", "string.rep('x', 5000)"}) {
      const std::string script = std::string("return err(function() return string.format(") + lead + " .. '%d" +
                                 c.conversion + "', 1) end)";
      EXPECT_EQ(s.Run(script), std::string("test:1: bad argument #3 to `format' (") + c.expected + " expected, got no value)")
          << script;
    }
  }
}

TEST(HostileScripts, PackedPaddingCountsAgainstTheStatesMemory) {
  // "@4444444444@": a padding field of two thousand million bytes from twelve bytes of script.
  Budget budget;
  void* oldData = nullptr;
  lua_Alloc oldAlloc = lua_getdefaultallocator(&oldData);
  lua_setdefaultallocator(CappedAlloc, &budget);
  {
    ScriptState s;
    EXPECT_EQ(s.Run(kHostilePrelude), "");
    EXPECT_EQ(s.Run("return err(function() return string.pack('@4444444444@') end)"), "not enough memory");
    EXPECT_EQ(s.Run("return string.len(string.pack('@1000:7@'))"), "1000") << "small fields still pack";
    EXPECT_LE(budget.bytes, budget.cap);
  }
  lua_setdefaultallocator(oldAlloc, oldData);
}

TEST(HostileScripts, TinyNumberKeysSpreadOverTheHashPart) {
  ScriptState s;
  ASSERT_EQ(s.Run("t = {} for i = 1, 4096 do t[i * 1e-20] = i end "
                  "for i = 1, 4096 do assert(t[i * 1e-20] == i) end"),
            "");
  lua_getglobal(s.L, "t");
  const Table* t = static_cast<const Table*>(lua_topointer(s.L, -1));
  lua_pop(s.L, 1);
  int used = 0, chained = 0;
  for (int i = 0; i < sizenode(t); i++) {
    const Node* n = gnode(t, i);
    if (ttisnil(gval(n))) continue;
    used++;
    if (gnext(n) != 0) chained++;
  }
  EXPECT_EQ(used, 4096);
  // Keys that all hash alike form one chain of 4095 links.
  EXPECT_LT(chained, used / 2);
}

TEST(HostileScripts, NegativeZeroIsTheSameKeyAsZero) {
  ScriptState s;
  EXPECT_EQ(s.Run("local t = {} local z = 0 * -1 t[z] = 'a' t[0] = 'b' "
                  "local n = 0 for k in pairs(t) do n = n + 1 end return t[z], n, 1 / z < 0"),
            "b | 1 | true");
}

}  // namespace
