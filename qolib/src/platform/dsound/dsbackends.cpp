/*
 * Chooses the output backend by exact, case-sensitive name and gives the caller ownership; the
 * name must not be null.
 */
#include <cstring>

#include "platform/dsound/dsbackend.h"
#include "platform/dsound/null/dsnullbackend.h"
#include "platform/dsound/sdl/dssdlbackend.h"

std::unique_ptr<TDsBackend> QoDsMakeBackend(const char* name) {
  if (std::strcmp(name, "null") == 0) return std::make_unique<TDsNullBackend>();
  if (std::strcmp(name, "sdl") == 0) return std::make_unique<TDsSdlBackend>();
  return nullptr;
}
