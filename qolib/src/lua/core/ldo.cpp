// Stack and call handling, protected execution, coroutines, chunk loading.
#include "lua/core/ldo.h"

#include <pthread.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "lua/core/ldebug.h"
#include "lua/core/lfunc.h"
#include "lua/core/lgc.h"
#include "lua/core/lmem.h"
#include "lua/core/lopcodes.h"
#include "lua/core/lparser.h"
#include "lua/core/lstate.h"
#include "lua/core/lstring.h"
#include "lua/core/ltable.h"
#include "lua/core/ltm.h"
#include "lua/core/lvm.h"

// ======================================================================
// The C stack
// ======================================================================

namespace {

// The bounds of this thread's stack, read once per thread.
struct CStack {
  const char* low = nullptr;
  const char* high = nullptr;
  bool read = false;
};
thread_local CStack tCStack;

const CStack& cstack() {
  CStack& s = tCStack;
  if (s.read) return s;
  s.read = true;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return s;
  void* addr = nullptr;
  size_t size = 0;
  if (pthread_attr_getstack(&attr, &addr, &size) == 0 && addr) {
    s.low = static_cast<const char*>(addr);
    s.high = s.low + size;
  }
  pthread_attr_destroy(&attr);
  return s;
}

// Bytes left below the caller's frame; SIZE_MAX when the frame is not on the thread's
// own stack.
size_t cstackleft() {
  const CStack& s = cstack();
  const char* here = static_cast<const char*>(__builtin_frame_address(0));
  if (!s.low || here <= s.low || here > s.high) return SIZE_MAX;
  return static_cast<size_t>(here - s.low);
}

}  // namespace

bool luaD_cstacklow() { return cstackleft() < LUAI_CSTACKRESERVE; }

void luaD_checkcstack(lua_State* L) {
  const size_t left = cstackleft();
  if (left >= LUAI_CSTACKRESERVE) return;
  // Below the reserve's first half only an error handler runs on (as calls go on past
  // LUA_MAXCCALLS while the handler of that error runs); below its second half not
  // even the error is raised.
  if (left < LUAI_CSTACKRESERVE / 2) luaD_throw(L, LUA_ERRERR);
  if (L->errhandling == 0) luaG_runerror(L, "C stack overflow");
}

// ======================================================================
// Error-recovery functions
// ======================================================================

// chain of active protected calls
struct lua_longjmp {
  lua_longjmp* previous;
  int status;
};

// what luaD_throw throws; caught only by luaD_rawrunprotected
struct LuaThrow {
  int status;
};

static void seterrorobj(lua_State* L, int errcode, StkId oldtop) {
  switch (errcode) {
    case LUA_ERRMEM:
      setsvalue2s(oldtop, luaS_newliteral(L, MEMERRMSG));
      break;
    case LUA_ERRERR:
      setsvalue2s(oldtop, luaS_newliteral(L, "error in error handling"));
      break;
    case LUA_ERRSYNTAX:
    case LUA_ERRRUN:
      setobjs2s(oldtop, L->top - 1);  // error message on current top
      break;
  }
  L->top = oldtop + 1;
}

void luaD_throw(lua_State* L, int errcode) {
  if (L->errorJmp) {
    L->errorJmp->status = errcode;
    throw LuaThrow{errcode};
  }
  G(L)->panic(L);
  exit(EXIT_FAILURE);
}

// a foreign exception becomes a runtime error with its text as the message
static int foreignerror(lua_State* L, const char* what) {
  try {
    luaD_checkstack(L, 1);
    setsvalue2s(L->top, luaS_new(L, what));
    L->top++;
    return LUA_ERRRUN;
  } catch (...) {
    return LUA_ERRMEM;
  }
}

int luaD_rawrunprotected(lua_State* L, Pfunc f, void* ud) {
  // the state is busy while it lives: no other state's allocation collects it
  struct Busy {
    global_State* g;
    explicit Busy(global_State* state) : g(state) { g->nprotected++; }
    ~Busy() { g->nprotected--; }
  } busy(G(L));
  lua_longjmp lj;
  lj.status = 0;
  lj.previous = L->errorJmp;  // chain new error handler
  L->errorJmp = &lj;
  try {
    f(L, ud);
  } catch (const LuaThrow& e) {
    if (lj.status == 0) lj.status = e.status;
  } catch (const std::bad_alloc&) {
    lj.status = LUA_ERRMEM;
  } catch (const std::exception& e) {
    lj.status = foreignerror(L, e.what());
  } catch (...) {
    lj.status = foreignerror(L, "unknown C++ exception");
  }
  L->errorJmp = lj.previous;  // restore old error handler
  return lj.status;
}

static void restore_stack_limit(lua_State* L) {
  L->stack_last = L->stack + L->stacksize - 1;
  if (L->size_ci > LUA_MAXCALLS) {  // there was an overflow?
    int inuse = static_cast<int>(L->ci - L->base_ci);
    if (inuse + 1 < LUA_MAXCALLS)  // can `undo' overflow?
      luaD_reallocCI(L, LUA_MAXCALLS);
  }
}

// ======================================================================
// Stack reallocation
// ======================================================================

static void correctstack(lua_State* L, TObject* oldstack) {
  L->top = (L->top - oldstack) + L->stack;
  for (GCObject* o = L->openupval; o != NULL; o = o->gch.next) gcotouv(o)->v = (gcotouv(o)->v - oldstack) + L->stack;
  for (CallInfo* ci = L->base_ci; ci <= L->ci; ci++) {
    ci->top = (ci->top - oldstack) + L->stack;
    ci->base = (ci->base - oldstack) + L->stack;
  }
  L->base = L->ci->base;
}

void luaD_reallocstack(lua_State* L, int newsize) {
  TObject* oldstack = L->stack;
  int realsize = newsize + 1 + EXTRA_STACK;
  luaM_reallocvector(L, L->stack, L->stacksize, realsize, TObject);
  for (int i = L->stacksize; i < realsize; i++) setnilvalue(L->stack + i);
  L->stacksize = realsize;
  L->stack_last = L->stack + newsize;
  correctstack(L, oldstack);
}

void luaD_reallocCI(lua_State* L, int newsize) {
  CallInfo* oldci = L->base_ci;
  luaM_reallocvector(L, L->base_ci, L->size_ci, newsize, CallInfo);
  L->size_ci = static_cast<unsigned short>(newsize);
  L->ci = (L->ci - oldci) + L->base_ci;
  L->end_ci = L->base_ci + L->size_ci;
}

void luaD_growstack(lua_State* L, int n) {
  if (n <= L->stacksize)  // double size is enough?
    luaD_reallocstack(L, 2 * L->stacksize);
  else
    luaD_reallocstack(L, L->stacksize + n + EXTRA_STACK);
}

static void luaD_growCI(lua_State* L) {
  L->ci--;
  if (L->size_ci > LUA_MAXCALLS) {  // overflow while handling overflow?
    L->ci++;
    luaD_throw(L, LUA_ERRERR);
  }
  luaD_reallocCI(L, 2 * L->size_ci);
  // reported from the calling frame: the new one is not set up yet
  if (L->size_ci > LUA_MAXCALLS) luaG_runerror(L, "stack overflow");
  L->ci++;
}

// next call frame
static CallInfo* nextci(lua_State* L) {
  if (++L->ci == L->end_ci) luaD_growCI(L);
  return L->ci;
}

// ======================================================================
// Hooks
// ======================================================================

void luaD_callhook(lua_State* L, int event, int line) {
  lua_Hook hook = L->hook;
  if (hook && L->allowhook) {
    ptrdiff_t top = savestack(L, L->top);
    ptrdiff_t ci_top = savestack(L, L->ci->top);
    lua_Debug ar;
    ar.event = event;
    ar.currentline = line;
    if (event == LUA_HOOKTAILRET)
      ar.i_ci = 0;  // tail call; no debug information about it
    else
      ar.i_ci = static_cast<int>(L->ci - L->base_ci);
    luaD_checkstack(L, LUA_MINSTACK);  // ensure minimum stack size
    L->ci->top = L->top + LUA_MINSTACK;
    L->allowhook = 0;  // cannot call hooks inside a hook
    try {
      (*hook)(L, &ar);
    } catch (...) {
      L->allowhook = 1;
      throw;
    }
    L->allowhook = 1;
    L->ci->top = restorestack(L, ci_top);
    L->top = restorestack(L, top);
  }
}

// ======================================================================
// Calls
// ======================================================================

// out of line, like the native call below: the common call of a script
// function without varargs then needs fewer registers saved
[[gnu::noinline]] static void adjust_varargs(lua_State* L, int nfixargs, StkId base) {
  int actual = static_cast<int>(L->top - base);  // actual number of arguments
  if (actual < nfixargs) {
    luaD_checkstack(L, nfixargs - actual);
    for (; actual < nfixargs; ++actual) setnilvalue(L->top++);
  }
  actual -= nfixargs;  // number of extra arguments
  Table* htab = luaH_new(L, actual, 1);  // create `arg' table
  for (int i = 0; i < actual; i++)  // put extra arguments into `arg' table
    setobj2n(luaH_setnum(L, htab, i + 1), L->top - actual + i);
  // store counter in field `n'
  TObject nname;
  setsvalue(&nname, G(L)->fixedname[LUA_NAME_N]);
  setnvalue(luaH_set(L, htab, &nname), static_cast<lua_Number>(actual));
  L->top -= actual;  // remove extra elements from the stack
  sethvalue(L->top, htab);
  incr_top(L);
}

// a non-function called through its "__call" metamethod
static StkId tryfuncTM(lua_State* L, StkId func) {
  const TObject* tm = luaT_gettmbyobj(L, func, TM_CALL);
  ptrdiff_t funcr = savestack(L, func);
  if (!ttisfunction(tm)) luaG_typeerror(L, func, "call");
  // open a hole inside the stack at `func'
  for (StkId p = L->top; p > func; p--) setobjs2s(p, p - 1);
  incr_top(L);
  func = restorestack(L, funcr);  // previous call may change stack
  setobj2s(func, tm);  // tag method is the new function to be called
  return func;
}

// calls a native function; its results end at the top
[[gnu::noinline]] static StkId precallC(lua_State* L, StkId func) {
  ptrdiff_t funcr = savestack(L, func);
  luaD_checkstack(L, LUA_MINSTACK);  // ensure minimum stack size
  CallInfo* ci = nextci(L);
  L->base = L->ci->base = restorestack(L, funcr) + 1;
  ci->top = L->top + LUA_MINSTACK;
  ci->state = CI_C;  // a C function
  if (L->hookmask & LUA_MASKCALL) luaD_callhook(L, LUA_HOOKCALL, -1);
  int n = (*clvalue(L->base - 1)->c.f)(L);  // do the actual call
  if (n >= 0) {  // no yielding?
    return L->top - n;
  } else {  // yielding: a value above the top says so
    return L->top + 1;
  }
}

StkId luaD_precall(lua_State* L, StkId func) {
  if (!ttisfunction(func))  // `func' is not a function?
    func = tryfuncTM(L, func);  // check the `function' tag method
  LClosure* cl = &clvalue(func)->l;
  if (cl->isC) return precallC(L, func);
  // a Lua function: prepare its call
  Proto* p = cl->p;
  if (p->is_vararg) {  // varargs?
    ptrdiff_t funcr = savestack(L, func);
    adjust_varargs(L, p->numparams, func + 1);
    func = restorestack(L, funcr);
  }
  ptrdiff_t funcr = savestack(L, func);
  luaD_checkstack(L, p->maxstacksize);
  func = restorestack(L, funcr);
  CallInfo* ci = nextci(L);
  L->base = L->ci->base = func + 1;
  ci->top = L->base + p->maxstacksize;
  ci->u.l.savedpc = p->code;  // starting point
  ci->u.l.tailcalls = 0;
  ci->state = CI_SAVEDPC;
  for (StkId top = L->top; top < ci->top; top++) setnilvalue(top);
  L->top = ci->top;
  return NULL;
}

static StkId callrethooks(lua_State* L, StkId firstResult) {
  ptrdiff_t fr = savestack(L, firstResult);  // next call may change stack
  luaD_callhook(L, LUA_HOOKRET, -1);
  if (!(L->ci->state & CI_C)) {  // Lua function?
    while (L->ci->u.l.tailcalls--)  // call hook for eventual tail calls
      luaD_callhook(L, LUA_HOOKTAILRET, -1);
  }
  return restorestack(L, fr);
}

void luaD_poscall(lua_State* L, int wanted, StkId firstResult) {
  if (L->hookmask & LUA_MASKRET) firstResult = callrethooks(L, firstResult);
  StkId res = L->base - 1;  // res == final position of 1st result
  L->ci--;
  L->base = L->ci->base;  // restore base
  // move results to correct place
  while (wanted != 0 && firstResult < L->top) {
    setobjs2s(res++, firstResult++);
    wanted--;
  }
  while (wanted-- > 0) setnilvalue(res++);
  L->top = res;
}

// Calls a function (C or Lua). The function is at `func', the arguments
// above it. On return the results are in place of the function.
void luaD_call(lua_State* L, StkId func, int nResults) {
  global_State* g = G(L);
  luaD_checkcstack(L);
  if (++g->nCcalls >= LUA_MAXCCALLS) {
    if (g->nCcalls == LUA_MAXCCALLS)
      luaG_runerror(L, "C stack overflow");
    else if (g->nCcalls >= (LUA_MAXCCALLS + (LUA_MAXCCALLS >> 3)))
      luaD_throw(L, LUA_ERRERR);  // error while handling stack error
  }
  L->nCcalls++;
  StkId firstResult = luaD_precall(L, func);
  if (firstResult == NULL)  // is a Lua function?
    firstResult = luaV_execute(L);  // call it
  else if (firstResult > L->top)  // a C function yielded outside a coroutine body
    luaG_runerror(L, "attempt to yield across metamethod/C-call boundary");
  luaD_poscall(L, nResults, firstResult);
  L->nCcalls--;
  g->nCcalls--;
  luaC_checkGC(L);
}

// ======================================================================
// Coroutines
// ======================================================================

static void resume(lua_State* L, void* ud) {
  int nargs = *static_cast<int*>(ud);
  CallInfo* ci = L->ci;
  StkId firstResult;
  if (ci == L->base_ci) {  // no activation record?
    firstResult = luaD_precall(L, L->top - (nargs + 1));  // start coroutine
    if (firstResult != NULL) {  // a C function ran to its end (or yielded)
      if (firstResult > L->top) return;  // yielded: its results are in place
      luaD_poscall(L, LUA_MULTRET, firstResult);
      return;
    }
  } else {  // inside a yield
    if (ci->state & CI_C) {  // `common' yield?
      // finish interrupted execution of `OP_CALL'
      const Instruction* callpc = (ci - 1)->u.l.savedpc - 1;
      int nresults = GETARG_C(*callpc) - 1;
      luaD_poscall(L, nresults, L->top - nargs);  // complete it
      if (nresults >= 0) L->top = L->ci->top;
    } else {  // yielded inside a hook: just continue its execution
      ci->state &= ~CI_YIELD;
    }
  }
  firstResult = luaV_execute(L);
  if (firstResult != NULL)  // return?
    luaD_poscall(L, LUA_MULTRET, firstResult);  // finalize this coroutine
}

static int resume_error(lua_State* L, const char* msg) {
  L->top = L->ci->base;
  setsvalue2s(L->top, luaS_new(L, msg));
  incr_top(L);
  return LUA_ERRRUN;
}

int lua_resume(lua_State* L, int nargs) {
  if (L->ci == L->base_ci) {
    if (nargs >= L->top - L->base) return resume_error(L, "cannot resume dead coroutine");
  } else if (!(L->ci->state & CI_YIELD)) {  // not inside a yield?
    return resume_error(L, "cannot resume non-suspended coroutine");
  }
  // each nested resume runs the interpreter one level deeper on the C stack
  global_State* g = G(L);
  unsigned short oldnCcalls = g->nCcalls;
  if (oldnCcalls >= LUA_MAXCCALLS || luaD_cstacklow()) return resume_error(L, "C stack overflow");
  g->nCcalls++;
  lu_byte old_allowhooks = L->allowhook;
  int status = luaD_rawrunprotected(L, resume, &nargs);
  g->nCcalls = oldnCcalls;
  if (status != 0) {  // error?
    L->ci = L->base_ci;  // go back to initial level
    L->base = L->ci->base;
    L->nCcalls = 0;
    luaF_close(L, L->base);  // close eventual pending closures
    seterrorobj(L, status, L->base);
    L->allowhook = old_allowhooks;
    restore_stack_limit(L);
  }
  return status;
}

int lua_yield(lua_State* L, int nresults) {
  CallInfo* ci = L->ci;
  if (L->nCcalls > 0) luaG_runerror(L, "attempt to yield across metamethod/C-call boundary");
  if (ci->state & CI_C) {  // usual yield
    if (ci == L->base_ci || ((ci - 1)->state & CI_C)) luaG_runerror(L, "cannot yield a C function");
    if (L->top - nresults > L->base) {  // is there garbage in the stack?
      for (int i = 0; i < nresults; i++)  // move down results
        setobjs2s(L->base + i, L->top - nresults + i);
      L->top = L->base + nresults;
    }
  }  // else it's an yield inside a hook: nothing to do
  ci->state |= CI_YIELD;
  return -1;
}

// ======================================================================
// Protected calls
// ======================================================================

int luaD_pcall(lua_State* L, Pfunc func, void* u, ptrdiff_t old_top, ptrdiff_t ef) {
  unsigned short oldnCcalls = L->nCcalls;
  unsigned short oldgnCcalls = G(L)->nCcalls;
  ptrdiff_t old_ci = saveci(L, L->ci);
  lu_byte old_allowhooks = L->allowhook;
  ptrdiff_t old_errfunc = L->errfunc;
  L->errfunc = ef;
  int status = luaD_rawrunprotected(L, func, u);
  if (status != 0) {  // an error occurred?
    StkId oldtop = restorestack(L, old_top);
    luaF_close(L, oldtop);  // close eventual pending closures
    seterrorobj(L, status, oldtop);
    L->nCcalls = oldnCcalls;
    G(L)->nCcalls = oldgnCcalls;
    L->ci = restoreci(L, old_ci);
    L->base = L->ci->base;
    L->allowhook = old_allowhooks;
    restore_stack_limit(L);
  }
  L->errfunc = old_errfunc;
  return status;
}

// ======================================================================
// Chunk loading
// ======================================================================

static luaD_Undumper gUndump = NULL;
static luaD_Dumper gDump = NULL;

void luaD_setchunkcodec(luaD_Undumper undump, luaD_Dumper dump) {
  gUndump = undump;
  gDump = dump;
}

int luaD_dumpfunction(lua_State* L, const Proto* f, lua_Chunkwriter w, void* data) {
  if (gDump == NULL) return 0;
  gDump(L, f, w, data);
  return 1;
}

void luaD_chargeload(lua_State* L, int instructions) {
  if (!(L->hookmask & LUA_MASKCOUNT)) return;
  global_State* g = G(L);
  const lu_mem threshold = g->GCthreshold;
  g->GCthreshold = ~static_cast<lu_mem>(0);
  try {
    lua_chargehook(L, instructions);
  } catch (...) {
    g->GCthreshold = threshold;
    throw;
  }
  g->GCthreshold = threshold;
}

struct SParser {  // data to `f_parser'
  ZIO* z;
  Mbuffer buff;  // buffer to be used by the scanner
  int bin;
};

static void f_parser(lua_State* L, void* ud) {
  SParser* p = static_cast<SParser*>(ud);
  luaC_checkGC(L);
  if (luaZ_lookahead(p->z) == 0xFF) {  // maybe the byte-order mark of UTF-16 text
    if (luaZ_lookahead16(p->z) == 0xFEFF) {
      zgetc(p->z);
      zgetc(p->z);
      p->z->wide = 1;
    } else {
      // the mark may be split across two reader blocks
      zgetc(p->z);
      if (luaZ_lookahead(p->z) != 0xFE) {
        // a narrow chunk cannot start with this byte
        char buff[LUA_IDSIZE];
        luaO_chunkid(buff, zname(p->z), LUA_SYNTAXIDSIZE);
        luaO_pushfstring(L, "%s:1: invalid wide char near `char(255)'", buff);
        luaD_throw(L, LUA_ERRSYNTAX);
      }
      zgetc(p->z);
      p->z->wide = 1;
    }
  }
  Proto* tf;
  if (p->bin) {
    if (gUndump == NULL) luaG_runerror(L, "precompiled chunks are not supported");
    tf = gUndump(L, p->z, &p->buff);
    // the main function gets no upvalues: a chunk that needs some is bad
    if (tf->nups != 0) luaG_runerror(L, "bad upvalue count in main chunk");
  } else {
    tf = luaY_parser(L, p->z, &p->buff);
  }
  Closure* cl = luaF_newLclosure(L, 0, gt(L));
  cl->l.p = tf;
  setclvalue(L->top, cl);
  incr_top(L);
}

int luaD_protectedparser(lua_State* L, ZIO* z, int bin) {
  SParser p;
  p.z = z;
  p.bin = bin;
  luaZ_initbuffer(L, &p.buff);
  // the prototypes being built are anchored nowhere until the chunk is whole
  global_State* g = G(L);
  const lu_byte parsing = g->parsing;
  g->parsing = 1;
  int status = luaD_pcall(L, f_parser, &p, savestack(L, L->top), 0);
  g->parsing = parsing;
  luaZ_freebuffer(L, &p.buff);
  return status;
}
