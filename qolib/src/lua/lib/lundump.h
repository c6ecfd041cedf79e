// Precompiled chunks: the binary form of a compiled function.
#pragma once

#include "lua/core/lobject.h"
#include "lua/core/lzio.h"

// Header constants.
#define LUA_SIGNATURE "\033Lua"
#define LUAC_VERSION 0x50
#define TEST_NUMBER 3.14159265358979323846E7

// Reads a chunk whose signature starts the stream; raises a runtime error
// for anything malformed.
Proto* luaU_undump(lua_State* L, ZIO* z, Mbuffer* buff);
// Writes the chunk of f; returns 1.
int luaU_dump(lua_State* L, const Proto* f, lua_Chunkwriter w, void* data);
// 1 on a little-endian machine, else 0.
int luaU_endianness();

// Makes lua_load and lua_dump use this codec (done once per process; every
// entry point of the auxiliary library calls it).
void luaU_install();
