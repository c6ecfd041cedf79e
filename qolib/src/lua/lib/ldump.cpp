// Writing precompiled chunks.
#include <cstring>

#include "lua/core/lstate.h"
#include "lua/lib/lundump.h"

namespace {

// State handed down through the dump_ functions. luaU_dump builds it on its own stack, and the
// bytes of the chunk leave through dump_block, so writer sees them in order as a series of small
// blocks, with data passed along untouched.
struct DumpState {
  lua_State* L;
  lua_Chunkwriter writer;
  void* data;
};

void dump_block(DumpState* D, const void* b, size_t size) {
  D->writer(D->L, b, size, D->data);
}

// Narrows to a char first, so the right byte goes out whatever the machine's byte order.
void dump_byte(DumpState* D, int y) {
  char x = static_cast<char>(y);
  dump_block(D, &x, 1);
}

// Written as it lies in memory, in host byte order; the header's endianness and size bytes tell a
// reader how to take it.
void dump_int(DumpState* D, int x) { dump_block(D, &x, 4); }

void dump_size(DumpState* D, uint32_t x) { dump_block(D, &x, 4); }

void dump_number(DumpState* D, lua_Number x) { dump_block(D, &x, 8); }

// The size includes the terminator, so an empty string is written as size 1 and a null pointer as
// size 0, and the two stay distinct. "abc" gives 4, then four bytes.
void dump_string(DumpState* D, const TString* s) {
  if (s == nullptr) {
    dump_size(D, 0);
    return;
  }
  uint32_t size = s->tsv.len + 1;  // with the terminator
  dump_size(D, size);
  dump_block(D, getstr(s), size);
}

// The size counts two-byte units: a two-unit string writes 3, then 6 bytes. Here s must not be
// null.
void dump_wstring(DumpState* D, const TString* s) {
  uint32_t size = s->tsv.len + 1;  // units, with the terminator
  dump_size(D, size);
  dump_block(D, getwstr(s), static_cast<size_t>(size) * 2);
}

// Declared early because dump_constants and dump_function call each other for nested functions.
void dump_function(DumpState* D, const Proto* f, const TString* p);

void dump_constants(DumpState* D, const Proto* f) {
  dump_int(D, f->sizek);
  for (int i = 0; i < f->sizek; i++) {
    const TObject* o = &f->k[i];
    dump_byte(D, ttype(o));
    switch (ttype(o)) {
      case LUA_TNUMBER:
        dump_number(D, nvalue(o));
        break;
      case LUA_TSTRING:
        dump_string(D, tsvalue(o));
        break;
      case LUA_TWSTRING:
        dump_wstring(D, tsvalue(o));
        break;
      default:
        break;  // nil has no value
    }
  }
  dump_int(D, f->sizep);
  for (int i = 0; i < f->sizep; i++) dump_function(D, f->p[i], f->source);
}

// p is the source of the enclosing function. A nested function sharing that same string object
// writes size 0 instead of repeating it. Each array follows its count, and the order of fields is
// the chunk format.
void dump_function(DumpState* D, const Proto* f, const TString* p) {
  dump_string(D, (f->source == p) ? nullptr : f->source);
  dump_int(D, f->lineDefined);
  dump_byte(D, f->nups);
  dump_byte(D, f->numparams);
  dump_byte(D, f->is_vararg);
  dump_byte(D, f->maxstacksize);
  dump_int(D, f->sizelineinfo);
  dump_block(D, f->lineinfo, static_cast<size_t>(f->sizelineinfo) * 4);
  dump_int(D, f->sizelocvars);
  for (int i = 0; i < f->sizelocvars; i++) {
    dump_string(D, f->locvars[i].varname);
    dump_int(D, f->locvars[i].startpc);
    dump_int(D, f->locvars[i].endpc);
  }
  dump_int(D, f->sizeupvalues);
  for (int i = 0; i < f->sizeupvalues; i++) dump_string(D, f->upvalues[i]);
  dump_constants(D, f);
  dump_int(D, f->sizecode);
  dump_block(D, f->code, static_cast<size_t>(f->sizecode) * 4);
}

// The four field widths add up to the instruction: 6 + 8 + 9 + 9 = 32 bits, or 4 bytes.
void dump_header(DumpState* D) {
  dump_block(D, LUA_SIGNATURE, 4);
  dump_byte(D, LUAC_VERSION);
  dump_byte(D, luaU_endianness());
  dump_byte(D, 4);  // int
  dump_byte(D, 4);  // size
  dump_byte(D, 4);  // instruction
  dump_byte(D, 6);  // opcode bits
  dump_byte(D, 8);  // A bits
  dump_byte(D, 9);  // B bits
  dump_byte(D, 9);  // C bits
  dump_byte(D, 8);  // number
  dump_number(D, TEST_NUMBER);
}

}  // namespace

// The lowest-addressed byte of the int 1 is 1 on a little-endian machine and 0 on a big-endian
// one.
int luaU_endianness() {
  int x = 1;
  return *reinterpret_cast<char*>(&x);
}

int luaU_dump(lua_State* L, const Proto* f, lua_Chunkwriter w, void* data) {
  DumpState D{L, w, data};
  dump_header(&D);
  dump_function(&D, f, nullptr);
  return 1;
}
