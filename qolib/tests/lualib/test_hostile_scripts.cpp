// One line of a script must not freeze or exhaust the process: long shifts in the table
// library, huge packed fields, and number keys that all hash alike.
#include <gtest/gtest.h>

#include "../lua/script_harness.h"
#include "lua/core/lobject.h"
#include "lua/core/ltable.h"
#include "lualib_harness.h"

namespace {

using lualibtest::ScriptState;

const char* kPrelude =
    "function err(f) local ok, m = pcall(f) if ok then return 'no error' end return m end";

TEST(HostileScripts, TablePositionsOutsideTheListAreRefused) {
  struct {
    const char* mScript;
    const char* mResult;
  } cases[] = {
      {"return err(function() table.insert({}, -2000000000, 1) end)",
       "test:1: bad argument #2 to `insert' (position out of bounds)"},
      {"return err(function() table.insert({1, 2}, 4, 1) end)",
       "test:1: bad argument #2 to `insert' (position out of bounds)"},
      {"return err(function() table.insert({1, 2}, 0, 1) end)",
       "test:1: bad argument #2 to `insert' (position out of bounds)"},
      {"return err(function() table.remove({1}, -2e9) end)",
       "test:1: bad argument #2 to `remove' (position out of bounds)"},
      {"return err(function() table.remove({1, 2}, 3) end)",
       "test:1: bad argument #2 to `remove' (position out of bounds)"},
      {"local t = {1, 2} table.insert(t, 3, 'x') return table.concat(t, ',')", "1,2,x"},
      {"return table.remove({}, 5)", ""},  // an empty list gives nothing, as before
  };
  ScriptState s;
  ASSERT_EQ(s.Run(kPrelude), "");
  for (const auto& c : cases) EXPECT_EQ(s.Run(c.mScript), c.mResult) << c.mScript;
}

TEST(HostileScripts, ShiftsAcrossADeclaredSizeWalkOnlyThePresentKeys) {
  // table.setn declares two thousand million slots; insert and remove at the front must
  // still finish at once and move what is there.
  ScriptState s;
  ASSERT_EQ(s.Run(kPrelude), "");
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

TEST(HostileScripts, PackedPaddingCountsAgainstTheStatesMemory) {
  // "@4444444444@": a padding field of two thousand million bytes from twelve bytes of script.
  Budget budget;
  void* oldData = nullptr;
  lua_Alloc oldAlloc = lua_getdefaultallocator(&oldData);
  lua_setdefaultallocator(CappedAlloc, &budget);
  {
    ScriptState s;
    EXPECT_EQ(s.Run(kPrelude), "");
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
    if (n->next) chained++;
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
