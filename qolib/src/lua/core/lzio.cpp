// Buffered streams over a chunk reader.
#include "lua/core/lzio.h"

#include <cstring>

#include "lua/core/llimits.h"
#include "lua/core/lmem.h"
#include "lua/core/lstate.h"

int luaZ_fill(ZIO* z) {
  size_t size;
  const char* buff = z->reader(NULL, z->data, &size);
  if (buff == NULL || size == 0) {
    z->n = 0;
    return EOZ;
  }
  z->n = size - 1;
  z->p = buff;
  return char2int(*(z->p++));
}

int luaZ_lookahead(ZIO* z) {
  if (z->n == 0) {
    int c = luaZ_fill(z);
    if (c == EOZ) return c;
    z->n++;
    z->p--;
  }
  return char2int(*z->p);
}

// A unit split across two reader blocks is handled by the caller reading
// bytes one at a time; here only the current block is looked at, refilled
// when it is empty.
int luaZ_lookahead16(ZIO* z) {
  if (z->n == 0) {
    int c = luaZ_fill(z);
    if (c == EOZ) return -1;
    z->n++;
    z->p--;
  }
  if (z->n < 2) return -1;
  return char2int(z->p[0]) | (char2int(z->p[1]) << 8);
}

void luaZ_init(ZIO* z, lua_Chunkreader reader, void* data, const char* name) {
  z->reader = reader;
  z->data = data;
  z->name = name;
  z->n = 0;
  z->p = NULL;
  z->wide = 0;
}

size_t luaZ_read(ZIO* z, void* b, size_t n) {
  while (n) {
    if (z->n == 0) {
      if (luaZ_fill(z) == EOZ) return n;  // return number of missing bytes
      ++z->n;  // filbuf removed first byte; put back it
      --z->p;
    }
    size_t m = (n <= z->n) ? n : z->n;  // min. between n and z->n
    memcpy(b, z->p, m);
    z->n -= m;
    z->p += m;
    b = static_cast<char*>(b) + m;
    n -= m;
  }
  return 0;
}

void luaZ_resizebuffer_(lua_State* L, Mbuffer* buff, size_t size) {
  int oldkind = L->allocKind;
  L->allocKind = 1;  // the allocator sees scratch-buffer requests as such
  try {
    buff->buffer = cast(char*, luaM_realloc(L, buff->buffer, buff->size, size));
  } catch (...) {
    L->allocKind = oldkind;
    throw;
  }
  L->allocKind = oldkind;
  buff->size = size;
}

char* luaZ_openspace(lua_State* L, Mbuffer* buff, size_t n) {
  if (n > buff->size) {
    if (n < LUA_MINBUFFER) n = LUA_MINBUFFER;
    luaZ_resizebuffer(L, buff, n);
  }
  return buff->buffer;
}
