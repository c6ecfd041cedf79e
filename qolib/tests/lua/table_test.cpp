// Tables: how large a constructor's hash part is made, when a hash part grows,
// how its chains survive moves, and what its nodes cost in the byte count.
#include <gtest/gtest.h>

#include <string>

#include "lua/core/lobject.h"
#include "lua/core/lstate.h"
#include "lua/core/ltable.h"
#include "script_harness.h"

namespace {

class LuaTable : public ::testing::Test {
 protected:
  void SetUp() override { L = OpenTestState(); }
  void TearDown() override { lua_close(L); }

  // runs a script that sets the global t and returns t's hash part size
  int HashSizeAfter(const std::string& script) {
    ScriptResult r = RunScriptIn(L, script);
    EXPECT_EQ(r.error, "") << script;
    lua_pushstring(L, "t");
    lua_gettable(L, LUA_GLOBALSINDEX);
    const Table* t = static_cast<const Table*>(lua_topointer(L, -1));
    lua_pop(L, 1);
    return t ? sizenode(t) : -1;
  }

  lua_State* L = nullptr;
};

TEST_F(LuaTable, ConstructorHashPartIsTheSmallestPowerOfTwoForItsKeys) {
  struct {
    const char* mScript;
    int mNodes;
  } cases[] = {
      {"t = {x = 1}", 2},
      {"t = {x = 1, y = 2}", 2},
      {"t = {x = 1, y = 2, z = 3}", 4},
      {"t = {a = 1, b = 2, c = 3, d = 4}", 4},
      {"t = {a = 1, b = 2, c = 3, d = 4, e = 5}", 8},
      {"t = {&4}", 4},
      {"t = {&5 a = 1}", 8},
  };
  for (const auto& c : cases) EXPECT_EQ(HashSizeAfter(c.mScript), c.mNodes) << c.mScript;
}

TEST_F(LuaTable, ConstructorKeysFitWithoutGrowing) {
  // every key lands in the nodes the constructor made, colliding or not
  for (int n = 1; n <= 9; n++) {
    std::string fields, sum = "0";
    for (int k = 0; k < n; k++) {
      fields += "k" + std::to_string(k) + " = " + std::to_string(k) + ", ";
      sum += " + t.k" + std::to_string(k);
    }
    std::string script = "t = {" + fields + "}";
    int expected = 2;
    while (expected < n) expected *= 2;
    EXPECT_EQ(HashSizeAfter(script), expected) << script;
    EXPECT_EQ(RunScriptIn(L, "print(" + sum + ")").output, std::to_string(n * (n - 1) / 2) + "\n");
  }
}

TEST_F(LuaTable, HashPartFillsCompletelyBeforeItGrows) {
  EXPECT_EQ(HashSizeAfter("t = {} t.a = 1 t.b = 2 t.c = 3"), 4);
  EXPECT_EQ(HashSizeAfter("t.d = 4"), 4) << "the fourth key takes the last free node";
  EXPECT_EQ(HashSizeAfter("t.e = 5"), 8) << "the fifth key finds no free node";
  EXPECT_EQ(RunScriptIn(L, "print(t.a, t.b, t.c, t.d, t.e)").output, "1\t2\t3\t4\t5\n");
  // removed keys leave their nodes behind until the next growth counts the live ones
  EXPECT_EQ(HashSizeAfter("t = {a = 1, b = 2, c = 3, d = 4} t.a = nil t.b = nil t.x = 5 t.y = 6"), 4);
  EXPECT_EQ(RunScriptIn(L, "print(t.a, t.b, t.c, t.d, t.x, t.y)").output, "nil\tnil\t3\t4\t5\t6\n");
}

TEST_F(LuaTable, ChainsKeepEveryKeyThroughMovesAndGrowth) {
  // keys a multiple of the hash part apart share a main position: the chains
  // form, nodes out of their main position are moved away, the part grows
  struct {
    const char* mKeys;  // how the i-th key is made
    int mCount;
  } cases[] = {
      {"i * 16 + 0.5", 40},     // one main position while the part is small
      {"i * 1024 + 0.25", 200},
      {"'k' .. i", 300},
      {"(i < 60) and i * 8 + 0.5 or ('s' .. i)", 120},  // numbers and strings mixed
  };
  for (const auto& c : cases) {
    std::string key = std::string("(function(i) return ") + c.mKeys + " end)";
    std::string n = std::to_string(c.mCount);
    std::string script =
        "local key = " + key + "\n"
        "local t = {}\n"
        "for i = 1, " + n + " do t[key(i)] = i end\n"
        "local bad = 0\n"
        "for i = 1, " + n + " do if t[key(i)] ~= i then bad = bad + 1 end end\n"
        "local seen, sum, k, v = 0, 0, next(t)\n"
        "while k do seen = seen + 1 sum = sum + v k, v = next(t, k) end\n"
        // the later half removed during a traversal, the rest still found
        "local half = " + std::to_string(c.mCount / 2) + "\n"
        "k = next(t)\n"
        "while k do local nk = next(t, k) if t[k] > half then t[k] = nil end k = nk end\n"
        "for i = 1, " + n + " do if (i <= half) ~= (t[key(i)] == i) then bad = bad + 1 end end\n"
        "print(bad, seen, sum)";
    int count = c.mCount;
    std::string expected = "0\t" + n + "\t" + std::to_string(count * (count + 1) / 2) + "\n";
    ScriptResult r = RunScriptIn(L, script);
    EXPECT_EQ(r.output, expected) << c.mKeys << "\n" << r.error;
  }
}

TEST_F(LuaTable, NodesAreChargedFortyBytesAndTheCountReturnsAfterCollection) {
  lua_setgcthreshold(L, 0);  // a clean start
  lu_mem start = G(L)->nblocks;
  lua_newtable(L);
  for (int i = 0; i < 100; i++) {  // number keys outside the array part: nothing else is allocated
    lua_pushnumber(L, i + 0.5);
    lua_pushnumber(L, i);
    lua_rawset(L, -3);
  }
  const Table* t = static_cast<const Table*>(lua_topointer(L, -1));
  ASSERT_EQ(sizenode(t), 128);
  EXPECT_EQ(G(L)->nblocks - start, sizeof(Table) + 40u * 128u);
  lua_pop(L, 1);
  lua_setgcthreshold(L, 0);
  EXPECT_EQ(G(L)->nblocks, start);
}

}  // namespace
