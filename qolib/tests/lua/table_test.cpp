// Tables: how large a constructor's hash part is made, and when a hash part grows.
#include <gtest/gtest.h>

#include <string>

#include "lua/core/lobject.h"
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

}  // namespace
