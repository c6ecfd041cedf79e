// A container followed through every container it names before anything is loaded: a
// container that names itself, directly or through others, would load without end, and
// one that does not run would leave the layers half loaded.
#pragma once

#include <string>
#include <vector>

#include "core/base/qotypes.h"

// A container's or layer's file as loading will read it: through the engine's file name
// space, or from disk when its folder is not mounted yet (loading mounts it first).
bool ReadContainerFile(const std::string& path, std::string* text);

// Containers nest at most this deep (the one opened counts as the first).
constexpr size_t kMaxContainerDepth = 16;

// Why `next` cannot be loaded from inside the containers of `chain` (outermost first):
// it is one of them ("The container names itself: a.lua -> a.lua." or "The containers
// name each other in a cycle: a.lua -> b.lua -> a.lua.", with the paths as named), or
// it would nest deeper than kMaxContainerDepth. Empty when it can.
std::string ContainerNestingProblem(const std::vector<std::string>& chain, const std::string& next);

struct TContainerCheck {
  // ContainerNestingProblem of the first container found too deep or in a cycle.
  std::string nesting;
  // The first container whose text does not compile or fails while running, with the
  // script's message naming its file ("The container [path] does not run: ...").
  std::string failure;
};

// Runs the container at `path` (its text given) and every container its entries name,
// each in a state of its own bounded by budgetMs, and each once however often it is
// named. Entries that are effects, or files that cannot be read, are not followed: the
// load reports those.
TContainerCheck CheckContainer(const std::string& path, const std::string& text, u32 budgetMs);
