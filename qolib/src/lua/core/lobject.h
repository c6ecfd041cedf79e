// Value cells and the collectable objects of the runtime.
#ifndef QO_LOBJECT_H
#define QO_LOBJECT_H

#include "lua/core/llimits.h"

// tags of internal objects (after the value types)
#define NUM_TAGS (LUA_TWSTRING + 1)
#define LUA_TPROTO (NUM_TAGS)
#define LUA_TUPVAL (NUM_TAGS + 1)
// per-type tables: one for every tag up to the prototype tag
#define NUM_TYPEMETA (LUA_TPROTO + 1)

union GCObject;

// common header of every collectable object
#define CommonHeader \
  GCObject* next;    \
  lu_byte tt;        \
  lu_byte marked

struct GCheader {
  CommonHeader;
};

union Value {
  GCObject* gc;
  void* p;
  lua_Number n;
  int b;
};

struct TObject {
  int tt;
  // Unused in a plain value cell. A table node's value cell keeps its key's
  // tag and chain link here (ltable.h); it is a named field so that no write
  // of tt or value may disturb it.
  int nodekey;
  Value value;
};

typedef TObject* StkId;

// narrow (tag 4) and wide (tag 9) strings share one layout; the characters
// follow the header (len bytes + 0, or len 16-bit units + 16-bit 0)
union TString {
  L_Umaxalign dummy;
  struct {
    CommonHeader;
    lu_byte reserved;
    lu_hash hash;
    lu_int32 len;
  } tsv;
};

#define getstr(ts) (reinterpret_cast<const char*>((ts) + 1))
#define getwstr(ts) (reinterpret_cast<const lua_WChar*>((ts) + 1))
#define svalue(o) getstr(tsvalue(o))
#define wsvalue(o) getwstr(tsvalue(o))
// bytes allocated for a string object
#define sizestring(l) (sizeof(union TString) + ((l) + 1) * sizeof(char))
#define sizewstring(l) (sizeof(union TString) + ((l) + 1) * sizeof(lua_WChar))

struct Table;

// full userdata; len is even for ordinary data, 1 for a boxed pointer
union Udata {
  L_Umaxalign dummy;
  struct {
    CommonHeader;
    Table* metatable;
    lu_int32 len;
  } uv;
};

#define sizeudata(l) (sizeof(union Udata) + (l))

struct LocVar {
  TString* varname;
  int startpc;  // first point where variable is active
  int endpc;    // first point where variable is dead
};

// function prototype
struct Proto {
  CommonHeader;
  TObject* k;  // constants used by the function
  Instruction* code;
  Proto** p;  // functions defined inside the function
  int* lineinfo;  // map from opcodes to source lines
  LocVar* locvars;  // information about local variables
  TString** upvalues;  // upvalue names
  TString* source;
  int sizeupvalues;
  int sizek;
  int sizecode;
  int sizelineinfo;
  int sizep;
  int sizelocvars;
  int lineDefined;
  GCObject* gclist;
  lu_byte nups;  // number of upvalues
  lu_byte numparams;
  lu_byte is_vararg;
  lu_byte maxstacksize;
  // Set only by lua_markhost on a chunk the host loaded itself: never loaded, dumped or
  // copied, so a script cannot give its own functions the host's standing.
  lu_byte host;
};

struct UpVal {
  CommonHeader;
  TObject* v;  // points to stack or to its own value
  TObject value;  // the value (when closed)
};

#define ClosureHeader \
  CommonHeader;       \
  lu_byte isC;        \
  lu_byte nupvalues;  \
  GCObject* gclist

struct CClosure {
  ClosureHeader;
  lua_CFunction f;
  TObject upvalue[1];
};

struct LClosure {
  ClosureHeader;
  Proto* p;
  TObject g;  // global table
  UpVal* upvals[1];
};

union Closure {
  CClosure c;
  LClosure l;
};

#define iscfunction(o) (ttype(o) == LUA_TFUNCTION && clvalue(o)->c.isC)
#define isLfunction(o) (ttype(o) == LUA_TFUNCTION && !clvalue(o)->c.isC)

// A hash node: its value cell, then its key's contents. The key's tag and the
// chain link share the value cell's `nodekey' word (ltable.h reads them), so
// that a node takes 24 bytes.
struct Node {
  TObject i_val;
  Value i_key;
};

struct Table {
  CommonHeader;
  lu_byte flags;  // 1<<p means tagmethod(p) is not present
  lu_byte lsizenode;  // log2 of size of `node' array
  int sizearray;  // size of `array' array (in the header's padding: 56 bytes a table)
  Table* metatable;
  TObject* array;  // array part
  Node* node;
  Node* firstfree;  // this position is free; all positions after it are full
  GCObject* gclist;
};

struct lua_State;

// every collectable object
union GCObject {
  GCheader gch;
  TString ts;
  Udata u;
  Closure cl;
  Table h;
  Proto p;
  UpVal uv;
  lua_State* thdummy;  // threads are reached through gcotoL
};

// value access
#define ttype(o) ((o)->tt)
#define ttisnil(o) (ttype(o) == LUA_TNIL)
#define ttisnumber(o) (ttype(o) == LUA_TNUMBER)
#define ttisstring(o) (ttype(o) == LUA_TSTRING)
#define ttiswstring(o) (ttype(o) == LUA_TWSTRING)
#define ttistable(o) (ttype(o) == LUA_TTABLE)
#define ttisfunction(o) (ttype(o) == LUA_TFUNCTION)
#define ttisboolean(o) (ttype(o) == LUA_TBOOLEAN)
#define ttisuserdata(o) (ttype(o) == LUA_TUSERDATA)
#define ttisthread(o) (ttype(o) == LUA_TTHREAD)
#define ttislightuserdata(o) (ttype(o) == LUA_TLIGHTUSERDATA)

#define iscollectable(o) (ttype(o) >= LUA_TSTRING)

#define gcvalue(o) ((o)->value.gc)
#define pvalue(o) ((o)->value.p)
#define nvalue(o) ((o)->value.n)
#define tsvalue(o) (&(o)->value.gc->ts)
#define uvalue(o) (&(o)->value.gc->u)
#define clvalue(o) (&(o)->value.gc->cl)
#define hvalue(o) (&(o)->value.gc->h)
#define bvalue(o) ((o)->value.b)
#define thvalue(o) (reinterpret_cast<lua_State*>((o)->value.gc))

#define l_isfalse(o) (ttisnil(o) || (ttisboolean(o) && bvalue(o) == 0))

// value setters
#define setnvalue(obj, x) \
  { lua_Number i_x = (x); TObject* i_o = (obj); i_o->tt = LUA_TNUMBER; i_o->value.n = i_x; }
#define setnilvalue(obj) ((obj)->tt = LUA_TNIL)
#define setpvalue(obj, x) \
  { void* i_x = (x); TObject* i_o = (obj); i_o->tt = LUA_TLIGHTUSERDATA; i_o->value.p = i_x; }
#define setbvalue(obj, x) \
  { int i_x = (x); TObject* i_o = (obj); i_o->tt = LUA_TBOOLEAN; i_o->value.b = i_x; }
// the value is evaluated first: it may allocate, and the cell may be read meanwhile
#define setgcvalue_(obj, x, t) \
  { GCObject* i_x = reinterpret_cast<GCObject*>(x); TObject* i_o = (obj); i_o->tt = (t); i_o->value.gc = i_x; }
#define setsvalue(obj, x) setgcvalue_(obj, x, LUA_TSTRING)
#define setwsvalue(obj, x) setgcvalue_(obj, x, LUA_TWSTRING)
// a string object of either kind (its own tag decides)
#define setanysvalue(obj, x) \
  { TString* i_s = (x); setgcvalue_(obj, i_s, i_s->tsv.tt); }
#define setuvalue(obj, x) setgcvalue_(obj, x, LUA_TUSERDATA)
#define setthvalue(obj, x) setgcvalue_(obj, x, LUA_TTHREAD)
#define setclvalue(obj, x) setgcvalue_(obj, x, LUA_TFUNCTION)
#define sethvalue(obj, x) setgcvalue_(obj, x, LUA_TTABLE)
#define setptvalue(obj, x) setgcvalue_(obj, x, LUA_TPROTO)

#define setobj(obj1, obj2) \
  { const TObject* o2 = (obj2); TObject* o1 = (obj1); o1->tt = o2->tt; o1->value = o2->value; }

// the collector needs no write barrier, so every variant is a plain copy
#define setobjs2s setobj
#define setobj2s setobj
#define setsvalue2s setsvalue
#define setobjt2t setobj
#define setobj2t setobj
#define setobj2n setobj
#define setsvalue2n setsvalue
#define setwsvalue2n setwsvalue

#define setttype(obj, tt) (ttype(obj) = (tt))

#define twoto(x) (1 << (x))
#define sizenode(t) (twoto((t)->lsizenode))

extern const TObject luaO_nilobject;

int luaO_log2(unsigned int x);
int luaO_int2fb(unsigned int x);
#define fb2int(x) (((x) & 7) << ((x) >> 3))

int luaO_rawequalObj(const TObject* t1, const TObject* t2);
// How many characters reading `s' as a number looks at, at most (for charging the work).
size_t luaO_str2dreach(const char* s);
size_t luaO_wstr2dreach(const lua_WChar* s);
// narrow text to number: decimal only, surrounding white space allowed
int luaO_str2d(const char* s, lua_Number* result);
// wide text to number (see lobject.cpp for the accepted forms)
int luaO_wstr2d(const lua_WChar* s, lua_Number* result);
// "%.14g" as C99 prints it, independent of the locale; returns the length
int luaO_num2str(lua_Number n, char* buff);

const char* luaO_pushvfstring(lua_State* L, const char* fmt, va_list argp);
const char* luaO_pushfstring(lua_State* L, const char* fmt, ...);
// The name messages give a chunk, into out (LUA_IDSIZE bytes): a file's path ("@") and a
// "=" name whole as far as out holds them, a text as [string "..."] in at most textsize
// bytes (LUA_TEXTIDSIZE in a runtime error, LUA_SYNTAXIDSIZE in a syntax error).
#define LUA_SYNTAXIDSIZE 80
void luaO_chunkid(char* out, const char* source, int textsize);

// double to integer conversions, defined for every input
int32_t luaO_num2int(lua_Number n);      // truncation, saturating; NaN -> 0
uint32_t luaO_num2bits(lua_Number n);    // low 32 bits of the 64-bit truncation

#endif
