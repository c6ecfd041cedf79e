// Debug interface, runtime error messages and the code checker.
#include "lua/core/ldebug.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstring>

#include "lua/core/ldo.h"
#include "lua/core/lfunc.h"
#include "lua/core/lmem.h"
#include "lua/core/lopcodes.h"
#include "lua/core/lstate.h"
#include "lua/core/lstring.h"
#include "lua/core/ltable.h"
#include "lua/core/ltm.h"
#include "lua/core/lvm.h"

static const char* getfuncname(CallInfo* ci, const char** name);

#define isLua(ci) (!((ci)->state & CI_C))

static int currentpc(CallInfo* ci) {
  if (!isLua(ci)) return -1;  // function is not a Lua function?
  if (ci->state & CI_HASFRAME)  // function has a frame?
    ci->u.l.savedpc = *ci->u.l.pc;  // use `pc' from there
  // function's pc is saved
  return pcRel(ci->u.l.savedpc, ci_func(ci)->l.p);
}

static int currentline(CallInfo* ci) {
  int pc = currentpc(ci);
  if (pc < 0) return -1;  // only active lua functions have current-line information
  return getline_(ci_func(ci)->l.p, pc);
}

void luaG_inithooks(lua_State* L) {
  for (CallInfo* ci = L->ci; ci != L->base_ci; ci--)  // update all `savedpc's
    currentpc(ci);
  L->hookinit = 1;
}

int lua_sethook(lua_State* L, lua_Hook func, int mask, int count) {
  if (func == NULL || mask == 0) {  // turn off hooks?
    mask = 0;
    func = NULL;
  }
  L->hook = func;
  L->basehookcount = count;
  resethookcount(L);
  L->hookmask = cast(lu_byte, mask);
  L->hookinit = 0;
  return 1;
}

lua_Hook lua_gethook(lua_State* L) { return L->hook; }
int lua_gethookmask(lua_State* L) { return L->hookmask; }
int lua_gethookcount(lua_State* L) { return L->basehookcount; }

void lua_chargehook(lua_State* L, int instructions) {
  if (!(L->hookmask & LUA_MASKCOUNT) || !L->allowhook) return;
  if (L->hookcount > instructions) {
    L->hookcount -= instructions;
    return;
  }
  resethookcount(L);
  luaD_callhook(L, LUA_HOOKCOUNT, -1);
}

void lua_checkcstack(lua_State* L) { luaD_checkcstack(L); }

void lua_chargebytes(lua_State* L, size_t bytes) {
  if (!(L->hookmask & LUA_MASKCOUNT)) return;
  size_t instructions = bytes / kCopiedBytesPerInstruction;
  if (instructions > 0) lua_chargehook(L, static_cast<int>(std::min<size_t>(instructions, INT_MAX)));
}

int lua_getstack(lua_State* L, int level, lua_Debug* ar) {
  int status;
  CallInfo* ci;
  for (ci = L->ci; level > 0 && ci > L->base_ci; ci--) {
    level--;
    if (!(ci->state & CI_C))  // Lua function?
      level -= ci->u.l.tailcalls;  // skip lost tail calls
  }
  if (level > 0 || ci == L->base_ci) {
    status = 0;  // there is no such level
  } else if (level < 0) {  // level is of a lost tail call
    status = 1;
    ar->i_ci = 0;
  } else {
    status = 1;
    ar->i_ci = static_cast<int>(ci - L->base_ci);
  }
  return status;
}

static Proto* getluaproto(CallInfo* ci) { return (isLua(ci) ? ci_func(ci)->l.p : NULL); }

const char* lua_getlocal(lua_State* L, const lua_Debug* ar, int n) {
  CallInfo* ci = L->base_ci + ar->i_ci;
  Proto* fp = getluaproto(ci);
  const char* name = NULL;
  L->top->tt = LUA_TNIL;  // keep the slot sane
  if (fp) {  // is a Lua function?
    name = luaF_getlocalname(fp, n, currentpc(ci));
    if (name && ci->base + (n - 1) >= ci->top) name = NULL;  // outside the frame
    if (name) {  // is a valid local?
      luaD_checkstack(L, 1);
      ci = L->base_ci + ar->i_ci;
      setobj2s(L->top, ci->base + (n - 1));
      L->top++;
    }
  }
  return name;
}

const char* lua_setlocal(lua_State* L, const lua_Debug* ar, int n) {
  CallInfo* ci = L->base_ci + ar->i_ci;
  Proto* fp = getluaproto(ci);
  L->top--;  // pop new value
  const char* name = NULL;
  if (fp) {  // is a Lua function?
    name = luaF_getlocalname(fp, n, currentpc(ci));
    if (name && ci->base + (n - 1) >= ci->top) name = NULL;  // outside the frame
    if (!name || name[0] == '(')  // `(' starts private locals
      name = NULL;
    else
      setobjs2s(ci->base + (n - 1), L->top);
  }
  return name;
}

static void funcinfo(lua_Debug* ar, StkId func) {
  Closure* cl = clvalue(func);
  if (cl->c.isC) {
    ar->source = "=[C]";
    ar->linedefined = -1;
    ar->what = "C";
    ar->host = 0;
  } else {
    ar->source = cl->l.p->source ? getstr(cl->l.p->source) : "=?";
    ar->linedefined = cl->l.p->lineDefined;
    ar->what = (ar->linedefined == 0) ? "main" : "Lua";
    ar->host = cl->l.p->host;
  }
  luaO_chunkid(ar->short_src, ar->source, LUA_TEXTIDSIZE);
}

static const char* travglobals(lua_State* L, const TObject* o) {
  Table* g = hvalue(gt(L));
  int i = sizenode(g);
  if (g->node == G(L)->dummynode) return NULL;
  while (i--) {
    Node* n = gnode(g, i);
    if (luaO_rawequalObj(o, gval(n)) && gkeytt(n) == LUA_TSTRING) return getstr(&gkeyval(n).gc->ts);
  }
  return NULL;
}

static void info_tailcall(lua_State* L, lua_Debug* ar) {
  ar->name = ar->namewhat = "";
  ar->what = "tail";
  ar->linedefined = ar->currentline = -1;
  ar->source = "=(tail call)";
  ar->host = 0;
  luaO_chunkid(ar->short_src, ar->source, LUA_TEXTIDSIZE);
  ar->nups = 0;
  setnilvalue(L->top);
}

static int getinfo(lua_State* L, const char* what, lua_Debug* ar, StkId f, CallInfo* ci) {
  int status = 1;
  for (; *what; what++) {
    switch (*what) {
      case 'S':
        funcinfo(ar, f);
        break;
      case 'l':
        ar->currentline = (ci) ? currentline(ci) : -1;
        break;
      case 'u':
        ar->nups = clvalue(f)->c.nupvalues;
        break;
      case 'n':
        ar->namewhat = (ci) ? getfuncname(ci, &ar->name) : NULL;
        if (ar->namewhat == NULL) {
          // try to find a global name
          if ((ar->name = travglobals(L, f)) != NULL)
            ar->namewhat = "global";
          else
            ar->namewhat = "";  // not found
        }
        break;
      case 'f':
        setobj2s(L->top, f);
        break;
      default:
        status = 0;  // invalid option
    }
  }
  return status;
}

int lua_getinfo(lua_State* L, const char* what, lua_Debug* ar) {
  int status = 1;
  luaD_checkstack(L, 1);
  if (*what == '>') {
    StkId f = L->top - 1;
    if (!ttisfunction(f)) luaG_runerror(L, "value for `lua_getinfo' is not a function");
    status = getinfo(L, what + 1, ar, f, NULL);
    L->top--;  // pop function
  } else if (ar->i_ci != 0) {  // no tail call?
    CallInfo* ci = L->base_ci + ar->i_ci;
    status = getinfo(L, what, ar, ci->base - 1, ci);
  } else {
    info_tailcall(L, ar);
  }
  if (strchr(what, 'f')) L->top++;
  return status;
}

// ======================================================================
// Symbolic execution and code checker
// ======================================================================

#define check(x) \
  do {           \
    if (!(x)) return 0; \
  } while (0)

#define checkjump(pt, pc) check(0 <= (pc) && (pc) < (pt)->sizecode)
#define checkreg(pt, reg) check((reg) < (pt)->maxstacksize)

static int precheck(const Proto* pt) {
  check(pt->maxstacksize <= MAXSTACK);
  check(pt->numparams + pt->is_vararg <= pt->maxstacksize);
  check(pt->lineinfo == NULL || pt->sizelineinfo == pt->sizecode);
  check(pt->sizecode > 0 && GET_OPCODE(pt->code[pt->sizecode - 1]) == OP_RETURN);
  check(pt->sizeupvalues == 0 || pt->sizeupvalues == pt->nups);
  return 1;
}

// an instruction that takes its operand count from the top (open result)
static int checkopenop(const Proto* pt, int pc) {
  Instruction i = pt->code[pc + 1];
  switch (GET_OPCODE(i)) {
    case OP_CALL:
    case OP_TAILCALL:
    case OP_RETURN:
      check(GETARG_B(i) == 0);
      return 1;
    case OP_SETLISTO:
      return 1;
    default:
      return 0;  // invalid instruction after an open call
  }
}

static int checkRK(const Proto* pt, int r) {
  return (r < pt->maxstacksize || (r >= MAXSTACK && r - MAXSTACK < pt->sizek));
}

// Runs the code up to lastpc; returns the last instruction that changed
// register reg (or the final RETURN when reg is NO_REG), 0 for bad code.
static Instruction luaG_symbexec(const Proto* pt, int lastpc, int reg) {
  int pc;
  int last;  // stores position of last instruction that changed `reg'
  last = pt->sizecode - 1;  // points to final return (a `neutral' instruction)
  check(precheck(pt));
  for (pc = 0; pc < lastpc; pc++) {
    const Instruction i = pt->code[pc];
    OpCode op = GET_OPCODE(i);
    check(static_cast<int>(op) < NUM_OPCODES);
    int a = GETARG_A(i);
    int b = 0;
    int c = 0;
    checkreg(pt, a);
    switch (getOpMode(op)) {
      case iABC: {
        b = GETARG_B(i);
        c = GETARG_C(i);
        if (testOpMode(op, OpModeBreg)) {
          checkreg(pt, b);
        } else if (testOpMode(op, OpModeBrk)) {
          check(checkRK(pt, b));
        }
        if (testOpMode(op, OpModeCrk)) check(checkRK(pt, c));
        break;
      }
      case iABx: {
        b = GETARG_Bx(i);
        if (testOpMode(op, OpModeK)) check(b < pt->sizek);
        break;
      }
      case iAsBx: {
        b = GETARG_sBx(i);
        break;
      }
    }
    if (testOpMode(op, OpModesetA)) {
      if (a == reg) last = pc;  // change register `a'
    }
    if (testOpMode(op, OpModeT)) {
      check(pc + 2 < pt->sizecode);  // check skip
      check(GET_OPCODE(pt->code[pc + 1]) == OP_JMP);
    }
    switch (op) {
      case OP_LOADBOOL: {
        check(c == 0 || pc + 2 < pt->sizecode);  // check its jump
        break;
      }
      case OP_LOADNIL: {
        if (a <= reg && reg <= b) last = pc;  // set registers from `a' to `b'
        break;
      }
      case OP_GETUPVAL:
      case OP_SETUPVAL: {
        check(b < pt->nups);
        break;
      }
      case OP_GETGLOBAL:
      case OP_SETGLOBAL: {
        check(ttisstring(&pt->k[b]));
        break;
      }
      case OP_SELF: {
        checkreg(pt, a + 1);
        if (reg == a + 1) last = pc;
        break;
      }
      case OP_CONCAT: {
        // `c' is a register, and at least two operands
        check(c < MAXSTACK && b < c);
        checkreg(pt, c);
        break;
      }
      case OP_TFORLOOP: {
        checkreg(pt, a + c + 5);  // the call: function and two arguments
        checkreg(pt, a + 2 * c + 3);  // its c + 1 results
        if (reg >= a) last = pc;  // affect all registers above base
        break;
      }
      case OP_FORLOOP:
      case OP_TFORPREP:
        checkreg(pt, a + 2);
        if (op == OP_TFORPREP && (reg == a || reg == a + 1)) last = pc;
        // fallthrough
      case OP_JMP: {
        int dest = pc + 1 + b;
        check(0 <= dest && dest < pt->sizecode);
        // not full check and jump is forward and do not skip `lastpc'?
        if (op == OP_JMP && reg != NO_REG && pc < dest && dest <= lastpc) pc += b;
        break;
      }
      case OP_CALL:
      case OP_TAILCALL: {
        if (b != 0) checkreg(pt, a + b - 1);
        c--;  // c = num. returns
        if (c == LUA_MULTRET) {
          check(pc + 1 < pt->sizecode);
          check(checkopenop(pt, pc));
        } else if (c != 0) {
          checkreg(pt, a + c - 1);
        }
        if (reg >= a) last = pc;  // affect all registers above base
        break;
      }
      case OP_RETURN: {
        b--;  // b = num. returns
        if (b > 0) checkreg(pt, a + b - 1);
        break;
      }
      case OP_SETLIST: {
        checkreg(pt, a + (b & (LFIELDS_PER_FLUSH - 1)) + 1);
        break;
      }
      case OP_CLOSURE: {
        check(b < pt->sizep);
        int nup = pt->p[b]->nups;
        check(pc + nup < pt->sizecode);
        for (int j = 1; j <= nup; j++) {
          OpCode op1 = GET_OPCODE(pt->code[pc + j]);
          check(op1 == OP_GETUPVAL || op1 == OP_MOVE);
          if (op1 == OP_GETUPVAL)
            check(GETARG_B(pt->code[pc + j]) < pt->nups);
          else
            checkreg(pt, GETARG_B(pt->code[pc + j]));
        }
        if (reg != NO_REG)  // tracing?
          pc += nup;  // do not `execute' these pseudo-instructions
        break;
      }
      default:
        break;
    }
  }
  return pt->code[last];
}

int luaG_checkcode(const Proto* pt) { return luaG_symbexec(pt, pt->sizecode, NO_REG) != 0; }

static const char* kname(const Proto* p, int c) {
  c = c - MAXSTACK;
  if (c >= 0 && ttisstring(&p->k[c]))
    return svalue(&p->k[c]);
  else
    return "?";
}

static const char* getobjname(CallInfo* ci, int stackpos, const char** name) {
  if (isLua(ci)) {  // a Lua function?
    Proto* p = ci_func(ci)->l.p;
    int pc = currentpc(ci);
    *name = luaF_getlocalname(p, stackpos + 1, pc);
    if (*name)  // is a local?
      return "local";
    Instruction i = luaG_symbexec(p, pc, stackpos);  // try symbolic execution
    switch (GET_OPCODE(i)) {
      case OP_GETGLOBAL: {
        int g = GETARG_Bx(i);  // global index
        if (!ttisstring(&p->k[g])) return NULL;
        *name = svalue(&p->k[g]);
        return "global";
      }
      case OP_MOVE: {
        int a = GETARG_A(i);
        int b = GETARG_B(i);  // move from `b' to `a'
        if (b < a) return getobjname(ci, b, name);  // get name for `b'
        break;
      }
      case OP_GETTABLE: {
        int k = GETARG_C(i);  // key index
        *name = kname(p, k);
        return "field";
      }
      case OP_SELF: {
        int k = GETARG_C(i);  // key index
        *name = kname(p, k);
        return "method";
      }
      default:
        break;
    }
  }
  return NULL;  // no useful name found
}

static const char* getfuncname(CallInfo* ci, const char** name) {
  if (isLua(ci) && ci->u.l.tailcalls > 0) return NULL;  // the caller was lost
  ci--;  // calling function
  if (!isLua(ci)) return NULL;  // calling function is not Lua
  int pc = currentpc(ci);
  if (pc < 0) return NULL;
  Instruction i = ci_func(ci)->l.p->code[pc];
  if (GET_OPCODE(i) != OP_CALL && GET_OPCODE(i) != OP_TAILCALL) return NULL;
  return getobjname(ci, GETARG_A(i), name);
}

// only ANSI way to check whether a pointer points to an array
static int isinstack(CallInfo* ci, const TObject* o) {
  for (StkId p = ci->base; p < ci->top; p++)
    if (o == p) return 1;
  return 0;
}

void luaG_typeerror(lua_State* L, const TObject* o, const char* op) {
  const char* name = NULL;
  const char* t = luaT_typenames[ttype(o)];
  const char* kind = (isinstack(L->ci, o)) ? getobjname(L->ci, static_cast<int>(o - L->base), &name) : NULL;
  if (kind)
    luaG_runerror(L, "attempt to %s %s `%s' (a %s value)", op, kind, name, t);
  else
    luaG_runerror(L, "attempt to %s a %s value", op, t);
}

void luaG_concaterror(lua_State* L, StkId p1, StkId p2) {
  if (ttisstring(p1) || ttisnumber(p1)) p1 = p2;
  luaG_typeerror(L, p1, "concatenate");
}

void luaG_aritherror(lua_State* L, const TObject* p1, const TObject* p2) {
  TObject temp;
  if (luaV_tonumber(L, p1, &temp) == NULL) p2 = p1;  // first operand is wrong?
  luaG_typeerror(L, p2, "perform arithmetic on");
}

void luaG_ordererror(lua_State* L, const TObject* p1, const TObject* p2) {
  const char* t1 = luaT_typenames[ttype(p1)];
  const char* t2 = luaT_typenames[ttype(p2)];
  if (t1[2] == t2[2])
    luaG_runerror(L, "attempt to compare two %s values", t1);
  else
    luaG_runerror(L, "attempt to compare %s with %s", t1, t2);
}

static void addinfo(lua_State* L, const char* msg) {
  CallInfo* ci = L->ci;
  if (isLua(ci)) {  // is Lua code?
    char buff[LUA_IDSIZE];  // add file:line information
    int line = currentline(ci);
    const TString* src = getluaproto(ci)->source;
    luaO_chunkid(buff, src ? getstr(src) : "=?", LUA_TEXTIDSIZE);
    luaO_pushfstring(L, "%s:%d: %s", buff, line, msg);
  }
}

void luaG_errormsg(lua_State* L) {
  if (L->errfunc != 0) {  // is there an error handling function?
    // An error the handler raised itself calls it again with that error (its first
    // call may have been refused at the C-call limit, which the next one passes), but
    // only a few times: a run stopped at every instruction fails in the handler too, and
    // each of its levels would fail down to the limit.
    const bool again = L->errhandling == L->errfunc;
    if (again && L->errretries >= LUAI_MAXERRRETRIES) luaD_throw(L, LUA_ERRERR);
    StkId errfunc = restorestack(L, L->errfunc);
    if (!ttisfunction(errfunc)) luaD_throw(L, LUA_ERRERR);
    setobjs2s(L->top, L->top - 1);  // move argument
    setobjs2s(L->top - 1, errfunc);  // push function
    incr_top(L);
    // an error raised by a hook runs its handler with hooks on again, so a count
    // hook that stops code running too long also stops a handler that loops
    L->allowhook = 1;
    struct Handling {
      lua_State* L;
      ptrdiff_t errhandling;
      int errretries;
      Handling(lua_State* L, bool again) : L(L), errhandling(L->errhandling), errretries(L->errretries) {
        L->errretries = again ? L->errretries + 1 : 0;
        L->errhandling = L->errfunc;
      }
      ~Handling() {
        L->errhandling = errhandling;
        L->errretries = errretries;
      }
    } handling(L, again);
    luaD_call(L, L->top - 2, 1);  // call it
  }
  luaD_throw(L, LUA_ERRRUN);
}

void luaG_memlimiterror(lua_State* L) {
  global_State* g = G(L);
  const lu_mem limit = g->memLimit;
  g->memLimit = 0;  // room for the message
  try {
    // a library function that asked for too much has no line of its own
    CallInfo* ci = L->ci;
    while (ci > L->base_ci && !isLua(ci)) ci--;
    if (isLua(ci)) {
      char buff[LUA_IDSIZE];
      const TString* src = getluaproto(ci)->source;
      luaO_chunkid(buff, src ? getstr(src) : "=?", LUA_TEXTIDSIZE);
      luaO_pushfstring(L, "%s:%d: %s", buff, currentline(ci), MEMERRMSG);
    } else {
      luaO_pushfstring(L, "%s", MEMERRMSG);
    }
  } catch (...) {
    g->memLimit = limit;
    throw;
  }
  g->memLimit = limit;
  luaD_throw(L, LUA_ERRRUN);
}

void luaG_runerror(lua_State* L, const char* fmt, ...) {
  va_list argp;
  va_start(argp, fmt);
  addinfo(L, luaO_pushvfstring(L, fmt, argp));
  va_end(argp);
  luaG_errormsg(L);
}
