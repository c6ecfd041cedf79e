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

TEST_F(LuaTable, EveryKindOfKeyKeepsItsKindAndChainWhileValuesChange) {
  // keys of every kind share a small hash part, so they chain; each value is
  // then overwritten by every kind of value (nil included) in three ways, and
  // every key must still be found as what it was
  ScriptResult r = RunScriptIn(L, R"(
    local co = cocreate(function() end)
    local f = function() end
    local keys = {true, false, 1.5, -0.25, 2^40, 'a', 'b', L"a", L"b", {}, {}, f, print, co}
    local values = {7, 'v', L"v", {}, f, false, true, 0, 'w'}
    local t = {}
    for i = 1, getn(keys) do t[keys[i]] = i end
    local report = ''
    for j = 1, getn(values) do
      local w = values[j]
      if j == 1 or j == 4 or j == 7 then             -- each key written by name
        for i = 1, getn(keys) do t[keys[i]] = w end
      elseif j == 2 or j == 5 or j == 8 then         -- written while traversing
        local k = next(t)
        while k ~= nil do t[k] = w k = next(t, k) end
      else                                           -- removed, then written back
        for i = 1, getn(keys) do t[keys[i]] = nil end
        for i = 1, getn(keys) do t[keys[i]] = w end
      end
      local bad, seen = 0, 0
      for i = 1, getn(keys) do if t[keys[i]] ~= w then bad = bad + 1 end end
      local k, v = next(t)
      while k ~= nil do  -- false is a key too
        seen = seen + 1
        if rawget(t, k) ~= v then bad = bad + 1 end
        k, v = next(t, k)
      end
      report = report .. bad .. '/' .. seen .. ' '
    end
    print(report)
  )");
  EXPECT_EQ(r.output, "0/14 0/14 0/14 0/14 0/14 0/14 0/14 0/14 0/14 \n") << r.error;
}

TEST_F(LuaTable, KeysEmptiedDuringATraversalStayUntilItEnds) {
  // a traversal may clear the field it stands on, collections included, and
  // still reaches every other key exactly once; the emptied nodes are only
  // given back when the part grows
  ScriptResult r = RunScriptIn(L, R"(
    local t = {}
    for i = 1, 200 do t['k' .. i] = i t[i + 0.5] = i end
    local seen, sum = 0, 0
    local k, v = next(t)
    while k do
      seen = seen + 1 sum = sum + v
      t[k] = nil
      if seen == 50 or seen == 150 or seen == 399 then collect() end
      k, v = next(t, k)
    end
    print(seen, sum, next(t))
    for i = 1, 200 do t['n' .. i] = i end
    local left = 0
    for i = 1, 200 do if t['n' .. i] == i and t['k' .. i] == nil then left = left + 1 end end
    print(left)
  )");
  EXPECT_EQ(r.output, "400\t40200\tnil\n200\n") << r.error;
}

TEST_F(LuaTable, WeakKeysDroppedFromTheMiddleOfChainsLeaveTheRestFound) {
  ScriptResult r = RunScriptIn(L, R"(
    local weak = setmetatable({}, {__mode = 'k'})
    local kept = {}
    for i = 1, 300 do
      local key = {}
      weak[key] = i
      if i == 3 * (getn(kept) + 1) then kept[getn(kept) + 1] = key end
      weak[i * 64 + 0.5] = i  -- number keys that collide with each other
    end
    key = nil
    collect()
    local found, bad = 0, 0
    for i = 1, getn(kept) do if weak[kept[i]] == i * 3 then found = found + 1 else bad = bad + 1 end end
    for i = 1, 300 do if weak[i * 64 + 0.5] ~= i then bad = bad + 1 end end
    local count = 0
    for k in next, weak do count = count + 1 end
    print(found, bad, count)
  )");
  EXPECT_EQ(r.output, "100\t0\t400\n") << r.error;
}

TEST_F(LuaTable, AMillionNodeHashPartKeepsItsFarChains) {
  // chain links reach across the whole part: from the free nodes at its top
  // to main positions near its start
  ScriptResult r = RunScriptIn(L, R"(
    local t = {}
    local n = 600000
    for i = 1, n do t[i + 0.5] = i end
    local bad = 0
    for i = 1, n do if t[i + 0.5] ~= i then bad = bad + 1 end end
    local count = 0
    for k in next, t do count = count + 1 end
    print(bad, count)
  )");
  EXPECT_EQ(r.output, "0\t600000\n") << r.error;
  EXPECT_EQ(HashSizeAfter("t = nil"), -1);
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

TEST_F(LuaTable, NodesMadeWithTheirTableAreChargedAsTheirOwnBlockUntilReplaced) {
  // a constructor's small hash part shares its table's block; the byte count
  // is the same as for two blocks, before the part grows and after
  ASSERT_EQ(RunScriptIn(L, "function make() return {a = 1, b = 2, c = 3} end\n"
                           "function grow(t) t.d = 4 t.e = 5 end").error,
            "");
  lua_setgcthreshold(L, 0);
  lu_mem start = G(L)->nblocks;
  lua_getglobal(L, "make");
  lua_call(L, 0, 1);
  const Table* t = static_cast<const Table*>(lua_topointer(L, -1));
  ASSERT_EQ(sizenode(t), 4);
  EXPECT_EQ(G(L)->nblocks - start, sizeof(Table) + 40u * 4u);
  lua_getglobal(L, "grow");
  lua_pushvalue(L, -2);
  lua_call(L, 1, 0);
  ASSERT_EQ(sizenode(t), 8);
  EXPECT_EQ(G(L)->nblocks - start, sizeof(Table) + 40u * 8u);
  for (const char* key : {"a", "c", "e"}) {  // moved out of the table's block
    lua_pushstring(L, key);
    lua_rawget(L, -2);
    EXPECT_TRUE(lua_isnumber(L, -1)) << key;
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  lua_setgcthreshold(L, 0);
  EXPECT_EQ(G(L)->nblocks, start);
}

TEST_F(LuaTable, MetamethodsFollowEveryRewriteOfTheirField) {
  // the metatable's field is written in place, emptied and set again; each
  // lookup must see the value of the moment
  ScriptResult r = RunScriptIn(L, R"(
    local mt = {}
    local t = setmetatable({}, mt)
    local seen = ''
    local function look() local v = t.x seen = seen .. tostring(v) .. ' ' end
    look()
    mt.__index = function() return 1 end look()
    mt.__index = function() return 2 end look()
    mt.__index = nil look()
    mt.__index = {x = 3} look()
    mt.__index = nil look() look()
    mt.__index = function() return 4 end look()
    print(seen)
  )");
  EXPECT_EQ(r.output, "nil 1 2 nil 3 nil nil 4 \n") << r.error;
}

}  // namespace
