// Auxiliary library.
#include "lua/lib/lauxlib.h"

#include "lua/lib/lundump.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Binary chunks load through this library's codec in every program that
// links it.
const bool kCodecInstalled = (luaU_install(), true);

// Registry slots: head of the reference free list, and the weak-keyed table
// of explicit table sizes.
constexpr int kFreeListRef = 1;
constexpr int kSizesRef = 2;
constexpr int kReservedRefs = 2;

// Partial results joined eagerly once this many would remain on the stack.
constexpr int kBufferLevels = LUA_MINSTACK / 2;

int aux_absindex(lua_State* L, int i) {
  return (i > 0 || i <= LUA_REGISTRYINDEX) ? i : lua_gettop(L) + i + 1;
}

int aux_tagerror(lua_State* L, int narg, int tag) {
  return luaL_typerror(L, narg, lua_typename(L, tag));
}

}  // namespace

// ---------------------------------------------------------------------------
// errors

int luaL_argerror(lua_State* L, int narg, const char* extramsg) {
  lua_Debug ar;
  const char* name = nullptr;
  if (lua_getstack(L, 0, &ar)) {
    lua_getinfo(L, "n", &ar);
    name = ar.name;
    if (ar.namewhat && strcmp(ar.namewhat, "method") == 0) {
      narg--;
      if (narg == 0)
        return luaL_error(L, "calling `%s' on bad self (%s)", name ? name : "?", extramsg);
    }
  }
  if (name == nullptr) name = "?";
  return luaL_error(L, "bad argument #%d to `%s' (%s)", narg, name, extramsg);
}

int luaL_typerror(lua_State* L, int narg, const char* tname) {
  const char* msg = lua_pushfstring(L, "%s expected, got %s", tname,
                                    lua_typename(L, lua_type(L, narg)));
  return luaL_argerror(L, narg, msg);
}

namespace {

enum class TLevel { kNone, kNative, kScript, kTail };

TLevel LevelKind(lua_State* L, int level, lua_Debug& ar) {
  if (!lua_getstack(L, level, &ar) || !lua_getinfo(L, "S", &ar) || !ar.what) return TLevel::kNone;
  if (ar.what[0] == 'C') return TLevel::kNative;
  return std::strcmp(ar.what, "tail") == 0 ? TLevel::kTail : TLevel::kScript;
}

// By the function's own mark, never its chunk's name: a script may name a chunk anything.
bool IsHostLevel(lua_State* L, int level) {
  lua_Debug ar;
  return LevelKind(L, level, ar) == TLevel::kScript && ar.host;
}

// The level whose line a message about `level` names: a host wrapper's caller when the
// level runs in one, else the level itself. The walk goes out only through the host's own
// functions and the natives between them (a table.foreachi of theirs): a pcall or any
// other native the script called keeps the place where it is.
int NamedLevel(lua_State* L, int level) {
  // Wrappers nest a few calls deep; the walk is bounded, as a stopped run names its place
  // again at every instruction however deep its stack.
  constexpr int kWrapperDepth = 32;
  int at = level;
  lua_Debug ar;
  while (at < level + kWrapperDepth && IsHostLevel(L, at)) {
    int out = at + 1;
    while (out < level + kWrapperDepth && LevelKind(L, out, ar) == TLevel::kNative) ++out;
    if (out > at + 1 && !IsHostLevel(L, out)) break;
    if (LevelKind(L, out, ar) != TLevel::kScript) break;
    at = out;
  }
  return at;
}

}  // namespace

int luaL_scriptlevel(lua_State* L) {
  // Bounded: a stopped run asks again at every instruction, however deep its stack.
  constexpr int kDepth = 64;
  lua_Debug ar;
  int innermost = -1;
  for (int level = 0; level < kDepth; ++level) {
    const TLevel kind = LevelKind(L, level, ar);
    if (kind == TLevel::kNone) break;
    if (kind != TLevel::kScript) continue;
    if (!IsHostLevel(L, level)) return level;
    if (innermost < 0) innermost = level;
  }
  return innermost < 0 ? 0 : innermost;
}

int luaL_loadhostbuffer(lua_State* L, const char* buff, size_t size, const char* name) {
  const int status = luaL_loadbuffer(L, buff, size, name);
  if (status == 0) lua_markhost(L);
  return status;
}

void luaL_where(lua_State* L, int level) {
  lua_Debug ar;
  if (lua_getstack(L, NamedLevel(L, level), &ar)) {
    lua_getinfo(L, "Sl", &ar);
    if (ar.currentline > 0) {
      lua_pushfstring(L, "%s:%d: ", ar.short_src, ar.currentline);
      return;
    }
  }
  lua_pushliteral(L, "");
}

int luaL_error(lua_State* L, const char* fmt, ...) {
  va_list argp;
  va_start(argp, fmt);
  luaL_where(L, 1);
  lua_pushvfstring(L, fmt, argp);
  va_end(argp);
  lua_concat(L, 2);
  return lua_error(L);
}

// ---------------------------------------------------------------------------
// argument checks

void luaL_checkstack(lua_State* L, int space, const char* mes) {
  if (!lua_checkstack(L, space)) luaL_error(L, "stack overflow (%s)", mes);
}

void luaL_checktype(lua_State* L, int narg, int t) {
  if (lua_type(L, narg) != t) aux_tagerror(L, narg, t);
}

void luaL_checkany(lua_State* L, int narg) {
  if (lua_type(L, narg) == LUA_TNONE) luaL_argerror(L, narg, "value expected");
}

const char* luaL_checklstring(lua_State* L, int narg, size_t* len) {
  const char* s = lua_tostring(L, narg);
  if (s == nullptr) aux_tagerror(L, narg, LUA_TSTRING);
  if (len) *len = lua_strlen(L, narg);
  return s;
}

const char* luaL_optlstring(lua_State* L, int narg, const char* def, size_t* len) {
  if (lua_isnoneornil(L, narg)) {
    if (len) *len = def ? strlen(def) : 0;
    return def;
  }
  return luaL_checklstring(L, narg, len);
}

lua_Number luaL_checknumber(lua_State* L, int narg) {
  lua_Number d = lua_tonumber(L, narg);
  if (d == 0 && !lua_isnumber(L, narg)) aux_tagerror(L, narg, LUA_TNUMBER);
  return d;
}

lua_Number luaL_optnumber(lua_State* L, int narg, lua_Number def) {
  if (lua_isnoneornil(L, narg)) return def;
  return luaL_checknumber(L, narg);
}

const lua_WChar* luaL_checklwstring(lua_State* L, int narg, uint32_t* len) {
  const lua_WChar* s = lua_towstring(L, narg);
  if (s == nullptr) luaL_typerror(L, narg, "wstring");
  if (len) *len = lua_strlen(L, narg);
  return s;
}

// ---------------------------------------------------------------------------
// metatables

int luaL_newmetatable(lua_State* L, const char* tname) {
  lua_pushstring(L, tname);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (!lua_isnil(L, -1)) return 0;  // already there: leave it on the stack
  lua_pop(L, 1);
  lua_newtable(L);
  lua_pushstring(L, tname);
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);  // registry[name] = mt
  lua_pushvalue(L, -1);
  lua_pushstring(L, tname);
  lua_rawset(L, LUA_REGISTRYINDEX);  // registry[mt] = name
  return 1;
}

void luaL_getmetatable(lua_State* L, const char* tname) {
  lua_pushstring(L, tname);
  lua_rawget(L, LUA_REGISTRYINDEX);
}

void* luaL_checkudata(lua_State* L, int ud, const char* tname) {
  ud = aux_absindex(L, ud);
  if (!lua_getmetatable(L, ud)) return nullptr;
  lua_rawget(L, LUA_REGISTRYINDEX);
  const char* tn = lua_tostring(L, -1);
  bool ok = tn && strcmp(tn, tname) == 0;
  lua_pop(L, 1);
  return ok ? lua_touserdata(L, ud) : nullptr;
}

int luaL_getmetafield(lua_State* L, int obj, const char* event) {
  if (!lua_getmetatable(L, obj)) return 0;
  lua_pushstring(L, event);
  lua_rawget(L, -2);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 2);
    return 0;
  }
  lua_remove(L, -2);
  return 1;
}

namespace {

// calls the metafield on top (when found) with the object; leaves its result
int aux_callfield(lua_State* L, int obj, int found) {
  if (!found) return 0;
  lua_pushvalue(L, obj);
  lua_call(L, 1, 1);
  return 1;
}

}  // namespace

int luaL_callmeta(lua_State* L, int obj, const char* event) {
  obj = aux_absindex(L, obj);
  return aux_callfield(L, obj, luaL_getmetafield(L, obj, event));
}

int luaL_callmetaname(lua_State* L, int obj, int name) {
  obj = aux_absindex(L, obj);
  return aux_callfield(L, obj, lua_getmetaname(L, obj, name));
}

int luaL_findstring(const char* name, const char* const list[]) {
  for (int i = 0; list[i]; i++)
    if (strcmp(list[i], name) == 0) return i;
  return -1;
}

void luaL_openlib(lua_State* L, const char* libname, const luaL_reg* l, int nup) {
  if (libname) {
    lua_pushstring(L, libname);
    lua_gettable(L, LUA_GLOBALSINDEX);
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      lua_newtable(L);
      lua_pushstring(L, libname);
      lua_pushvalue(L, -2);
      lua_settable(L, LUA_GLOBALSINDEX);
    }
    lua_insert(L, -(nup + 1));  // library table below the upvalues
  }
  for (; l->name; l++) {
    lua_pushstring(L, l->name);
    for (int i = 0; i < nup; i++) lua_pushvalue(L, -(nup + 1));
    lua_pushcclosure(L, l->func, nup);
    lua_settable(L, -(nup + 3));
  }
  lua_pop(L, nup);
}

// ---------------------------------------------------------------------------
// table sizes

namespace {

// Reads the number on top as a size; -1 when it is not a number. Pops topop.
int aux_popsize(lua_State* L, int topop) {
  int n = luaN_toint32(lua_tonumber(L, -1));
  if (n == 0 && !lua_isnumber(L, -1)) n = -1;
  lua_pop(L, topop);
  return n;
}

// Pushes the weak-keyed table of explicit sizes, creating it on first use.
void aux_getsizes(lua_State* L) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, kSizesRef);
  if (!lua_isnil(L, -1)) return;
  lua_pop(L, 1);
  lua_newtable(L);
  lua_pushvalue(L, -1);
  lua_setmetatable(L, -2);  // its own metatable
  lua_pushliteral(L, "__mode");
  lua_pushliteral(L, "k");
  lua_rawset(L, -3);
  lua_pushvalue(L, -1);
  lua_rawseti(L, LUA_REGISTRYINDEX, kSizesRef);
}

}  // namespace

void luaL_setn(lua_State* L, int t, int n) {
  t = aux_absindex(L, t);
  lua_pushfixedname(L, LUA_NAME_N);
  lua_rawget(L, t);
  if (aux_popsize(L, 1) >= 0) {  // a numeric field n takes the size
    lua_pushfixedname(L, LUA_NAME_N);
    lua_pushnumber(L, n);
    lua_rawset(L, t);
  } else {
    aux_getsizes(L);
    lua_pushvalue(L, t);
    lua_pushnumber(L, n);
    lua_rawset(L, -3);
    lua_pop(L, 1);
  }
}

int luaL_getn(lua_State* L, int t) {
  t = aux_absindex(L, t);
  lua_pushfixedname(L, LUA_NAME_N);
  lua_rawget(L, t);
  int n = aux_popsize(L, 1);
  if (n >= 0) return n;
  aux_getsizes(L);
  lua_pushvalue(L, t);
  lua_rawget(L, -2);
  n = aux_popsize(L, 2);
  if (n >= 0) return n;
  n = lua_rawcount(L, t);  // the elements up to the first nil
  if (n >= 16) lua_chargehook(L, n / 16);  // a count tests a slot in about a sixteenth of an instruction
  return n;
}

// ---------------------------------------------------------------------------
// references

int luaL_ref(lua_State* L, int t) {
  t = aux_absindex(L, t);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    return LUA_REFNIL;
  }
  lua_rawgeti(L, t, kFreeListRef);
  int ref = luaN_toint32(lua_tonumber(L, -1));
  lua_pop(L, 1);
  if (ref != 0) {  // reuse a freed slot: unlink it
    lua_rawgeti(L, t, ref);
    lua_rawseti(L, t, kFreeListRef);
  } else {
    ref = luaL_getn(L, t);
    if (ref < kReservedRefs) ref = kReservedRefs;
    ref++;
    luaL_setn(L, t, ref);
  }
  lua_rawseti(L, t, ref);
  return ref;
}

void luaL_unref(lua_State* L, int t, int ref) {
  if (ref < 0) return;
  t = aux_absindex(L, t);
  lua_rawgeti(L, t, kFreeListRef);
  lua_rawseti(L, t, ref);  // t[ref] = old head
  lua_pushnumber(L, ref);
  lua_rawseti(L, t, kFreeListRef);
}

// ---------------------------------------------------------------------------
// string buffers

namespace {

size_t buf_len(const luaL_Buffer* B) { return static_cast<size_t>(B->p - B->buffer); }
size_t buf_free(const luaL_Buffer* B) { return LUAL_BUFFERSIZE - buf_len(B); }

bool buf_flush(luaL_Buffer* B) {
  size_t l = buf_len(B);
  if (l == 0) return false;
  // A long result (a repetition, a replacement, a join) is built a block at a time:
  // charged per block, a time limit stops it part way.
  lua_chargebytes(B->L, l);
  if (B->wide) {
    lua_WChar units[LUAL_BUFFERSIZE / 2];
    memcpy(units, B->buffer, l & ~static_cast<size_t>(1));
    lua_pushlwstring(B->L, units, static_cast<uint32_t>(l / 2));
  } else {
    lua_pushlstring(B->L, B->buffer, l);
  }
  B->p = B->buffer;
  B->lvl++;
  return true;
}

// Joins the topmost partial results while the stack would hold too many of
// them or the top part outgrows the one below it.
void buf_adjust(luaL_Buffer* B) {
  if (B->lvl <= 1) return;
  lua_State* L = B->L;
  int toget = 1;
  size_t toplen = lua_strlen(L, -1);
  do {
    size_t l = lua_strlen(L, -(toget + 1));
    if (B->lvl - toget + 1 >= kBufferLevels || toplen > l) {
      toplen += l;
      toget++;
    } else {
      break;
    }
  } while (toget < B->lvl);
  lua_concat(L, toget);
  B->lvl = B->lvl - toget + 1;
}

}  // namespace

void luaL_buffinit(lua_State* L, luaL_Buffer* B) {
  B->L = L;
  B->p = B->buffer;
  B->lvl = 0;
  B->wide = 0;
}

void luaL_wbuffinit(lua_State* L, luaL_Buffer* B) {
  luaL_buffinit(L, B);
  B->wide = 1;
}

char* luaL_prepbuffer(luaL_Buffer* B) {
  if (buf_flush(B)) buf_adjust(B);
  return B->buffer;
}

void luaL_addlstring(luaL_Buffer* B, const char* s, size_t l) {
  while (l > 0) {
    if (buf_free(B) == 0) luaL_prepbuffer(B);
    size_t n = buf_free(B) < l ? buf_free(B) : l;
    memcpy(B->p, s, n);
    B->p += n;
    s += n;
    l -= n;
  }
}

void luaL_addstring(luaL_Buffer* B, const char* s) { luaL_addlstring(B, s, strlen(s)); }

void luaL_addlwstring(luaL_Buffer* B, const lua_WChar* s, uint32_t len) {
  for (uint32_t i = 0; i < len; i++) {
    if (buf_free(B) < 2) luaL_prepbuffer(B);
    memcpy(B->p, &s[i], 2);
    B->p += 2;
  }
}

void luaL_addwstring(luaL_Buffer* B, const lua_WChar* s) {
  uint32_t n = 0;
  while (s[n]) n++;
  luaL_addlwstring(B, s, n);
}

void luaL_addvalue(luaL_Buffer* B) {
  lua_State* L = B->L;
  if (B->wide) {
    // A wide buffer takes wide text only.
    if (lua_type(L, -1) != LUA_TWSTRING) {
      luaL_error(L, "wstring expected, got %s", lua_typename(L, lua_type(L, -1)));
    }
    uint32_t n = lua_strlen(L, -1);
    const lua_WChar* w = lua_towstring(L, -1);
    if (static_cast<size_t>(n) * 2 <= buf_free(B)) {
      memcpy(B->p, w, static_cast<size_t>(n) * 2);
      B->p += static_cast<size_t>(n) * 2;
      lua_pop(L, 1);
      return;
    }
  } else {
    const char* s = lua_tostring(L, -1);
    if (s == nullptr) {
      // A narrow buffer never copies from a missing text.
      luaL_error(L, "string expected, got %s", lua_typename(L, lua_type(L, -1)));
    }
    size_t vl = lua_strlen(L, -1);
    if (vl <= buf_free(B)) {
      memcpy(B->p, s, vl);
      B->p += vl;
      lua_pop(L, 1);
      return;
    }
  }
  if (buf_flush(B)) lua_insert(L, -2);  // pending bytes go below the value
  B->lvl++;
  buf_adjust(B);
}

void luaL_pushresult(luaL_Buffer* B) {
  buf_flush(B);
  if (B->lvl == 0) {
    // Nothing was added: an empty string of the buffer's kind.
    static const lua_WChar kEmpty = 0;
    if (B->wide)
      lua_pushlwstring(B->L, &kEmpty, 0);
    else
      lua_pushlstring(B->L, "", 0);
  } else {
    lua_concat(B->L, B->lvl);
  }
  B->lvl = 1;
}

// ---------------------------------------------------------------------------
// loading

namespace {

struct LoadS {
  const char* s;
  size_t size;
};

const char* aux_readstring(lua_State*, void* ud, size_t* size) {
  LoadS* ls = static_cast<LoadS*>(ud);
  if (ls->size == 0) return nullptr;
  *size = ls->size;
  ls->size = 0;
  return ls->s;
}

struct LoadF {
  const luaL_FileSource* src;
  void* f;
  char buff[LUAL_BUFFERSIZE];
};

const char* aux_readfile(lua_State*, void* ud, size_t* size) {
  LoadF* lf = static_cast<LoadF*>(ud);
  int n = lf->src->read(lf->f, reinterpret_cast<unsigned char*>(lf->buff), LUAL_BUFFERSIZE);
  if (n <= 0) return nullptr;
  *size = static_cast<size_t>(n);
  return lf->buff;
}

// why: the source's reason, or null for errno's.
int aux_fileerror(lua_State* L, int fnameindex, const char* why) {
  int err = errno ? errno : ENOENT;
  const char* filename = lua_tostring(L, fnameindex) + 1;
  lua_pushfstring(L, "cannot read %s: %s", filename, why ? why : strerror(err));
  lua_remove(L, fnameindex);
  return LUA_ERRFILE;
}

bool aux_istextbyte(int c) { return (c >= 32 && c < 127) || (c >= 9 && c <= 13); }

}  // namespace

int luaL_loadbuffer(lua_State* L, const char* buff, size_t size, const char* name) {
  luaU_install();
  LoadS ls{buff, size};
  return lua_load(L, aux_readstring, &ls, name);
}

int luaL_loadwbuffer(lua_State* L, const lua_WChar* text, uint32_t len, const char* name) {
  LoadS ls{reinterpret_cast<const char*>(text), static_cast<size_t>(len) * 2};
  return lua_wload(L, aux_readstring, &ls, name);
}

int luaL_loadfile(lua_State* L, const char* filename) {
  bool found;
  return luaL_loadfoundfile(L, filename, &found);
}

int luaL_loadfoundfile(lua_State* L, const char* filename, bool* found) {
  luaU_install();
  const luaL_FileSource* src = luaL_getfilesource();
  int fnameindex = lua_gettop(L) + 1;
  lua_pushfstring(L, "@%s", filename);
  errno = 0;
  LoadF lf;
  lf.src = src;
  lf.f = src->open(filename, 1);
  *found = lf.f != nullptr || src->failure(nullptr);
  if (lf.f == nullptr) return aux_fileerror(L, fnameindex, src->failure(nullptr));
  int c = src->getc(lf.f);
  src->ungetc(lf.f);
  if (!aux_istextbyte(c)) {
    // Not text (a precompiled chunk or UTF-16): read the bytes unchanged. A first
    // byte that failed is no chunk at all.
    if (const char* failed = src->failure(lf.f)) {
      const std::string why = failed;
      src->close(lf.f);
      return aux_fileerror(L, fnameindex, why.c_str());
    }
    src->close(lf.f);
    errno = 0;
    lf.f = src->open(filename, 0);
    if (lf.f == nullptr) return aux_fileerror(L, fnameindex, src->failure(nullptr));
  }
  int top = lua_gettop(L);
  int status = lua_load(L, aux_readfile, &lf, lua_tostring(L, -1));
  // A read that failed is no end of the chunk: what was read before is not the file.
  if (const char* failed = src->failure(lf.f)) {
    const std::string why = failed;
    src->close(lf.f);
    lua_settop(L, top);
    return aux_fileerror(L, fnameindex, why.c_str());
  }
  src->close(lf.f);
  lua_remove(L, fnameindex);
  return status;
}

// ---------------------------------------------------------------------------
// load and run

namespace {

void aux_callalert(lua_State* L, int status) {
  if (status == 0) return;
  lua_getglobal(L, "_ALERT");
  if (lua_isfunction(L, -1)) {
    lua_insert(L, -2);
    // A failing handler must not turn a reported error into an unprotected one.
    if (lua_pcall(L, 1, 0, 0) != 0) {
      const char* msg = lua_tostring(L, -1);
      fprintf(stderr, "_ALERT failed: %s\n", msg ? msg : "(error object is not a string)");
      lua_pop(L, 1);
    }
  } else {
    const char* msg = lua_tostring(L, -2);
    fprintf(stderr, "%s\n", msg ? msg : "(error object is not a string)");
    lua_pop(L, 2);
  }
}

int aux_do(lua_State* L, int status) {
  if (status == 0) status = lua_pcall(L, 0, LUA_MULTRET, 0);
  aux_callalert(L, status);
  return status;
}

}  // namespace

int lua_dofile(lua_State* L, const char* filename) { return aux_do(L, luaL_loadfile(L, filename)); }

int lua_dobuffer(lua_State* L, const char* buff, size_t size, const char* name) {
  return aux_do(L, luaL_loadbuffer(L, buff, size, name));
}

int lua_dostring(lua_State* L, const char* str) {
  return lua_dobuffer(L, str, strlen(str), str);
}

int lua_dowbuffer(lua_State* L, const lua_WChar* text, uint32_t len, const char* name) {
  return aux_do(L, luaL_loadwbuffer(L, text, len, name));
}

int lua_dowstring(lua_State* L, const lua_WChar* text, const char* name) {
  uint32_t n = 0;
  while (text[n]) n++;
  return lua_dowbuffer(L, text, n, name);
}
