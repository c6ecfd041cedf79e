/*
 * Runs a container and the containers it names, before anything is opened, to count what an open
 * would load and to find cycles, excess depth and failing scripts. TChecker::Visit walks the tree
 * depth first; mChain holds the path down to the current container, and mCounted and mEffects
 * remember finished containers and plain files by identity, so that a container named twice runs
 * once but counts twice. The entries gathered on the way stay in the result, where Find looks them
 * up.
 */
#include "containercheck.h"

#include <set>

#include "core/script/scriptbudget.h"
#include "enginefile.h"
#include "fileidentity.h"

bool ReadContainerFile(const std::string& path, std::string* text) {
  // The second try, with "::" before the path, is made only when the plain path cannot be read.
  return ReadEngineFile(path, text) || ReadEngineFile("::" + path, text);
}

std::string ContainerNestingProblem(const std::vector<std::string>& chain, const std::string& next) {
  const std::string identity = FileIdentity(next);
  for (size_t i = 0; i < chain.size(); ++i) {
    // With the chain A, B, C and next B the match is at index 1, and the cycle reads "B -> C ->
    // B". A match on the last link means that the container names itself.
    if (FileIdentity(chain[i]) != identity) continue;
    std::string cycle;
    for (size_t j = i; j < chain.size(); ++j) cycle += chain[j] + " -> ";
    cycle += next;
    return (i + 1 == chain.size() ? "The container names itself: " : "The containers name each other in a cycle: ") +
           cycle + ".";
  }
  // The chain holds the containers above next, so next itself would stand at depth chain.size() +
  // 1.
  if (chain.size() >= kMaxContainerDepth)
    return "The containers nest more than " + std::to_string(kMaxContainerDepth) + " deep: " + next +
           " is below " + chain.front() + " at depth " + std::to_string(chain.size() + 1) + ".";
  return "";
}

std::string TContainerCheck::Problem(bool failuresToo) const {
  // The order sets which problem is told first: nesting, too many, failure, uncounted. Without
  // failuresToo the failure's place holds a null, which the loop skips.
  for (const std::string* problem : {&nesting, &tooMany, failuresToo ? &failure : nullptr, &uncounted})
    if (problem && !problem->empty()) return *problem;
  return "";
}

const TCheckedContainer* TContainerCheck::Find(const std::string& path) const {
  const auto found = containers.find(FileIdentity(path));
  return found == containers.end() ? nullptr : &found->second;
}

namespace {

// What an open loads below one container, itself included: each time a container is
// named it loads again, though it runs only once.
struct TLoads {
  size_t layers = 0;
  size_t containers = 0;
  TLoads& operator+=(const TLoads& other) {
    layers += other.layers;
    containers += other.containers;
    return *this;
  }
  bool Exceeds(const TLoads& allowance) const { return layers > allowance.layers || containers > allowance.containers; }
  // The counts are unsigned, so used must not exceed this; Visit returns as soon as its loads pass
  // the allowance, before it subtracts again.
  TLoads Less(const TLoads& used) const { return {layers - used.layers, containers - used.containers}; }
};

class TChecker {
 public:
  TChecker(u32 budgetMs, void* parent) : mWhole(nullptr, budgetMs), mBudgetMs(budgetMs), mParent(parent) {}

  // The loads below the container at `path`; once they pass `allowance` the count stops
  // and is some number above it.
  TLoads Visit(const std::string& path, const std::string& identity, const std::string& text, const TLoads& allowance) {
    mResult.nesting = ContainerNestingProblem(mChain, path);
    if (!mResult.nesting.empty()) return {};
    // Comes after the nesting test, so a known container still cannot close a cycle. The stored
    // count may be above the allowance; the caller finds that out after adding it.
    if (const auto counted = mCounted.find(identity); counted != mCounted.end()) return counted->second;
    if (mWhole.IsOver()) {
      mResult.uncounted = "The time for checking ran out before the container [" + path + "] was run.";
      return {};
    }
    // The reference is used while the visits below add more containers, so the map must keep
    // references valid when it grows.
    TCheckedContainer& placed = mResult.containers[identity];
    {
      // The block ends the reader before the containers below are visited, so the readers of a
      // deep nest are not all alive at once.
      TContainerReader reader(mParent);
      bool ran = false;
      {
        TScriptBudget budget(reader.GetState(), mBudgetMs);
        ran = reader.Read(text, path);
      }
      ++mResult.runs;
      if (!ran) placed.error = reader.GetError();
      // Only the first failure is kept for the report, while each container keeps its own error in
      // placed. A failure does not stop the check: the entries placed before it are still counted.
      if (!ran && mResult.failure.empty()) mResult.failure = "The container [" + path + "] does not run: " + reader.GetError();
      if (reader.IsOverBound()) {
        mResult.tooMany = "The container [" + path + "] places too many layers: " + reader.GetError();
        // One layer above the allowance makes the caller's Exceeds test true.
        return {allowance.layers + 1, 1};
      }
      placed.entries = reader.GetEntries();
    }
    TLoads loads{0, 1};
    if (loads.Exceeds(allowance)) return loads;
    const std::string folder = ContainerFolder(path);
    mChain.push_back(path);
    for (const TContainerEntry& entry : placed.entries) {
      if (entry.problem.empty()) {
        const std::string file = ContainerEntryPath(folder, entry.spec);
        const std::string named = FileIdentity(file);
        std::string namedText;
        // A known effect is not read again, and a counted container needs no text because Visit
        // answers from mCounted. A container still on the chain is in neither set, so it is read
        // again and refused by the nesting test.
        if (!mEffects.count(named) && (mCounted.count(named) || IsContainerFile(file, named, &namedText)))
          loads += Visit(file, named, namedText, allowance.Less(loads));
        else
          ++loads.layers;
      } else {
        ++loads.layers;  // fails at the load, as a missing file does
      }
      // Returning here leaves the path on mChain and stores no count, which does no harm because
      // the callers stop too: with 10 allowed and 4 used the child gets 6, and its 7 makes 11.
      if (IsStopped() || loads.Exceeds(allowance)) return loads;
    }
    mChain.pop_back();
    // Stored only after all entries were counted, so a partial count is not reused.
    mCounted[identity] = loads;
    return loads;
  }

  bool IsStopped() const { return !mResult.nesting.empty() || !mResult.tooMany.empty() || !mResult.uncounted.empty(); }
  TContainerCheck& GetResult() { return mResult; }

 private:
  // A file that is no container (or cannot be read) is read once, however often and by
  // whatever names it is named.
  bool IsContainerFile(const std::string& file, const std::string& identity, std::string* text) {
    if (ReadContainerFile(file, text) && IsContainerText(*text)) return true;
    // The read may have filled the text although it is no container.
    text->clear();
    mEffects.insert(identity);
    return false;
  }

  TScriptBudget mWhole;  // one limit for every run of the check
  u32 mBudgetMs;
  void* mParent;
  std::vector<std::string> mChain;
  std::map<std::string, TLoads> mCounted;  // by FileIdentity
  std::set<std::string> mEffects;          // by FileIdentity
  TContainerCheck mResult;
};

std::string TooManyContainersProblem(size_t count) {
  return "Opening it would load containers at least " + std::to_string(count) +
         " times (each time one is named); one open loads at most " + std::to_string(kMaxOpenLayers) + ".";
}

}  // namespace

TContainerCheck CheckContainer(const std::string& path, const std::string& text, u32 budgetMs, void* parent) {
  TChecker checker(budgetMs, parent);
  const TLoads loads = checker.Visit(path, FileIdentity(path), text, {kMaxOpenLayers, kMaxOpenLayers});
  TContainerCheck& result = checker.GetResult();
  result.layers = loads.layers;
  // A problem found during the walk keeps its own message; the totals are judged only without one,
  // layers before containers.
  if (result.nesting.empty() && result.tooMany.empty()) {
    if (loads.layers > kMaxOpenLayers)
      result.tooMany = TooManyLayersProblem(loads.layers);
    else if (loads.containers > kMaxOpenLayers)
      result.tooMany = TooManyContainersProblem(loads.containers);
  }
  // The result is a reference into the checker, so without the move it would be copied.
  return std::move(result);
}

std::string MemoryFullProblem(size_t loaded) {
  // The shift by 20 turns bytes into megabytes.
  return "Its layers' scripts hold all the memory the editor gives scripts (" +
         std::to_string(TScriptBudget::kSharedMemoryCeiling >> 20) + " MB) after " + std::to_string(loaded) +
         " of its layers; the rest were not loaded.";
}

std::string TooManyLayersProblem(size_t count, size_t open) {
  // With layers already open, count is the total including them, as the second message words it.
  if (open == 0)
    return "Opening it would load at least " + std::to_string(count) + " layers; one open loads at most " +
           std::to_string(kMaxOpenLayers) + ".";
  return "Opening it beside the " + std::to_string(open) + " open layers would make at least " + std::to_string(count) +
         " layers; one open loads at most " + std::to_string(kMaxOpenLayers) + ", and the editor holds no more.";
}
