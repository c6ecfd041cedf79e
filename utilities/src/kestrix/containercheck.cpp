#include "containercheck.h"

#include <map>
#include <set>

#include "containerfile.h"
#include "core/script/scriptbudget.h"
#include "enginefile.h"

bool ReadContainerFile(const std::string& path, std::string* text) {
  return ReadEngineFile(path, text) || ReadEngineFile("::" + path, text);
}

std::string ContainerNestingProblem(const std::vector<std::string>& chain, const std::string& next) {
  const std::string identity = FileIdentity(next);
  for (size_t i = 0; i < chain.size(); ++i) {
    if (FileIdentity(chain[i]) != identity) continue;
    std::string cycle;
    for (size_t j = i; j < chain.size(); ++j) cycle += chain[j] + " -> ";
    cycle += next;
    return (i + 1 == chain.size() ? "The container names itself: " : "The containers name each other in a cycle: ") +
           cycle + ".";
  }
  if (chain.size() >= kMaxContainerDepth)
    return "The containers nest more than " + std::to_string(kMaxContainerDepth) + " deep: " + next +
           " is below " + chain.front() + " at depth " + std::to_string(chain.size() + 1) + ".";
  return "";
}

namespace {

class TChecker {
 public:
  explicit TChecker(u32 budgetMs) : mWhole(nullptr, budgetMs), mBudgetMs(budgetMs) {}

  // The layers the container at `path` loads; once they pass `allowance` the count stops
  // and is some number above it.
  size_t Visit(const std::string& path, const std::string& text, size_t allowance) {
    mResult.nesting = ContainerNestingProblem(mChain, path);
    if (!mResult.nesting.empty()) return 0;
    const std::string identity = FileIdentity(path);
    if (const auto counted = mCounted.find(identity); counted != mCounted.end()) return counted->second;
    if (mWhole.IsOver()) {
      mResult.uncounted = "The time for checking ran out before the container [" + path + "] was run.";
      return 0;
    }
    TContainerReader reader;
    bool ran = false;
    {
      TScriptBudget budget(reader.GetState(), mBudgetMs);
      ran = reader.Read(text, path);
    }
    if (!ran && mResult.failure.empty())
      mResult.failure = "The container [" + path + "] does not run: " + reader.GetError();
    if (reader.IsOverBound()) {
      mResult.tooMany = "The container [" + path + "] places too many layers: " + reader.GetError();
      return allowance + 1;
    }
    const std::string folder = ContainerFolder(path);
    mChain.push_back(path);
    size_t count = 0;
    for (const TContainerEntry& entry : reader.GetEntries()) {
      const std::string file = ContainerEntryPath(folder, entry.spec);
      std::string named;
      if (IsContainerFile(file, &named))
        count += Visit(file, named, allowance - count);
      else
        ++count;
      if (IsStopped() || count > allowance) return count;
    }
    mChain.pop_back();
    mCounted[identity] = count;
    return count;
  }

  bool IsStopped() const { return !mResult.nesting.empty() || !mResult.tooMany.empty() || !mResult.uncounted.empty(); }
  TContainerCheck& GetResult() { return mResult; }

 private:
  // An effect named many times is read once.
  bool IsContainerFile(const std::string& file, std::string* text) {
    if (mEffects.count(file)) return false;
    if (ReadContainerFile(file, text) && IsContainerText(*text)) return true;
    mEffects.insert(file);
    return false;
  }

  TScriptBudget mWhole;  // one limit for every run of the check
  u32 mBudgetMs;
  std::vector<std::string> mChain;
  std::map<std::string, size_t> mCounted;  // by FileIdentity
  std::set<std::string> mEffects;
  TContainerCheck mResult;
};

}  // namespace

TContainerCheck CheckContainer(const std::string& path, const std::string& text, u32 budgetMs) {
  TChecker checker(budgetMs);
  const size_t layers = checker.Visit(path, text, kMaxOpenLayers);
  TContainerCheck& result = checker.GetResult();
  if (result.nesting.empty() && result.tooMany.empty() && layers > kMaxOpenLayers)
    result.tooMany = TooManyLayersProblem(layers);
  return result;
}

std::string MemoryFullProblem(size_t loaded) {
  return "Its layers' scripts hold all the memory the editor gives scripts (" +
         std::to_string(TScriptBudget::kSharedMemoryCeiling >> 20) + " MB) after " + std::to_string(loaded) +
         " of its layers; the rest were not loaded.";
}

std::string TooManyLayersProblem(size_t count) {
  return "Opening it would load at least " + std::to_string(count) + " layers; one open loads at most " +
         std::to_string(kMaxOpenLayers) + ".";
}
