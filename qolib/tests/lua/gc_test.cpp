// Collector: stress at every allocation check, weak tables, finalisers,
// thresholds, failing and size-checking allocators.
#include <gtest/gtest.h>

#include <unordered_map>

#include "lua/core/lgc.h"
#include "lua/core/lstate.h"
#include "lua/core/ltable.h"
#include "script_harness.h"

namespace {

struct StressGuard {
  StressGuard() { luaC_stress = 1; }
  ~StressGuard() { luaC_stress = 0; }
};

TEST(LuaGc, ConformanceHoldsWhenCollectingAtEveryCheck) {
  StressGuard stress;
  size_t n = 0;
  const ScriptCase* cases = ConformanceCases(&n);
  for (size_t i = 0; i < n; i++) {
    const ScriptCase& c = cases[i];
    ScriptResult r = RunScript(c.script);
    if (c.error) {
      EXPECT_EQ(r.error, c.error) << "script: " << c.script;
    } else {
      EXPECT_EQ(r.output, c.output) << "script: " << c.script << "\nerror: " << r.error;
    }
  }
}

int NewUserdata(lua_State* L) {
  lua_newuserdata(L, 8);
  lua_pushvalue(L, 1);
  lua_setmetatable(L, -2);
  return 1;
}

TEST(LuaGc, WeakTablesKeepStringsAndDropTables) {
  ScriptResult r = RunScript(
      "local t = setmetatable({}, {__mode = 'v'})\n"
      "t[1] = L\"x\" .. 1 t[2] = 'y' .. 2 t[3] = {}\n"
      "collect()\n"
      "print(t[1], t[2], t[3])\n"
      "local k = setmetatable({}, {__mode = 'k'})\n"
      "k[{}] = 1 k[L\"w\"] = 2 collect()\n"
      "local n = 0 for key in k do n = n + 1 end print(n, k[L\"w\"])");
  EXPECT_EQ(r.status, 0) << r.error;
  EXPECT_EQ(r.output, "L:x1\ty2\tnil\n1\t2\n");
}

TEST(LuaGc, CollectionFreesUnreachableWideStrings) {
  lua_State* L = OpenTestState();
  RunScriptIn(L, "collect()");
  int before = lua_getgccount(L);
  RunScriptIn(L, "local s = L\"\" for i = 1, 200 do s = s .. L\"0123456789\" end");
  // the scratch buffer and the string table shrink by half per cycle
  for (int i = 0; i < 10; i++) lua_setgcthreshold(L, 0);
  EXPECT_LE(lua_getgccount(L), before);
  lua_close(L);
}

TEST(LuaGc, FinalisersRunOnCollectionAndClose) {
  lua_State* L = OpenTestState();
  lua_register(L, "newud", NewUserdata);
  ScriptResult r = RunScriptIn(L,
                               "local mt = {__gc = function() print('finalised') end}\n"
                               "do local u = newud(mt) end collect() print('after')\n"
                               "keep = newud({__gc = function() print('at close') end})");
  EXPECT_EQ(r.output, "finalised\nafter\n");
  lua_close(L);
}

TEST(LuaGc, ThresholdStaysAboveCountAfterFreeingMostOfTheHeap) {
  lua_State* L = OpenTestState();
  RunScriptIn(L, "big = {} for i = 1, 20000 do big[i] = 'item' .. i end");
  int full = lua_getgccount(L);
  RunScriptIn(L, "big = nil");
  lua_setgcthreshold(L, 0);
  int count = lua_getgccount(L);
  int threshold = lua_getgcthreshold(L);
  EXPECT_LT(count * 4, full);
  EXPECT_GE(threshold, count);
  EXPECT_LE(threshold, 2 * count + 1);
  lua_close(L);
}

int NewBigUserdata(lua_State* L) {
  lua_newuserdata(L, 4096);
  lua_pushvalue(L, 1);
  lua_setmetatable(L, -2);
  return 1;
}

// The collector runs when the memory in use doubles: the next threshold is
// twice what survives, less the userdata kept only for their finalisers.
TEST(LuaGc, NextThresholdIsTwiceTheLiveMemoryLessWhatAwaitsFinalisers) {
  lua_State* L = OpenTestState();
  lua_register(L, "bigud", NewBigUserdata);
  RunScriptIn(L, "keep = {} for i = 1, 5000 do keep[i] = {i} end for i = 1, 20000 do local t = {i} end");
  lua_setgcthreshold(L, 0);
  int count = lua_getgccount(L);
  EXPECT_NEAR(lua_getgcthreshold(L), 2 * count, 2) << "count " << count;

  RunScriptIn(L, "local mt = {__gc = function() end} for i = 1, 64 do bigud(mt) end");
  lua_setgcthreshold(L, 0);
  count = lua_getgccount(L);
  EXPECT_NEAR(lua_getgcthreshold(L), 2 * count - 64 * 4, 4) << "count " << count;
  lua_close(L);
}

// A deep recursion leaves a big stack and frame array behind; the collections after it
// give that memory back, on the main thread and on a coroutine kept alive.
TEST(LuaGc, CollectionsShrinkTheStackADeepRecursionLeft) {
  struct Case {
    const char* name;
    const char* recurse;
  };
  const Case kCases[] = {
      {"main thread", "depth(3000)"},
      {"coroutine", "co = cocreate(function() depth(3000) coyield() end) coresume(co)"},
  };
  for (const Case& c : kCases) {
    lua_State* L = OpenTestState();
    ASSERT_EQ(RunScriptIn(L, "function depth(n) if n > 0 then return 1 + depth(n - 1) end return 0 end "
                             "co = cocreate(function() coyield() end) coresume(co)")
                  .status,
              0);
    lua_setgcthreshold(L, 0);
    const int before = lua_getgccount(L);
    ScriptResult r = RunScriptIn(L, c.recurse);
    ASSERT_EQ(r.status, 0) << c.name << ": " << r.error;
    const int grown = lua_getgccount(L);
    EXPECT_GT(grown, before + 100) << c.name << ": the recursion's stack is counted";
    for (int i = 0; i < 3; i++) lua_setgcthreshold(L, 0);
    EXPECT_LT(lua_getgccount(L), before + (grown - before) / 4) << c.name << ": " << before << " KB before, "
                                                                  << grown << " KB after the recursion";
    lua_close(L);
  }
}

int Reserve(lua_State* L) {
  lua_newuserdata(L, static_cast<size_t>(lua_tonumber(L, 1)));
  return 1;
}

// Under a memory ceiling an allocation that would pass it fails before it is made, as a
// runtime error at the script's line (a native call's too); garbage never makes one
// fail, and the state goes on once the big values are gone.
TEST(LuaGc, AMemoryCeilingStopsTheLineThatPassesIt) {
  const size_t kCeiling = 1u << 20;
  struct Case {
    const char* name;
    const char* script;
    const char* error;  // null: runs to its end
  };
  const Case kCases[] = {
      {"doubling a string", "local s = 'x'\nwhile true do\n  s = s .. s\nend", "test:3: not enough memory"},
      {"growing a table", "t = {}\nfor i = 1, 1e7 do t[i] = i end", "test:2: not enough memory"},
      {"a native's block", "local n = 4096\nx = reserve(2 * 1048576)", "test:2: not enough memory"},
      {"garbage beside live values", "keep = {} for i = 1, 36 do keep[i] = block(14) .. i end\n"
                                      "for i = 1, 100 do local s = block(14) .. i end", nullptr},
  };
  for (const Case& c : kCases) {
    lua_State* L = OpenTestState();
    lua_register(L, "reserve", Reserve);
    // block(n): 2^n bytes, and as many again of garbage on the way
    ASSERT_EQ(RunScriptIn(L, "function block(n) local s = 'x' for i = 1, n do s = s .. s end return s end").status, 0);
    lua_setmemlimit(L, kCeiling);
    ScriptResult r = RunScriptIn(L, c.script);
    if (c.error) {
      EXPECT_EQ(r.status, LUA_ERRRUN) << c.name;
      EXPECT_EQ(r.error, c.error) << c.name;
    } else {
      EXPECT_EQ(r.status, 0) << c.name << ": " << r.error;
    }
    EXPECT_LE(static_cast<size_t>(lua_getgccount(L)) << 10, kCeiling) << c.name;
    // The big values dropped, the state runs on.
    r = RunScriptIn(L, "t = nil x = nil keep = nil collect() print('on')");
    EXPECT_EQ(r.output, "on\n") << c.name << ": " << r.error;
    lua_close(L);
  }
}

TEST(LuaGc, MarkHookSeesEveryTraversedThread) {
  static int calls;
  calls = 0;
  lua_State* L = OpenTestState();
  lua_setgcmarkhook(L, [](lua_GCState* st) {
    calls++;
    EXPECT_NE(lua_gcthread(st), nullptr);
  });
  RunScriptIn(L, "co = cocreate(print) collect()");
  EXPECT_GE(calls, 3);  // the main thread twice, the coroutine once
  lua_close(L);
}

// allocator that checks every size it is given and can fail on request
struct CheckingAllocator {
  std::unordered_map<void*, size_t> live;
  long allocations = 0;
  long failAfter = -1;  // -1: never
  bool sizeMismatch = false;
};

void* CheckingAlloc(void* ud, void* block, size_t oldSize, size_t newSize, int, int) {
  CheckingAllocator* a = static_cast<CheckingAllocator*>(ud);
  if (block) {
    auto it = a->live.find(block);
    if (it == a->live.end() || it->second != oldSize) a->sizeMismatch = true;
  }
  if (newSize == 0) {
    if (block) a->live.erase(block);
    free(block);
    return nullptr;
  }
  if (newSize > oldSize && a->failAfter >= 0 && a->allocations++ >= a->failAfter) return nullptr;
  void* p = realloc(block, newSize);
  if (!p) return nullptr;
  if (block) a->live.erase(block);
  a->live[p] = newSize;
  return p;
}

// a test state whose every block goes through the checking allocator
lua_State* OpenCheckedState(CheckingAllocator* a) {
  lua_setdefaultallocator(CheckingAlloc, a);
  lua_State* L = OpenTestState();
  lua_setdefaultallocator(nullptr, nullptr);
  return L;
}

const char* kWorkload =
    "local t = {&4 &8} for i = 1, 40 do t[i] = 'v' .. i t['k' .. i] = L\"w\" .. i end\n"
    "local fs = {} for i = 1, 5 do local x = i fs[i] = function() return x end end\n"
    "local co = cocreate(function(a) local b = coyield(a .. 'x') return b .. 'y' end)\n"
    "coresume(co, 'a') coresume(co, 'b')\n"
    "print(pcall(function() local z = nil + 1 end))\n"
    "local s = '' for i = 1, 30 do s = s .. i end print(s, fs[3](), t[40], t.k40)";

TEST(LuaGc, SizesGivenToTheAllocatorMatch) {
  CheckingAllocator a;
  lua_State* L = OpenCheckedState(&a);
  ASSERT_NE(L, nullptr);
  lua_register(L, "newud", NewUserdata);
  int x = 0;
  lua_boxpointer(L, &x);
  lua_setglobal(L, "boxed");
  ScriptResult r = RunScriptIn(L, kWorkload);
  EXPECT_EQ(r.status, 0) << r.error;
  RunScriptIn(L, "boxed = nil collect()");
  lua_close(L);
  EXPECT_FALSE(a.sizeMismatch);
  EXPECT_TRUE(a.live.empty());
}

TEST(LuaGc, TheCountIsTheLiveBytesWithEveryNodeAtFortyBytes) {
  // The byte count must read as if each node took 40 bytes, the shared empty
  // node of the global state included; nodes a replaced part left unused in
  // their table's block are not counted at all.
  CheckingAllocator a;
  lua_State* L = OpenCheckedState(&a);
  ASSERT_NE(L, nullptr);
  ScriptResult r = RunScriptIn(L,
      "t = {a = 1, b = 2} u = {} for i = 1, 50 do u['k' .. i] = i end\n"
      "t.c = 3 t.d = 4 t.e = 5 v = {&8 x = 1}");
  ASSERT_EQ(r.error, "");
  long long live = 0;
  for (const auto& block : a.live) live += static_cast<long long>(block.second);
  long long extra = NODECHARGE - static_cast<long long>(sizeof(Node));
  long long expected = live + extra;  // the global state's shared empty node
  for (GCObject* o = G(L)->rootgc; o != nullptr; o = o->gch.next) {
    if (o->gch.tt != LUA_TTABLE) continue;
    Table* t = gcotoh(o);
    if (t->firstfree != nullptr) expected += extra * sizenode(t);
    Node* own = reinterpret_cast<Node*>(t + 1);  // the nodes made in the table's block
    if ((t->marked & (1 << INLINENODESBIT)) && t->node != own)
      expected -= static_cast<long long>(sizeof(Node)) * (1 << own->i_val.nodekey);
  }
  EXPECT_EQ(static_cast<long long>(G(L)->nblocks), expected);
  lua_close(L);
  EXPECT_FALSE(a.sizeMismatch);
}

TEST(LuaGc, FailingAllocatorEndsInMemoryErrorsOnly) {
  bool completed = false;
  for (long n = 0; n < 5000 && !completed; n++) {
    CheckingAllocator a;
    a.failAfter = n;
    lua_setdefaultallocator(CheckingAlloc, &a);
    lua_State* L = lua_open();
    lua_setdefaultallocator(nullptr, nullptr);
    if (L) {
      int status = lua_cpcall(L, [](lua_State* L) {
        lua_State* T = static_cast<lua_State*>(lua_touserdata(L, 1));
        (void)T;
        return 0;
      }, nullptr);
      EXPECT_TRUE(status == 0 || status == LUA_ERRMEM);
      // register the natives under protection: they allocate too
      status = lua_cpcall(L, [](lua_State* L) {
        lua_register(L, "print", [](lua_State*) { return 0; });
        lua_register(L, "pcall", [](lua_State* L) {
          int s = lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
          lua_pushboolean(L, s == 0);
          lua_insert(L, 1);
          return lua_gettop(L);
        });
        lua_register(L, "cocreate", [](lua_State* L) {
          lua_State* NL = lua_newthread(L);
          lua_pushvalue(L, 1);
          lua_xmove(L, NL, 1);
          return 1;
        });
        lua_register(L, "coresume", [](lua_State* L) {
          lua_State* co = lua_tothread(L, 1);
          int narg = lua_gettop(L) - 1;
          lua_xmove(L, co, narg);
          int s = lua_resume(co, narg);
          lua_pushboolean(L, s == 0);
          return 1;
        });
        lua_register(L, "coyield", [](lua_State* L) { return lua_yield(L, lua_gettop(L)); });
        return 0;
      }, nullptr);
      if (status == 0) {
        status = LoadText(L, kWorkload);
        if (status == 0) status = lua_pcall(L, 0, 0, 0);
        EXPECT_TRUE(status == 0 || status == LUA_ERRMEM) << "limit " << n << ": " << lua_tostring(L, -1);
        if (status == LUA_ERRMEM) {
          EXPECT_STREQ(lua_tostring(L, -1), "not enough memory");
        }
        completed = (status == 0);
      } else {
        EXPECT_EQ(status, LUA_ERRMEM);
      }
      lua_close(L);
    }
    EXPECT_FALSE(a.sizeMismatch) << "limit " << n;
    EXPECT_TRUE(a.live.empty()) << "limit " << n;
  }
  EXPECT_TRUE(completed);
}

}  // namespace
