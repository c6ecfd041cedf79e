// Buffered chunk input streams and the growable scratch buffer.
#ifndef QO_LZIO_H
#define QO_LZIO_H

#include "lua/core/llimits.h"

#define EOZ (-1)  // end of stream

struct Zio;
typedef struct Zio ZIO;

#define char2int(c) cast(int, cast(unsigned char, (c)))
#define zgetc(z) (((z)->n--) > 0 ? char2int(*(z)->p++) : luaZ_fill(z))
#define zname(z) ((z)->name)

void luaZ_init(ZIO* z, lua_Chunkreader reader, void* data, const char* name);
size_t luaZ_read(ZIO* z, void* b, size_t n);  // read next n bytes; returns bytes missing
int luaZ_lookahead(ZIO* z);
// next two bytes as one little-endian unit, not consumed; -1 at the end
int luaZ_lookahead16(ZIO* z);

struct Mbuffer {
  char* buffer;
  size_t size;
};

char* luaZ_openspace(lua_State* L, Mbuffer* buff, size_t n);

#define luaZ_initbuffer(L, buff) ((buff)->buffer = NULL, (buff)->size = 0)
#define luaZ_sizebuffer(buff) ((buff)->size)
#define luaZ_buffer(buff) ((buff)->buffer)
#define luaZ_resizebuffer(L, buff, size) luaZ_resizebuffer_(L, buff, size)
#define luaZ_freebuffer(L, buff) luaZ_resizebuffer(L, buff, 0)

void luaZ_resizebuffer_(lua_State* L, Mbuffer* buff, size_t size);

struct Zio {
  size_t n;  // bytes still unread
  const char* p;  // current position in buffer
  lua_Chunkreader reader;
  void* data;  // additional data
  const char* name;
  int wide;  // 1 when the source is UTF-16 text
};

int luaZ_fill(ZIO* z);

#endif
