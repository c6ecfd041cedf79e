// Loading precompiled chunks. The whole chunk is read first, so every count
// is checked against the bytes actually there before anything is allocated.
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "lua/core/ldebug.h"
#include "lua/core/ldo.h"
#include "lua/core/lfunc.h"
#include "lua/core/lmem.h"
#include "lua/core/lopcodes.h"
#include "lua/core/lstate.h"
#include "lua/core/lstring.h"
#include "lua/lib/lstatestring.h"
#include "lua/lib/lundump.h"

// Turns a precompiled chunk into a tree of function prototypes. luaU_undump copies the whole
// stream into one buffer, and a LoadState cursor then moves forward through it: first the header,
// which settles the byte order, then the main function, which loads its nested functions
// recursively. The small readers share that cursor and raise a Lua error when the bytes run out,
// so callers test no return codes for that. Each function is checked once its arrays are filled,
// before its parent receives it.
static_assert(sizeof(int) == 4 && sizeof(lua_Number) == 8 && sizeof(Instruction) == 4,
              "the chunk format fixes these sizes");

namespace {

// Nested functions deeper than the parser can produce are refused.
constexpr int kMaxNesting = 200;
// The least bytes a function, a local record, a name and a constant take.
constexpr size_t kMinFunctionBytes = 4 + 4 + 4 * 1 + 5 * 4;
// The length of the name, startpc and endpc, at four bytes each.
constexpr size_t kMinLocVarBytes = 12;
constexpr size_t kMinNameBytes = 4;
// A nil constant is a type byte with nothing after it.
constexpr size_t kMinConstantBytes = 1;

// Read cursor over the chunk buffer, with charged <= p <= end throughout. The pointers refer to
// bytes owned by luaU_undump, so that buffer must neither change nor go away while a load runs.
struct LoadState {
  lua_State* L;
  const unsigned char* p;
  const unsigned char* end;
  bool swap;
  const char* name;     // for messages
  const char* rawname;  // the chunk name as given
  const unsigned char* charged;  // bytes before it are counted toward the count hook
};

// Chunk bytes read for about one instruction of the count hook.
constexpr size_t kBytesPerInstruction = 16;

// Counts the bytes read since the last charge toward the count hook, so a long load (or
// many of them) is stopped by a time limit.
void load_charge(LoadState* S) {
  const size_t bytes = static_cast<size_t>(S->p - S->charged);
  // A short run is left uncharged and carried over to the next call, so many tiny functions still
  // add up. With 40 bytes pending the charge is 2.
  if (bytes < kBytesPerInstruction) return;
  luaD_chargeload(S->L, static_cast<int>(std::min<size_t>(bytes / kBytesPerInstruction, INT_MAX)));
  S->charged = S->p;
}

size_t load_left(const LoadState* S) { return static_cast<size_t>(S->end - S->p); }

[[noreturn]] void load_eof(LoadState* S) {
  luaG_runerror(S->L, "unexpected end of file in %s", S->name);
}

[[noreturn]] void load_badcode(LoadState* S) { luaG_runerror(S->L, "bad code in %s", S->name); }

// Refuses a count whose items cannot all be in the bytes left.
void load_checkcount(LoadState* S, size_t n, size_t minbytes) {
  // Dividing avoids the overflow that n * minbytes could have. With 100 bytes left and 12 per
  // record, 8 records pass and 9 are refused; a count of zero passes.
  if (n > load_left(S) / minbytes) load_eof(S);
}

void load_block(LoadState* S, void* b, size_t size) {
  if (load_left(S) < size) load_eof(S);
  memcpy(b, S->p, size);
  S->p += size;
}

// Reads a value of `size' bytes in the chunk's byte order.
void load_ordered(LoadState* S, void* b, size_t size) {
  // The bounds check in load_block comes first, so the swap below works on a fully read value.
  load_block(S, b, size);
  if (S->swap) {
    unsigned char* c = static_cast<unsigned char*>(b);
    for (size_t i = 0; i < size / 2; i++) {
      unsigned char t = c[i];
      c[i] = c[size - 1 - i];
      c[size - 1 - i] = t;
    }
  }
}

int load_byte(LoadState* S) {
  if (load_left(S) < 1) load_eof(S);
  return *S->p++;
}

int load_int(LoadState* S) {
  int32_t x;
  load_ordered(S, &x, 4);
  // Counts go through here, so callers can cast the result to size_t without a negative turning
  // into a huge number.
  if (x < 0) luaG_runerror(S->L, "bad integer in %s", S->name);
  return x;
}

uint32_t load_size(LoadState* S) {
  uint32_t x;
  load_ordered(S, &x, 4);
  return x;
}

lua_Number load_number(LoadState* S) {
  lua_Number x;
  load_ordered(S, &x, 8);
  return x;
}

// The stored size includes the terminator: "abc" has size 4 and yields 3 characters. Size 0 means
// no string at all and gives nullptr, while size 1 is an empty string.
TString* load_string(LoadState* S) {
  uint32_t size = load_size(S);
  if (size == 0) return nullptr;
  if (load_left(S) < size) load_eof(S);
  const char* s = reinterpret_cast<const char*>(S->p);
  S->p += size;
  return luaS_newlstr(S->L, s, size - 1);  // the last byte is the terminator
}

TString* load_wstring(LoadState* S) {
  uint32_t size = load_size(S);
  if (size == 0) return nullptr;
  // The size counts two-byte units, terminator included, not bytes. It is checked before the
  // vector is allocated.
  load_checkcount(S, size, 2);
  std::vector<lua_WChar, LuaStateAllocator<lua_WChar>> units(size, 0, LuaStateAllocator<lua_WChar>(S->L));
  // Units are read one at a time because the byte order applies within each unit, not across the
  // whole string.
  for (uint32_t i = 0; i < size; i++) load_ordered(S, &units[i], 2);
  return luaS_newlwstr(S->L, units.data(), size - 1);
}

// A name that must be there (locals, upvalues, string constants).
TString* load_name(LoadState* S) {
  TString* s = load_string(S);
  if (s == nullptr) load_badcode(S);
  return s;
}

Proto* load_function(LoadState* S, TString* parent, int depth);

void load_constants(LoadState* S, Proto* f, int depth) {
  lua_State* L = S->L;
  int n = load_int(S);
  load_checkcount(S, static_cast<size_t>(n), kMinConstantBytes);
  f->k = luaM_newvector(L, n, TObject);
  // Entries become nil before sizek announces them, so anything that looks at the prototype during
  // the load finds valid values even if a later read fails.
  for (int i = 0; i < n; i++) setnilvalue(&f->k[i]);
  f->sizek = n;
  for (int i = 0; i < n; i++) {
    TObject* o = &f->k[i];
    int t = load_byte(S);
    switch (t) {
      case LUA_TNIL:
        break;
      case LUA_TNUMBER:
        setnvalue(o, load_number(S));
        break;
      case LUA_TSTRING:
        setsvalue(o, load_name(S));
        break;
      case LUA_TWSTRING: {
        TString* w = load_wstring(S);
        if (w == nullptr) load_badcode(S);
        setwsvalue(o, w);
        break;
      }
      default:
        luaG_runerror(L, "bad constant type (%d) in %s", t, S->name);
    }
  }
  n = load_int(S);
  load_checkcount(S, static_cast<size_t>(n), kMinFunctionBytes);
  f->p = luaM_newvector(L, n, Proto*);
  // Cleared for the same reason as the constants: loading one nested function can fail while later
  // slots are still unread.
  for (int i = 0; i < n; i++) f->p[i] = nullptr;
  f->sizep = n;
  // The parent's source is already settled here, so a nested function stored without one inherits
  // it.
  for (int i = 0; i < n; i++) f->p[i] = load_function(S, f->source, depth + 1);
}

// Checks what the interpreter and the debug interface rely on beyond the
// instructions themselves.
void load_checkproto(LoadState* S, const Proto* f) {
  // Line information is either left out or has exactly one entry per instruction.
  if (f->sizelineinfo != 0 && f->sizelineinfo != f->sizecode) load_badcode(S);
  if (f->maxstacksize > MAXSTACK) load_badcode(S);
  // Fixed parameters and, for a vararg function, one extra slot must fit in the declared stack
  // frame.
  if (f->numparams + (f->is_vararg ? 1 : 0) > f->maxstacksize) load_badcode(S);
  if (f->nups > MAXUPVALUES) load_badcode(S);
  if (f->sizecode == 0) load_badcode(S);
  for (int i = 0; i < f->sizep; i++)
    if (f->p[i]->nups > MAXUPVALUES) load_badcode(S);
  // The instruction check comes last, after the sizes it works with have been checked.
  if (!luaG_checkcode(f)) load_badcode(S);
}

Proto* load_function(LoadState* S, TString* parent, int depth) {
  lua_State* L = S->L;
  // The main function has depth 0, so depth 200 is still accepted and 201 is refused. This bounds
  // the native recursion through load_constants.
  if (depth > kMaxNesting) load_badcode(S);
  Proto* f = luaF_newproto(L);
  f->source = load_string(S);
  // The source falls back from the function's own, to the parent's, to the chunk name; only the
  // main function has no parent to ask.
  if (f->source == nullptr) f->source = parent;
  if (f->source == nullptr) f->source = luaS_newlstr(L, S->rawname, strlen(S->rawname));
  f->lineDefined = load_int(S);
  f->nups = static_cast<lu_byte>(load_byte(S));
  f->numparams = static_cast<lu_byte>(load_byte(S));
  f->is_vararg = static_cast<lu_byte>(load_byte(S));
  f->maxstacksize = static_cast<lu_byte>(load_byte(S));

  int n = load_int(S);
  load_checkcount(S, static_cast<size_t>(n), 4);
  f->lineinfo = luaM_newvector(L, n, int);
  f->sizelineinfo = n;
  for (int i = 0; i < n; i++) {
    int32_t line;
    // Read directly rather than with load_int, so a negative line number does not stop the load.
    load_ordered(S, &line, 4);
    f->lineinfo[i] = line;
  }

  n = load_int(S);
  load_checkcount(S, static_cast<size_t>(n), kMinLocVarBytes);
  f->locvars = luaM_newvector(L, n, LocVar);
  for (int i = 0; i < n; i++) f->locvars[i].varname = nullptr;
  f->sizelocvars = n;
  for (int i = 0; i < n; i++) {
    f->locvars[i].varname = load_name(S);
    f->locvars[i].startpc = load_int(S);
    f->locvars[i].endpc = load_int(S);
  }

  n = load_int(S);
  // Upvalue names may be left out, giving a count of 0; otherwise there must be one for each
  // upvalue.
  if (n != 0 && n != f->nups)
    luaG_runerror(L, "bad nupvalues in %s: read %d; expected %d", S->name, n, f->nups);
  load_checkcount(S, static_cast<size_t>(n), kMinNameBytes);
  f->upvalues = luaM_newvector(L, n, TString*);
  for (int i = 0; i < n; i++) f->upvalues[i] = nullptr;
  f->sizeupvalues = n;
  for (int i = 0; i < n; i++) f->upvalues[i] = load_name(S);

  load_constants(S, f, depth);

  n = load_int(S);
  load_checkcount(S, static_cast<size_t>(n), 4);
  f->code = luaM_newvector(L, n, Instruction);
  f->sizecode = n;
  for (int i = 0; i < n; i++) load_ordered(S, &f->code[i], 4);

  // Nested functions have already charged by now, including bytes their parents had read before
  // them, so this counts only what came after the last charge.
  load_charge(S);
  load_checkproto(S, f);
  return f;
}

void load_header(LoadState* S) {
  const char* sig = LUA_SIGNATURE;
  for (int i = 0; i < 4; i++)
    if (load_byte(S) != static_cast<unsigned char>(sig[i]))
      luaG_runerror(S->L, "bad signature in %s", S->name);
  // The major version is in the high four bits and the minor in the low four, so 0x50 prints as
  // 5.0.
  int version = load_byte(S);
  if (version > LUAC_VERSION)
    luaG_runerror(S->L, "%s too new: read version %d.%d; expected at most %d.%d", S->name,
                  version >> 4, version & 0xF, LUAC_VERSION >> 4, LUAC_VERSION & 0xF);
  if (version < LUAC_VERSION)
    luaG_runerror(S->L, "%s too old: read version %d.%d; expected at least %d.%d", S->name,
                  version >> 4, version & 0xF, LUAC_VERSION >> 4, LUAC_VERSION & 0xF);
  // Everything up to here is read as single bytes, which need no byte order. The first multi-byte
  // value is the test number below, so swap must be set before it.
  S->swap = (load_byte(S) != luaU_endianness());
  static const struct {
    const char* what;
    int size;
  } kSizes[] = {{"int", 4}, {"size_t", 4}, {"Instruction", 4}, {"OP", SIZE_OP},
                {"A", SIZE_A}, {"B", SIZE_B}, {"C", SIZE_C}, {"number", 8}};
  for (const auto& item : kSizes) {
    int r = load_byte(S);
    if (r != item.size)
      luaG_runerror(S->L, "virtual machine mismatch in %s: size of %s is %d but read %d", S->name,
                    item.what, item.size, r);
  }
  lua_Number x = load_number(S);
  // The negated form also rejects NaN, for which both comparisons are false. A number in another
  // format or byte order is caught here, before any constant is read.
  if (!(x >= 31415926.0 && x < 31415927.0))  // the test number, truncated
    luaG_runerror(S->L, "unknown number format in %s", S->name);
}

// Reads what is left of the stream.
using ChunkBytes = std::vector<unsigned char, LuaStateAllocator<unsigned char>>;

void load_all(ZIO* z, ChunkBytes& out) {
  for (;;) {
    if (z->n == 0) {
      // luaZ_fill hands back the first byte of the new block and leaves the rest at z->p, so that
      // byte is stored separately before the block is appended.
      int c = luaZ_fill(z);
      if (c == EOZ) return;
      out.push_back(static_cast<unsigned char>(c));
    }
    out.insert(out.end(), reinterpret_cast<const unsigned char*>(z->p),
               reinterpret_cast<const unsigned char*>(z->p) + z->n);
    z->p += z->n;
    z->n = 0;
  }
}

}  // namespace

// Strips the '@' or '=' marker from the chunk name for messages only; the raw name is kept as the
// fallback source. A name that begins like a binary chunk is replaced, so messages don't print
// chunk bytes.
Proto* luaU_undump(lua_State* L, ZIO* z, Mbuffer*) {
  const char* rawname = zname(z) ? zname(z) : "?";
  const char* name = rawname;
  if (*name == '@' || *name == '=')
    name++;
  else if (*name == LUA_SIGNATURE[0])
    name = "binary string";
  ChunkBytes bytes{LuaStateAllocator<unsigned char>(L)};
  load_all(z, bytes);
  // Built only after load_all is done, since a growing vector could move the bytes these pointers
  // refer to.
  LoadState S{L, bytes.data(), bytes.data() + bytes.size(), false, name, rawname, bytes.data()};
  load_header(&S);
  Proto* f = load_function(&S, nullptr, 0);
  // The main function becomes a closure without upvalues.
  if (f->nups != 0) load_badcode(&S);
  return f;
}

// Registers the loader and its counterpart luaU_dump with the core, which receives them as
// function pointers.
void luaU_install() { luaD_setchunkcodec(luaU_undump, luaU_dump); }
