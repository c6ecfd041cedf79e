// A game-state handler library for the tests, built in three forms: a working one, one
// whose CreateHandler makes nothing (QO_MAKES_NO_HANDLER) and one without a DestroyHandler
// export (QO_NO_DESTROY_EXPORT). It writes what happens to it, one line each, to the file
// that QO_HANDLER_LOG names, so a test can follow it after it was unloaded.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "win/host/gamestatehandler.h"

namespace {

void Note(const std::string& line) {
  const char* path = std::getenv("QO_HANDLER_LOG");
  if (!path) return;
  if (FILE* file = std::fopen(path, "a")) {
    std::fprintf(file, "%s\n", line.c_str());
    std::fclose(file);
  }
}

class TLibraryHandler : public TGameStateHandler {
 public:
  TLibraryHandler() { Note("create"); }
  ~TLibraryHandler() override { Note("delete"); }

  // Takes "mute" away from the game state; sees everything else.
  bool SetState(const char* name, const char* value) override {
    Note(std::string("set ") + name + "=" + value);
    return std::strcmp(name, "mute") == 0;
  }
  const char* GetState(const char* name, const char* current) override {
    if (std::strcmp(name, "handlerlibrary") == 0) return "loaded";
    return current;
  }
  bool QueryRestartMode() override { return true; }
};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) TGameStateHandler* CreateHandler() {
#ifdef QO_MAKES_NO_HANDLER
  Note("create nothing");
  return nullptr;
#else
  return new TLibraryHandler;
#endif
}

#ifndef QO_NO_DESTROY_EXPORT
__attribute__((visibility("default"))) void DestroyHandler(TGameStateHandler* handler) {
  Note("destroy");
  delete handler;
}
#endif

}  // extern "C"
