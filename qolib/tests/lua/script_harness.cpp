/*
 * Runs script text in a Lua state and hands back its status, printed output and error message.
 * OpenTestState registers the natives, LoadText compiles the source, and RunScriptIn calls the
 * result under protection while the shared output pointer is aimed at its own result. RunScript
 * does the same in a state that lives for one script. Disassemble compiles without running, and
 * CappedAlloc is a separate allocator that keeps a byte budget.
 */
#include "script_harness.h"

#include <cstdlib>
#include <cstring>

#include "lua/core/lobject.h"
#include "lua/core/lopcodes.h"
#include "lua/core/lstate.h"

namespace {

// Null outside RunScriptIn, when printed lines are dropped. All states share it, so scripts must
// not run on two threads at once.
std::string* gOut = nullptr;

// Writes at most three bytes, enough for values up to 0xFFFF; 0xE9, for example, becomes C3 A9.
void AppendUtf8(std::string& s, unsigned u) {
  if (u < 0x80) {
    s += static_cast<char>(u);
  } else if (u < 0x800) {
    s += static_cast<char>(0xC0 | (u >> 6));
    s += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (u >> 12));
    s += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (u & 0x3F));
  }
}

std::string ValueText(lua_State* L, int i) {
  switch (lua_type(L, i)) {
    case LUA_TNIL:
      return "nil";
    case LUA_TBOOLEAN:
      return lua_toboolean(L, i) ? "true" : "false";
    case LUA_TNUMBER: {
      // lua_tostring turns a number into a string in place, so it works on a copy and the caller's
      // argument stays a number.
      lua_pushvalue(L, i);
      std::string s = lua_tostring(L, -1);
      lua_pop(L, 1);
      return s;
    }
    case LUA_TSTRING:
      return std::string(lua_tostring(L, i), lua_strlen(L, i));
    case LUA_TWSTRING: {
      const lua_WChar* w = lua_towstring(L, i);
      uint32_t n = lua_strlen(L, i);
      std::string s = "L:";
      for (uint32_t k = 0; k < n; k++) AppendUtf8(s, w[k]);
      return s;
    }
    default:
      return lua_typename(L, lua_type(L, i));
  }
}

int t_print(lua_State* L) {
  int n = lua_gettop(L);
  std::string line;
  for (int i = 1; i <= n; i++) {
    if (i > 1) line += '\t';
    line += ValueText(L, i);
  }
  line += '\n';
  if (gOut) *gOut += line;
  return 0;
}

int t_type(lua_State* L) {
  lua_pushstring(L, lua_typename(L, lua_type(L, 1)));
  return 1;
}

int t_error(lua_State* L) {
  // Pads a missing argument with nil, since lua_error raises whatever is on top.
  lua_settop(L, 1);
  return lua_error(L);
}

int t_pcall(lua_State* L) {
  // The function sits at index 1 below its arguments, so pcall(f, 1, 2) has a top of 3 and passes
  // 2. The call replaces them all with the results or one message, and the boolean is then slid
  // underneath.
  int status = lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
  lua_pushboolean(L, status == 0);
  lua_insert(L, 1);
  return lua_gettop(L);
}

int t_setmetatable(lua_State* L) {
  lua_settop(L, 2);
  lua_setmetatable(L, 1);
  return 1;
}

int t_getmetatable(lua_State* L) {
  if (!lua_getmetatable(L, 1)) lua_pushnil(L);
  return 1;
}

int t_next(lua_State* L) {
  // Makes next(t) start from a nil key, which asks lua_next for the first pair.
  lua_settop(L, 2);
  if (lua_next(L, 1)) return 2;
  lua_pushnil(L);
  return 1;
}

int t_cocreate(lua_State* L) {
  lua_State* NL = lua_newthread(L);
  lua_pushvalue(L, 1);
  lua_xmove(L, NL, 1);
  return 1;
}

int t_coresume(lua_State* L) {
  lua_State* co = lua_tothread(L, 1);
  if (co == nullptr || co == L) {
    lua_pushstring(L, "coresume: coroutine expected");
    return lua_error(L);
  }
  int narg = lua_gettop(L) - 1;
  lua_xmove(L, co, narg);
  int status = lua_resume(co, narg);
  // After a return or yield the coroutine's stack holds just the values to pass on. After an error
  // it is not unwound, so only the message on top is taken.
  int nres = lua_gettop(co);
  if (status != 0) nres = 1;
  lua_pushboolean(L, status == 0);
  lua_xmove(co, L, nres);
  return nres + 1;
}

int t_coyield(lua_State* L) { return lua_yield(L, lua_gettop(L)); }

int t_collect(lua_State* L) {
  // A threshold below the memory in use starts a full collection at once, and the collector then
  // sets a new threshold.
  lua_setgcthreshold(L, 0);
  return 0;
}

int t_gccount(lua_State* L) {
  lua_pushnumber(L, lua_getgccount(L));
  return 1;
}

int t_rawget(lua_State* L) {
  lua_settop(L, 2);
  lua_rawget(L, 1);
  return 1;
}

int t_tostring(lua_State* L) {
  std::string s = ValueText(L, 1);
  lua_pushlstring(L, s.data(), s.size());
  return 1;
}

int t_getn(lua_State* L) {
  lua_pushnumber(L, lua_getn(L, 1));
  return 1;
}

struct StringReader {
  const std::string* s;
  bool done;
};

const char* ReadString(lua_State*, void* ud, size_t* size) {
  StringReader* r = static_cast<StringReader*>(ud);
  // The whole source goes out as one piece; the second call returns null, which tells the loader
  // that the text has ended.
  if (r->done) return nullptr;
  r->done = true;
  *size = r->s->size();
  return r->s->data();
}

}  // namespace

lua_State* OpenTestState() {
  lua_State* L = lua_open();
  if (!L) return nullptr;
  struct Reg {
    const char* name;
    lua_CFunction f;
  } regs[] = {{"print", t_print},       {"type", t_type},           {"error", t_error},
              {"pcall", t_pcall},       {"setmetatable", t_setmetatable}, {"getmetatable", t_getmetatable},
              {"next", t_next},         {"cocreate", t_cocreate},   {"coresume", t_coresume},
              {"coyield", t_coyield},   {"collect", t_collect},     {"gccount", t_gccount},
              {"rawget", t_rawget},     {"tostring", t_tostring},   {"getn", t_getn}};
  for (const Reg& r : regs) lua_register(L, r.name, r.f);
  return L;
}

int LoadText(lua_State* L, const std::string& source, const char* chunkname, bool wide) {
  StringReader r{&source, false};
  return wide ? lua_wload(L, ReadString, &r, chunkname) : lua_load(L, ReadString, &r, chunkname);
}

ScriptResult RunScriptIn(lua_State* L, const std::string& source, bool wideLoad, const char* chunkname) {
  ScriptResult res;
  // Saved and put back so that a nested run does not redirect the outer run's output.
  std::string* saved = gOut;
  gOut = &res.output;
  int top = lua_gettop(L);
  res.status = LoadText(L, source, chunkname, wideLoad);
  if (res.status == 0) res.status = lua_pcall(L, 0, 0, 0);
  if (res.status != 0) {
    // An error value that is neither string nor number, such as a table, gives null here. The text
    // is copied before lua_settop drops the value that owns it.
    const char* msg = lua_tostring(L, -1);
    res.error = msg ? msg : "(no message)";
  }
  lua_settop(L, top);
  gOut = saved;
  return res;
}

ScriptResult RunScript(const std::string& source, const char* chunkname) {
  lua_State* L = OpenTestState();
  ScriptResult r = RunScriptIn(L, source, false, chunkname);
  lua_close(L);
  return r;
}

std::string ToUtf16Bytes(const std::u16string& s, bool bom) {
  std::string out;
  if (bom) out += "\xFF\xFE";
  for (char16_t c : s) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

std::string Disassemble(lua_State* L, const std::string& source) {
  if (LoadText(L, source) != 0) {
    std::string e = lua_tostring(L, -1);
    lua_pop(L, 1);
    return "error: " + e;
  }
  // The loaded main function stays on the stack during the loop, which keeps its code from being
  // collected. Functions nested in it are not listed.
  const TObject* o = L->top - 1;
  const Proto* p = clvalue(o)->l.p;
  std::string out;
  char buf[64];
  for (int pc = 0; pc < p->sizecode; pc++) {
    Instruction i = p->code[pc];
    OpCode op = GET_OPCODE(i);
    switch (getOpMode(op)) {
      case iABC:
        snprintf(buf, sizeof(buf), "%s %d %d %d\n", luaP_opnames[op], GETARG_A(i), GETARG_B(i), GETARG_C(i));
        break;
      case iABx:
        snprintf(buf, sizeof(buf), "%s %d %d\n", luaP_opnames[op], GETARG_A(i), GETARG_Bx(i));
        break;
      case iAsBx:
        snprintf(buf, sizeof(buf), "%s %d %d\n", luaP_opnames[op], GETARG_A(i), GETARG_sBx(i));
        break;
    }
    out += buf;
  }
  lua_pop(L, 1);
  return out;
}

void* CappedAlloc(void* ud, void* block, size_t oldSize, size_t newSize, int, int) {
  Budget* b = static_cast<Budget*>(ud);
  if (newSize == 0) {
    free(block);
    b->bytes -= oldSize;
    return nullptr;
  }
  // Only growth is checked, and landing exactly on the cap is allowed. With 100 bytes left,
  // growing a block from 50 to 200 needs 150 and returns null, leaving both the block and the
  // count as they were.
  if (newSize > oldSize && b->bytes + (newSize - oldSize) > b->cap) return nullptr;
  void* p = realloc(block, newSize);
  if (p) b->bytes = b->bytes - oldSize + newSize;
  return p;
}
