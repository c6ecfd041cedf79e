// Where luaL_loadfile reads from: the engine's file handles, so names resolve
// in the engine's file name space (mounted folders, packs, memory files,
// aliases). Tests can install another source.
#include "core/files/tfile.h"
#include "lua/lib/lauxlib.h"

namespace {

TFile* src_file(void* f) { return static_cast<TFile*>(f); }

void* src_open(const char* name, int mode) { return FileOpen(name, mode); }
int src_getc(void* f) { return FileGetC(src_file(f)); }
void src_ungetc(void* f) { FileUngetC(src_file(f)); }
int src_read(void* f, unsigned char* buffer, int size) { return FileRead(src_file(f), buffer, size); }
const char* src_failure(void* f) {
  if (!f) return GetOpenFailure().empty() ? nullptr : GetOpenFailure().c_str();
  return FileIsClosed(src_file(f)) ? "the file was closed" : FileFailure(src_file(f));
}
void src_close(void* f) { FileClose(src_file(f)); }

const luaL_FileSource kEngineSource = {src_open, src_getc, src_ungetc, src_read, src_failure, src_close};
const luaL_FileSource* gFileSource = &kEngineSource;

}  // namespace

const luaL_FileSource* luaL_getfilesource() { return gFileSource; }

void luaL_setfilesource(const luaL_FileSource* source) {
  gFileSource = source ? source : &kEngineSource;
}
