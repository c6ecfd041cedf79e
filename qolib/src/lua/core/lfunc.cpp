// Closures, upvalues and prototypes.
#include "lua/core/lfunc.h"

#include "lua/core/lgc.h"
#include "lua/core/lmem.h"
#include "lua/core/lstate.h"

// Creates and frees closures and prototypes, and manages the upvalues through which closures share
// a local variable. An open upvalue sits on L->openupval and points at the variable's stack slot;
// luaF_close copies the value into the upvalue and moves it to the collector's list. Closures and
// prototypes join that list on creation, and the collector's freeobj later calls the free
// functions here.
Closure* luaF_newCclosure(lua_State* L, int nelems) {
  Closure* c = cast(Closure*, luaM_malloc(L, sizeCclosure(nelems)));
  luaC_link(L, valtogco(c), LUA_TFUNCTION);
  c->c.isC = 1;
  c->c.nupvalues = cast(lu_byte, nelems);
  c->c.gclist = NULL;
  c->c.f = NULL;
  for (int i = 0; i < nelems; i++) setnilvalue(&c->c.upvalue[i]);
  return c;
}

Closure* luaF_newLclosure(lua_State* L, int nelems, TObject* e) {
  Closure* c = cast(Closure*, luaM_malloc(L, sizeLclosure(nelems)));
  luaC_link(L, valtogco(c), LUA_TFUNCTION);
  c->l.isC = 0;
  c->l.gclist = NULL;
  // The caller must set p before a collection can run, since traverseclosure marks it without a
  // null test; NULL upvalues are skipped there.
  c->l.p = NULL;
  c->l.g = *e;
  c->l.nupvalues = cast(lu_byte, nelems);
  for (int i = 0; i < nelems; i++) c->l.upvals[i] = NULL;
  return c;
}

// The open list is sorted from the highest slot down: with 9, 7 and 4 open, asking for 6 stops at
// 4 and inserts before it. Returning an exact match is what makes closures share one variable.
UpVal* luaF_findupval(lua_State* L, StkId level) {
  GCObject** pp = &L->openupval;
  UpVal* p;
  while (*pp != NULL && (p = gcotouv(*pp))->v >= level) {
    if (p->v == level) return p;
    pp = &p->next;
  }
  UpVal* v = luaM_new(L, UpVal);  // not found: create a new one
  v->tt = LUA_TUPVAL;
  v->marked = 1;  // open upvalues should not be collected
  v->v = level;  // current value lives in the stack
  v->next = *pp;  // chain it in the proper position
  *pp = valtogco(v);
  return v;
}

void luaF_close(lua_State* L, StkId level) {
  UpVal* p;
  while (L->openupval != NULL && (p = gcotouv(L->openupval))->v >= level) {
    setobj(&p->value, p->v);  // save current value
    p->v = &p->value;  // now current value lives here
    // Must come before luaC_link, which overwrites next and clears the mark.
    L->openupval = p->next;  // remove from `open' list
    luaC_link(L, valtogco(p), LUA_TUPVAL);
  }
}

Proto* luaF_newproto(lua_State* L) {
  Proto* f = luaM_new(L, Proto);
  luaC_link(L, valtogco(f), LUA_TPROTO);
  f->k = NULL;
  f->sizek = 0;
  f->p = NULL;
  f->sizep = 0;
  f->code = NULL;
  f->sizecode = 0;
  f->sizelineinfo = 0;
  f->sizeupvalues = 0;
  f->nups = 0;
  f->upvalues = NULL;
  f->numparams = 0;
  f->is_vararg = 0;
  f->maxstacksize = 0;
  f->host = 0;
  f->lineinfo = NULL;
  f->sizelocvars = 0;
  f->locvars = NULL;
  f->lineDefined = 0;
  f->source = NULL;
  f->gclist = NULL;
  return f;
}

void luaF_freeproto(lua_State* L, Proto* f) {
  luaM_freearray(L, f->code, f->sizecode, Instruction);
  luaM_freearray(L, f->p, f->sizep, Proto*);
  luaM_freearray(L, f->k, f->sizek, TObject);
  luaM_freearray(L, f->lineinfo, f->sizelineinfo, int);
  luaM_freearray(L, f->locvars, f->sizelocvars, LocVar);
  luaM_freearray(L, f->upvalues, f->sizeupvalues, TString*);
  luaM_freelem(L, f);
}

void luaF_freeclosure(lua_State* L, Closure* c) {
  size_t size = (c->c.isC) ? sizeCclosure(c->c.nupvalues) : sizeLclosure(c->l.nupvalues);
  luaM_free(L, c, size);
}

// name of the n-th local active at pc, or NULL
const char* luaF_getlocalname(const Proto* f, int local_number, int pc) {
  // The loop ends at the first startpc beyond pc, so locvars must be ordered by startpc;
  // local_number counts from 1.
  for (int i = 0; i < f->sizelocvars && f->locvars[i].startpc <= pc; i++) {
    if (pc < f->locvars[i].endpc) {  // is variable active?
      local_number--;
      if (local_number == 0) return f->locvars[i].varname ? getstr(f->locvars[i].varname) : "?";
    }
  }
  return NULL;
}
