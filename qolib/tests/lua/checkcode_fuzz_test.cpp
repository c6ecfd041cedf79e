// Random prototypes as a crafted precompiled chunk could carry them: the
// code checker either rejects one, or the machine runs it without harm.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include "lua/core/ldebug.h"
#include "lua/core/ldo.h"
#include "lua/core/lfunc.h"
#include "lua/core/lmem.h"
#include "lua/core/lopcodes.h"
#include "lua/core/lstate.h"
#include "lua/core/lstring.h"
#include "script_harness.h"

namespace {

int gCheckSteps;

// Random jumps can form endless loops, so the hook raises an error once the counter passes 50.
// With the hook set to fire after each instruction, the 51st firing ends the run; lua_error does
// not return but unwinds to the lua_pcall in BuildAndRun.
void Budgeted(lua_State* L, lua_Debug*) {
  if (++gCheckSteps > 50) {
    lua_pushstring(L, "budget");
    lua_error(L);
  }
}

Proto* RandomProto(lua_State* L, std::mt19937& rng, int depth) {
  auto rnd = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  Proto* f = luaF_newproto(L);
  setptvalue(L->top, f);  // keep it reachable while it is built
  incr_top(L);
  f->source = luaS_new(L, "=crafted");
  f->maxstacksize = static_cast<lu_byte>(rnd(2, 12));
  f->numparams = static_cast<lu_byte>(rnd(0, 2));
  // The outer prototype gets no upvalues because BuildAndRun wraps it in a closure created with
  // zero of them.
  f->nups = static_cast<lu_byte>(depth == 0 ? 0 : rnd(0, 2));
  f->sizek = rnd(0, 4);
  f->k = luaM_newvector(L, f->sizek, TObject);
  for (int i = 0; i < f->sizek; i++) {
    if (rnd(0, 1)) {
      lua_Number v = rnd(-3, 3);
      setnvalue(&f->k[i], v);
    } else {
      const char* name = rnd(0, 1) ? "next" : "x";
      setsvalue(&f->k[i], luaS_new(L, name));
    }
  }
  if (depth < 1 && rnd(0, 2) == 0) {
    f->sizep = 1;
    f->p = luaM_newvector(L, 1, Proto*);
    // The half-built prototype is already reachable from the stack, so the slot must hold null,
    // not garbage, while the recursive call allocates.
    f->p[0] = nullptr;
    f->p[0] = RandomProto(L, rng, depth + 1);
  }
  int n = rnd(1, 24);
  f->code = luaM_newvector(L, n, Instruction);
  f->sizecode = n;
  f->lineinfo = luaM_newvector(L, n, int);
  f->sizelineinfo = n;
  for (int pc = 0; pc < n; pc++) {
    OpCode op = static_cast<OpCode>(rnd(0, NUM_OPCODES - 1));
    // The upper bound is inclusive, so a can be one past the last register. Likewise b and c are,
    // one time in four, constant operands 0 to 4, of which index 4 is out of range even with the
    // largest k of four entries. This gives the checker bad operands to find.
    int a = rnd(0, f->maxstacksize);
    int b = rnd(0, 3) == 0 ? MAXSTACK + rnd(0, 4) : rnd(0, f->maxstacksize);
    int c = rnd(0, 3) == 0 ? MAXSTACK + rnd(0, 4) : rnd(0, f->maxstacksize);
    Instruction i;
    switch (getOpMode(op)) {
      case iABx:
        i = CREATE_ABx(op, a, rnd(0, 4));
        break;
      case iAsBx:
        i = CREATE_ABx(op, a, rnd(-4, 4) + MAXARG_sBx);
        break;
      default:
        i = CREATE_ABC(op, a, b, c);
    }
    f->code[pc] = i;
    f->lineinfo[pc] = pc + 1;
  }
  // Overwrites the last random instruction so that control cannot run off the end of the code.
  f->code[n - 1] = CREATE_ABC(OP_RETURN, 0, rnd(0, 2), 0);
  L->top--;
  return f;
}

struct BuildArgs {
  std::mt19937* rng;
  int accepted;
};

// builds, checks and (when accepted) runs one prototype under protection
void BuildAndRun(lua_State* L, void* ud) {
  BuildArgs* args = static_cast<BuildArgs*>(ud);
  Proto* f = RandomProto(L, *args->rng, 0);
  // Nesting stops at depth 1, so these two calls cover each prototype built. The sizep test comes
  // first because p[0] exists only when sizep is 1.
  bool ok = luaG_checkcode(f) && (f->sizep == 0 || luaG_checkcode(f->p[0]));
  if (!ok) return;
  args->accepted++;
  Closure* cl = luaF_newLclosure(L, 0, gt(L));
  cl->l.p = f;
  setclvalue(L->top, cl);
  incr_top(L);
  gCheckSteps = 0;
  lua_sethook(L, Budgeted, LUA_MASKCOUNT, 1);
  // The status is ignored: a runtime error or a spent budget is a fine outcome here.
  lua_pcall(L, 0, 0, 0);
}

TEST(LuaCheckcodeFuzz, AcceptedRandomCodeRunsSafely) {
  std::mt19937 rng(2024);
  BuildArgs args{&rng, 0};
  const char* scale = getenv("QO_FUZZ_SCALE");
  int n = 4000 * (scale && atoi(scale) > 0 ? atoi(scale) : 1);
  for (int i = 0; i < n; i++) {
    Budget budget;
    // The default allocator is replaced just while the state is opened, so that budget accounts
    // for this state alone and can be compared with zero after lua_close.
    lua_setdefaultallocator(CappedAlloc, &budget);
    lua_State* L = OpenTestState();
    lua_setdefaultallocator(nullptr, nullptr);
    ASSERT_NE(L, nullptr);
    lua_cpcall(L, [](lua_State* L) {
      BuildAndRun(L, lua_touserdata(L, 1));
      return 0;
    }, &args);
    lua_close(L);
    EXPECT_EQ(budget.bytes, 0u);
  }
  // Guards against a test that passes because nearly everything was rejected: at 4000 rounds more
  // than 40 prototypes must have been accepted and run.
  EXPECT_GT(args.accepted, n / 100) << "accepted " << args.accepted;
  if (getenv("QO_FUZZ_VERBOSE")) printf("accepted %d of %d\n", args.accepted, n);
}

}  // namespace
