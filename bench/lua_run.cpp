// The interpreter side of the script workload benchmark (bench_lua_workloads):
// `bench_lua_run FILE` runs one script in a fresh state with the standard
// libraries, as the stock interpreter runs it (also handy under callgrind).
// It links the script runtime alone and the C++ runtime statically, so its
// start-up maps no more libraries than the stock interpreter's.
#include <cstdio>
#include <string>

#include "lua/core/lua.h"
#include "lua/lib/lauxlib.h"
#include "lua/lib/lualib.h"

namespace {

// stdio rather than streams: a stream's locale set-up alone maps more
// pages than the whole runtime touches on a small script
bool ReadFile(const char* path, std::string* text) {
  FILE* f = fopen(path, "rb");
  if (f == nullptr) return false;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) text->append(buf, n);
  bool ok = ferror(f) == 0;
  fclose(f);
  return ok;
}

int RunFile(const char* path) {
  std::string source;
  if (!ReadFile(path, &source)) {
    fprintf(stderr, "cannot read %s\n", path);
    return 1;
  }
  std::string chunkname = std::string("@") + path;
  lua_State* L = lua_open();
  luaL_openlibs(L);
  int status = luaL_loadbuffer(L, source.data(), source.size(), chunkname.c_str());
  if (status == 0) status = lua_pcall(L, 0, 0, 0);
  if (status != 0) {
    const char* msg = lua_tostring(L, -1);
    fprintf(stderr, "%s\n", msg ? msg : "(error object is not a string)");
  }
  lua_close(L);
  fflush(stdout);
  return status == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s SCRIPT\n", argv[0]);
    return 2;
  }
  return RunFile(argv[1]);
}
