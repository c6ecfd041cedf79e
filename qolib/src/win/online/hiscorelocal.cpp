// The high-score client's local scores and medals.
#include "core/base/guid.h"
#include "win/online/hiscoredata.h"
#include "win/online/hiscoretext.h"
#include "win/online/qohiscores.h"

namespace {

// Ties share a rank and the next score's rank counts them: 100, 90, 90, 80 rank 1, 2, 2, 4.
void Rerank(THiscoreTable& table) {
  // Needs the entries sorted by score, as only neighbours are compared. For 100, 90, 90, 80 the
  // second 90 raises ties to 1, so 80 adds 1 + 1 to rank 2 and gets 4.
  i32 previous = -1, rank = 0, ties = 0;
  bool first = true;
  for (THiscoreEntry& entry : table.mEntries) {
    // The first entry needs its own test: a score of -1 would equal the starting value of previous
    // and be given rank 0.
    if (first || entry.mScore != previous) {
      rank += ties + 1;
      previous = entry.mScore;
      ties = 0;
      first = false;
    } else {
      ++ties;
    }
    entry.mRank = rank;
  }
}

const char* PerText(i32 per) { return per == 0 ? "game" : "type"; }

}  // namespace

void TQoHiscores::AddLocalScore(i32 score, bool replaceOwn, const char* gameData) {
  AddLocalScore(score, replaceOwn, gameData, nullptr);
}

// Puts the score into the current mode's table at its sorted place, ranks the table anew and
// saves. With replaceOwn the player's best entry gives way to a better score, and a score that is
// no better is dropped.
void TQoHiscores::AddLocalScore(i32 score, bool replaceOwn, const char* gameData, const char* serverData) {
  TQoHiscoresData& d = *mData;
  THiscoreEntry entry;
  entry.mScore = score;
  entry.mName = d.mPlayer;
  entry.mGameData = gameData;
  entry.mServerData = serverData;
  entry.mVersion = d.mVersion;
  entry.mGuid = GenerateGuidString();
  THiscoreTable* table = d.LocalTable(d.mGameMode);
  if (!table) {
    auto fresh = std::make_unique<THiscoreTable>();
    fresh->mName = d.mGameMode;
    // A single entry needs no call to Rerank.
    entry.mRank = 1;
    fresh->mEntries.push_back(entry);
    d.mLocalTables[d.mGameMode] = std::move(fresh);
    Save();
    return;
  }
  // The entries move: a submission no longer points into them.
  if (table == d.mSubmitTable) d.mSubmitEntry = nullptr;
  std::vector<THiscoreEntry>& entries = table->mEntries;
  if (replaceOwn && !entries.empty()) {
    for (auto it = entries.begin(); it != entries.end(); ++it) {
      // Entries are sorted best first, so the first one with the player's name is the player's
      // best. Any others stay in the table.
      if (it->mName != d.mPlayer) continue;
      if (score <= it->mScore) {
        Save();
        return;
      }
      // The new entry takes over the old one's GUID, by which GetPlayerScore finds the matching
      // server row. Its mSubmitted starts as false again, so the better score counts as not yet
      // sent.
      entry.mGuid = it->mGuid;
      // erase makes the iterator invalid, so the loop has to end here.
      entries.erase(it);
      break;
    }
  }
  // Behind every entry with the same or a better score.
  auto at = entries.begin();
  while (at != entries.end() && at->mScore >= score) ++at;
  // A full table has no room behind its last entry: with 500 scores kept, one that would be number
  // 501 is not inserted.
  if (at == entries.end() && i32(entries.size()) >= kMaxLocalScores) {
    Save();
    return;
  }
  entries.insert(at, entry);
  // A score inserted further up makes a full table 501 long, and the last entry drops out.
  if (i32(entries.size()) > kMaxLocalScores) entries.pop_back();
  Rerank(*table);
  Save();
}

void TQoHiscores::ClearLocalScores() {
  TQoHiscoresData& d = *mData;
  auto it = d.mLocalTables.find(d.mGameMode);
  if (it != d.mLocalTables.end()) {
    // The submission may point at this table, so its pointers go before erase deletes the table.
    d.ForgetSubmission(it->second.get(), nullptr);
    d.mLocalTables.erase(it);
  }
  Save();
}

// Removes the player's scores in every game mode and the player's medals; a remembered login
// stays. The name is a copy, so it remains valid even if the caller took it from an entry erased
// here.
void TQoHiscores::DeletePlayer(TStr player) {
  TQoHiscoresData& d = *mData;
  for (auto& [mode, table] : d.mLocalTables) {
    std::vector<THiscoreEntry>& entries = table->mEntries;
    const size_t before = entries.size();
    std::erase_if(entries, [&](const THiscoreEntry& e) { return e.mName == player; });
    if (entries.size() != before) {
      // The table itself lives on, so only the pointer to an entry is dropped. The medal list
      // below is deleted, which calls for ForgetSubmission.
      if (table.get() == d.mSubmitTable) d.mSubmitEntry = nullptr;
      Rerank(*table);
    }
  }
  auto medals = d.mMedals.find(player);
  if (medals != d.mMedals.end()) {
    d.ForgetSubmission(nullptr, medals->second.get());
    d.mMedals.erase(medals);
  }
  Save();
}

i32 TQoHiscores::GetScoreCount(bool local) const {
  if (!local) return mData->mScores.Count();
  const THiscoreTable* table = mData->LocalTable(mData->mGameMode);
  return table ? table->Count() : 0;
}

// Index 0 is the first row, and null targets are skipped. On false no target has been written.
bool TQoHiscores::GetScore(bool local, i32 index, i32* rank, char* name, i32 nameSize, bool* anonymous,
                           i32* score, char* gameData, i32 gameDataSize) const {
  const THiscoreTable* table = local ? mData->LocalTable(mData->mGameMode) : &mData->mScores;
  if (!table || index < 0 || index >= table->Count()) return false;
  const THiscoreEntry& entry = table->mEntries[size_t(index)];
  if (rank) *rank = entry.mRank;
  if (name && nameSize) CopyText(entry.mName, name, nameSize);
  if (anonymous) *anonymous = entry.mAnonymous;
  if (score) *score = entry.mScore;
  if (gameData && gameDataSize) CopyText(entry.mGameData, gameData, gameDataSize);
  return true;
}

void TQoHiscores::AwardMedal(const char* name, i32 per, TStr gameData) {
  TQoHiscoresData& d = *mData;
  // The lookup creates an empty slot for a new player. It must be filled at once, because Save
  // follows every list pointer without a test.
  std::unique_ptr<THiscoreMedalList>& list = d.mMedals[d.mPlayer];
  if (!list) list = std::make_unique<THiscoreMedalList>();
  const TStr medalName = name;
  const TStr perText = PerText(per);
  for (const THiscoreMedal& medal : *list) {
    // A medal for type 0 is refused once it is in the list, whatever the mode. For type 1 the mode
    // must match too, so the same medal can be won in two modes.
    if (medal.mName == medalName && medal.mPer == perText && (per != 1 || medal.mMode == d.mGameMode)) return;
  }
  list->push_back(THiscoreMedal{medalName, perText, d.mGameMode, gameData, false});
  Save();
}

i32 TQoHiscores::GetMedalCount() const {
  const THiscoreMedalList* list = mData->Medals(mData->mPlayer);
  return list ? i32(list->size()) : 0;
}

i32 TQoHiscores::CountUnsubmittedMedals() const {
  const THiscoreMedalList* list = mData->Medals(mData->mPlayer);
  i32 count = 0;
  if (list)
    for (const THiscoreMedal& medal : *list) count += medal.mSubmitted ? 0 : 1;
  return count;
}

bool TQoHiscores::GetMedal(i32 index, TStr* name, i32* per, TStr* mode, TStr* gameData) const {
  const THiscoreMedalList* list = mData->Medals(mData->mPlayer);
  if (!list || index < 0 || index >= i32(list->size())) return false;
  const THiscoreMedal& medal = (*list)[size_t(index)];
  if (name) *name = medal.mName;
  // The reverse of PerText.
  if (per) *per = medal.mPer == "game" ? 0 : 1;
  if (mode) *mode = medal.mMode;
  if (gameData) *gameData = medal.mGameData;
  return true;
}
