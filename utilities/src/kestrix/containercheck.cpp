#include "containercheck.h"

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
  explicit TChecker(u32 budgetMs) : mBudgetMs(budgetMs) {}

  void Visit(const std::string& path, const std::string& text) {
    mResult.nesting = ContainerNestingProblem(mChain, path);
    if (!mResult.nesting.empty() || !mDone.insert(FileIdentity(path)).second) return;
    TContainerReader reader;
    bool ran = false;
    {
      TScriptBudget budget(reader.GetState(), mBudgetMs);
      ran = reader.Read(text, path);
    }
    if (!ran && mResult.failure.empty())
      mResult.failure = "The container [" + path + "] does not run: " + reader.GetError();
    const std::string folder = ContainerFolder(path);
    mChain.push_back(path);
    for (const TContainerEntry& entry : reader.GetEntries()) {
      const std::string file = ContainerEntryPath(folder, entry.spec);
      std::string named;
      if (!ReadContainerFile(file, &named) || !IsContainerText(named)) continue;
      Visit(file, named);
      if (!mResult.nesting.empty()) return;
    }
    mChain.pop_back();
  }

  const TContainerCheck& GetResult() const { return mResult; }

 private:
  u32 mBudgetMs;
  std::vector<std::string> mChain;
  std::set<std::string> mDone;
  TContainerCheck mResult;
};

}  // namespace

TContainerCheck CheckContainer(const std::string& path, const std::string& text, u32 budgetMs) {
  TChecker checker(budgetMs);
  checker.Visit(path, text);
  return checker.GetResult();
}
