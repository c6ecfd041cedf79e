// The interpreter side of the script workload benchmark (bench_lua_workloads):
// `bench_lua_run FILE` runs one script in a fresh state with the standard
// libraries, as the stock interpreter runs it (also handy under callgrind).
// It links the script runtime alone and the C++ runtime statically, so its
// start-up maps no more libraries than the stock interpreter's.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "lua/core/lua.h"
#include "lua/lib/lauxlib.h"
#include "lua/lib/lualib.h"

namespace {

int RunFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    fprintf(stderr, "cannot read %s\n", path);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::string source = text.str();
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
