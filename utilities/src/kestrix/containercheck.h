// A container followed through every container it names before anything is loaded: a
// container that names itself, directly or through others, would load without end, and
// one that does not run would leave the layers half loaded. The open's load then places
// what this check's runs placed: no container runs twice in one open.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "containerfile.h"
#include "core/base/qotypes.h"

// A container's or layer's file as loading will read it: through the engine's file name
// space, or from disk when its folder is not mounted yet (loading mounts it first).
// False for a file that cannot be read or holds more than kMaxScriptFileBytes.
bool ReadContainerFile(const std::string& path, std::string* text);

// Containers nest at most this deep (the one opened counts as the first).
constexpr size_t kMaxContainerDepth = 16;

// Why `next` cannot be loaded from inside the containers of `chain` (outermost first):
// it is one of them ("The container names itself: a.lua -> a.lua." or "The containers
// name each other in a cycle: a.lua -> b.lua -> a.lua.", with the paths as named), or
// it would nest deeper than kMaxContainerDepth. Empty when it can.
std::string ContainerNestingProblem(const std::vector<std::string>& chain, const std::string& next);

// What one container's run placed: its entries, and the script's message when it did not
// compile or failed while running (the entries made before the failure stay).
struct TCheckedContainer {
  std::vector<TContainerEntry> entries;
  std::string error;
};

struct TContainerCheck {
  // ContainerNestingProblem of the first container found too deep or in a cycle.
  std::string nesting;
  // Opening it would load more than kMaxOpenLayers layers, or load containers more than
  // kMaxOpenLayers times (each time one is named, the one opened included), counted
  // across the containers it names (the count stops once past the bound), or one of
  // them calls CreateFx more often than that: the message names the count and the bound.
  std::string tooMany;
  // The first container whose text does not compile or fails while running, with the
  // script's message naming its file ("The container [path] does not run: ...").
  std::string failure;
  // The time ran out before every container it names was run, so its layers are not
  // all counted.
  std::string uncounted;
  // The layers the open loads (some number past the bound once counting stopped there).
  size_t layers = 0;
  // The container scripts run: each container once, however often it is named.
  size_t runs = 0;
  // What each container run placed, by FileIdentity.
  std::map<std::string, TCheckedContainer> containers;

  // The first of nesting, tooMany, (with failuresToo) failure and uncounted that holds
  // a problem; empty when the container can be loaded.
  std::string Problem(bool failuresToo) const;
  // What the container at `path` placed when the check ran it; null when it did not.
  const TCheckedContainer* Find(const std::string& path) const;
};

// Runs the container at `path` (its text given) and every container its entries name,
// each once however often it is named, all within one limit of budgetMs, with gParent
// holding `parent`, and counts the layers the open would load. It stops at the first
// problem. Entries that are effects, or files that cannot be read, count as one layer
// each and are not followed (nor read again when named again): the load reports those.
TContainerCheck CheckContainer(const std::string& path, const std::string& text, u32 budgetMs, void* parent);

// The refusal of an open that would leave the editor with `count` layers, more than
// kMaxOpenLayers, `open` of them open before it: what the check says before the load,
// and the load itself once a file changed since.
std::string TooManyLayersProblem(size_t count, size_t open = 0);
// The refusal of the rest of an open once the layers' scripts hold the memory all scripts
// share, after `loaded` of its layers.
std::string MemoryFullProblem(size_t loaded);
