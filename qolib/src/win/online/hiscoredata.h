// The high-score client's private record and the records of its tables, medals and
// logins (TQoHiscores keeps one TQoHiscoresData behind its mData).
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "core/base/tcipher.h"
#include "core/base/tstr.h"
#include "win/online/hiscoreserverlibrary.h"
#include "win/online/simplehttp.h"

struct THiscoreCategory {
  TStr mId;    // the category's key for requests
  TStr mName;  // its display name
};

struct THiscoreEntry {
  i32 mRank = 0;
  i32 mScore = 0;
  TStr mName;
  TStr mGameData;
  TStr mServerData;
  TStr mVersion;
  bool mAnonymous = true;
  bool mSubmitted = false;
  TStr mGuid;
};

struct THiscoreTable {
  TStr mName;  // the game mode of a local table
  std::vector<THiscoreEntry> mEntries;  // best first
  i32 Count() const { return i32(mEntries.size()); }
};

struct THiscoreUser {
  TStr mPlayer;
  TStr mName;
  TStr mPass;
};

struct THiscoreMedal {
  TStr mName;
  TStr mPer;  // "game": once per game; "type": once per game mode
  TStr mMode;
  TStr mGameData;
  bool mSubmitted = false;
};
typedef std::vector<THiscoreMedal> THiscoreMedalList;

// What the last request started asks of its reply.
enum THiscorePending : i32 {
  kPendingNone = -1,  // no request yet
  kPendingSubmit = 0,
  kPendingScores = 1,
  kPendingCategories = 2,
};

// The most local scores one game mode keeps.
constexpr i32 kMaxLocalScores = 500;
// Replies longer than this are refused before they are parsed.
constexpr u32 kMaxHiscoreReply = 4u << 20;

struct TQoHiscoresData {
  TQoHiscoresData(TStr key, bool saveEnabled);

  TStr mGame;
  TStr mKey;
  TStr mLanguage = "en";
  TStr mVersion;
  TStr mPlayer;
  TStr mGameMode;
  i32 mPending = kPendingNone;
  std::unique_ptr<TSimpleHttp> mHttp;
  std::vector<THiscoreCategory> mCategories;
  TStr mUrl;
  TStr mMessage;
  TStr mReply;
  TStr mUserName;
  THiscoreTable mScores;
  i32 mOwnRow = -1;
  std::map<TStr, std::unique_ptr<THiscoreTable>> mLocalTables;
  std::map<TStr, std::unique_ptr<THiscoreMedalList>> mMedals;
  std::map<TStr, THiscoreUser> mUsers;
  // What the outstanding submission sent; null when none (cleared with their tables).
  THiscoreTable* mSubmitTable = nullptr;
  THiscoreMedalList* mSubmitMedals = nullptr;
  const THiscoreEntry* mSubmitEntry = nullptr;
  bool mLanguageFixed = false;
  TStr mDefaultError;
  std::unique_ptr<TCipher> mCipher;
  bool mSaveEnabled;
  THiscoreServerLibrary mServerLibrary;

  THiscoreTable* LocalTable(const TStr& mode) const;
  THiscoreMedalList* Medals(const TStr& player) const;
  const THiscoreUser* Login(const TStr& player) const;
  // Forgets the table or medal list a submission points at, before it is deleted.
  void ForgetSubmission(const THiscoreTable* table, const THiscoreMedalList* medals);
};
