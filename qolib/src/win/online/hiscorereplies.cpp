// The high-score client's replies and polling.
#include <cstring>

#include "core/base/log.h"
#include "core/files/txmlnode.h"
#include "win/online/hiscoredata.h"
#include "win/online/hiscoretext.h"
#include "win/online/qohiscores.h"

namespace {

constexpr const char* kConnectError = "Unable to connect to server. Please try again later.";

// The "hiscore" element of a reply that passed the check, or null (logged).
TXmlNode* CheckReply(TXmlNode& root, const char* reply, i32 length, TStr* message) {
  *message = TStr();
  // Replies are plain text of a known length, never packed XML.
  root.LoadText(reply, length);
  // The node handed back is part of root, which is why the caller owns root and keeps it while
  // reading.
  TXmlNode* hiscore = root.FindChild("hiscore");
  if (!hiscore) {
    LogPrintf("HiScore XML parsing error!\n");
    return nullptr;
  }
  // A message makes the reply a failure whatever else it contains. Its text is left in mMessage,
  // from where Poll passes it to the player.
  if (TXmlNode* userMessage = hiscore->FindChild("message")) {
    *message = userMessage->GetText();
    LogPrintf("HiScore User Message: %s\n", message->CStr());
    return nullptr;
  }
  // This text goes to the log only; the message stays empty, so Poll falls back on the default
  // error.
  if (TXmlNode* protocolError = hiscore->FindChild("protocolError")) {
    LogPrintf("HiScore Protocol Error: %s\n", protocolError->GetText().CStr());
    return nullptr;
  }
  return hiscore;
}

// Compares within the given length, so the reply needs no terminating zero. With 5 bytes and a
// needle of 3, positions 0 to 2 are tried.
bool Contains(const char* reply, i32 length, const char* needle) {
  const size_t n = strlen(needle);
  if (size_t(length) < n) return false;
  for (i32 i = 0; i + i32(n) <= length; ++i)
    if (memcmp(reply + i, needle, n) == 0) return true;
  return false;
}

}  // namespace

bool TQoHiscores::TakeCategoriesReply(const char* reply, i32 length) {
  TQoHiscoresData& d = *mData;
  // Emptied before the check, so a failed reply leaves no categories behind; Poll uses the empty
  // list to explain a failed score request.
  d.mCategories.clear();
  TXmlNode root;
  TXmlNode* hiscore = CheckReply(root, reply, length, &d.mMessage);
  TXmlNode* tables = hiscore ? hiscore->FindChild("tables") : nullptr;
  if (!tables) return false;
  TStr name;
  TXmlNode* table;
  for (tables->BeginChildren(); tables->NextChild(&name, &table);) {
    if (name == "table") d.mCategories.push_back(THiscoreCategory{table->GetAttribute("table"), table->GetAttribute("name")});
  }
  return true;
}

bool TQoHiscores::TakeScoresReply(const char* reply, i32 length) {
  TQoHiscoresData& d = *mData;
  // The old rows and the own row go first; after a failed reply the list is empty instead of out
  // of date.
  d.mScores.mEntries.clear();
  d.mOwnRow = -1;
  TXmlNode root;
  TXmlNode* hiscore = CheckReply(root, reply, length, &d.mMessage);
  TXmlNode* scores = hiscore ? hiscore->FindChild("scores") : nullptr;
  if (!scores) {
    LogPrintf("HiScores parsed incorrectly\n");
    return false;
  }
  // Only "score" children are rows; anything else between them is skipped.
  TStr name;
  TXmlNode* row;
  for (scores->BeginChildren(); scores->NextChild(&name, &row);) {
    if (name != "score") continue;
    THiscoreEntry entry;
    entry.mName = row->GetAttribute("name");
    entry.mGameData = row->GetAttribute("data");
    entry.mServerData = row->GetAttribute("serverData");
    entry.mVersion = row->GetAttribute("ver");
    entry.mGuid = row->GetAttribute("guid");
    entry.mAnonymous = row->GetAttribute("anonymous") == "true";
    entry.mScore = row->GetAttribute("score").ToInt();
    entry.mRank = row->GetAttribute("rank").ToInt();
    // Count is read before the row is added, so it equals the row's index: 2 for the third row.
    // The first row marked as the account's own wins.
    if (d.mOwnRow < 0 && row->GetAttribute("account") == "true") d.mOwnRow = d.mScores.Count();
    d.mScores.mEntries.push_back(entry);
  }
  return true;
}

// Marks what the server has accepted as submitted and saves it, so that it is not counted as
// unsent again. A refused login is forgotten instead.
i32 TQoHiscores::TakeSubmissionReply(const char* reply, i32 length, bool* scoreReported) {
  TQoHiscoresData& d = *mData;
  TXmlNode root;
  TXmlNode* hiscore = CheckReply(root, reply, length, &d.mMessage);
  if (!hiscore) {
    // CheckReply returned no node, so the error's name is searched for in the raw reply. The login
    // is removed from the file as well, or the next Load would bring it back.
    if (Contains(reply, length, "hiscore.error.invalidUsernameOrPassword")) {
      d.mUsers.erase(d.mPlayer);
      Save();
    }
    return kPollFailed;
  }
  // A reply with a "medals" element answers for medals alone, so no score is reported and none is
  // marked.
  if (hiscore->FindChild("medals")) {
    if (scoreReported) *scoreReported = false;
  } else {
    if (d.mSubmitTable) {
      // All of the player's entries in the submitted table are marked, not just the one that was
      // sent.
      for (THiscoreEntry& entry : d.mSubmitTable->mEntries)
        if (entry.mName == d.mPlayer) entry.mSubmitted = true;
    }
    Save();
    if (scoreReported) *scoreReported = hiscore->FindChild("score") != nullptr;
  }
  if (d.mSubmitMedals) {
    for (THiscoreMedal& medal : *d.mSubmitMedals) medal.mSubmitted = true;
    // Cleared after use, so another poll of the same reply can't mark medals won in the meantime.
    d.mSubmitMedals = nullptr;
    Save();
  }
  return kPollReplied;
}

// Asks how the last request stands and, once a reply is there, hands it to the method for the kind
// of request in mPending. mPending is not reset, so a further call takes the same reply again. The
// message buffer is written on failure only.
i32 TQoHiscores::Poll(char* message, i32 messageSize, bool* scoreReported) {
  TQoHiscoresData& d = *mData;
  const TStr defaultError = d.mDefaultError.IsEmpty() ? TStr(kConnectError) : d.mDefaultError;
  const bool library = d.mServerLibrary.IsLoaded();
  // No request yet: nothing to report, whatever a library says.
  const i32 status = d.mPending == kPendingNone ? 2 : library ? d.mServerLibrary.GetStatus() : d.mHttp->GetStatus();
  // 0 means still running and 1 finished; anything else is a failure, including the 2 that stands
  // for no request.
  if (status == 0) return kPollRunning;
  if (status != 1) {
    CopyText(defaultError, message, messageSize);
    return kPollFailed;
  }
  const char* reply;
  i32 length;
  if (library) {
    reply = d.mServerLibrary.GetContents();
    // Counting stops one byte past the limit: a reply of 4194304 bytes passes, while any longer
    // one yields 4194305 and is refused without being read to its end.
    const size_t n = reply ? strnlen(reply, kMaxHiscoreReply + 1) : 0;
    if (n > kMaxHiscoreReply) {
      LogPrintf("HiScores: reply larger than %u bytes refused", kMaxHiscoreReply);
      // From here a refused reply is treated like one that has no contents.
      reply = nullptr;
    }
    length = i32(n);
  } else {
    reply = reinterpret_cast<const char*>(d.mHttp->GetContents());
    length = i32(d.mHttp->GetBytesRead());
  }
  if (!reply) {
    CopyText(defaultError, message, messageSize);
    return kPollFailed;
  }
  // Copied before parsing, so mReply also holds a reply that is then rejected.
  d.mReply = TStr(reply, length);
  i32 result = kPollReplied;
  switch (d.mPending) {
    case kPendingCategories:
      if (!TakeCategoriesReply(reply, length)) result = kPollFailed;
      break;
    case kPendingScores:
      if (!TakeScoresReply(reply, length)) {
        // These texts replace whatever CheckReply left in mMessage. The server's complaint about
        // the type is tested first, as it is the more exact reason.
        if (Contains(reply, length, "Missing required parameter: type"))
          d.mMessage = "Score request failed because game mode is not valid";
        else if (d.mCategories.empty())
          d.mMessage = "Score request failed because no category information has been received yet";
        result = kPollFailed;
      }
      break;
    case kPendingSubmit:
      result = TakeSubmissionReply(reply, length, scoreReported);
      break;
    default:
      break;
  }
  if (result == kPollFailed) CopyText(d.mMessage.IsEmpty() ? defaultError : d.mMessage, message, messageSize);
  return result;
}

// Looks up the player's score in one of three ways: 0 gives the best local score not yet
// submitted, 2 the best local score, 1 the player's row in the server's list. Local entries are
// sorted best first, so the first match is the best. On false the targets are left alone.
bool TQoHiscores::GetPlayerScore(i32 which, i32* score, i32* rank, char* gameData, u32 size) const {
  const TQoHiscoresData& d = *mData;
  const THiscoreEntry* found = nullptr;
  const THiscoreTable* local = d.LocalTable(d.mGameMode);
  if (which == 0 || which == 2) {
    if (local) {
      for (const THiscoreEntry& entry : local->mEntries) {
        if (entry.mName == d.mPlayer && (which == 2 || !entry.mSubmitted)) {
          found = &entry;
          break;
        }
      }
    }
  } else if (which == 1) {
    // A row that the server marked as the account's own needs no search.
    if (d.mOwnRow >= 0 && d.mOwnRow < d.mScores.Count()) {
      found = &d.mScores.mEntries[size_t(d.mOwnRow)];
    } else if (local && !local->mEntries.empty()) {
      const THiscoreUser* login = d.Login(d.mPlayer);
      // The server lists players by login name, so that comes first, then mUserName, and the local
      // player name only when both are missing.
      const TStr name = login ? login->mName : !d.mUserName.IsEmpty() ? d.mUserName : d.mPlayer;
      for (const THiscoreEntry& row : d.mScores.mEntries) {
        if (row.mName != name) continue;
        for (const THiscoreEntry& entry : local->mEntries) {
          // Local scores only fall from here on, so the search can stop: for a row of 90, the
          // entries 100 and 95 are compared and 80 ends it.
          if (entry.mScore < row.mScore) break;
          // The name alone could belong to somebody else; the shared GUID ties the server's row to
          // a score made here.
          if (entry.mGuid == row.mGuid) {
            found = &row;
            break;
          }
        }
        if (found) break;
      }
    }
  }
  if (!found) return false;
  if (score) *score = found->mScore;
  if (rank) *rank = found->mRank;
  // CopyText takes a signed size, and a value such as 0x80000000 would turn negative without the
  // limit.
  if (gameData && size) CopyText(found->mGameData, gameData, i32(size > 0x7FFFFFFFu ? 0x7FFFFFFFu : size));
  return true;
}
