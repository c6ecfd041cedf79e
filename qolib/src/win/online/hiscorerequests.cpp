// The high-score client's requests: categories, scores, score and medal submissions.
#include "core/base/log.h"
#include "core/files/txmlnode.h"
#include "win/online/hiscoredata.h"
#include "win/online/qohiscores.h"
#include "win/online/username.h"

namespace {

// Stops a bad name before a request is built. Submit, SubmitScore, SubmitMedalsText and
// SubmitMedals return false on its failure, with the pending request left as it was.
bool CheckUserName(const TStr& userName) {
  if (IsValidUserName(userName)) return true;
  LogPrintf("ERROR -------- ERROR -------- Invalid User name %s", userName.CStr());
  return false;
}

// One "<medal .../>" per medal. The per-mode form names the mode of per-mode medals.
TStr MedalText(const THiscoreMedalList& list, bool perMode) {
  // An empty list gives an empty text, which SubmitScoreEntry takes as "no medals to send".
  TStr text;
  for (const THiscoreMedal& medal : list) {
    text += "<medal name=\"" + TXmlNode::EscapeXml(medal.mName.CStr()) + "\" per=\"" +
            TXmlNode::EscapeXml(medal.mPer.CStr()) + "\"";
    // With perMode, a medal "Ace" earned per "type" in mode "Easy" becomes <medal name="Ace"
    // per="type" type="Easy"/>. Without it, or for another per value, the type attribute is left
    // out.
    if (perMode && medal.mPer == "type") text += " type=\"" + TXmlNode::EscapeXml(medal.mMode.CStr()) + "\"";
    text += "/>";
  }
  return text;
}

// The element's text with content put in front of its closing tag.
TStr WithContent(TXmlNode& element, const char* closing, const TStr& content) {
  TStr text = element.ToString();
  // Searching from the end finds the element's own closing tag even if the same text occurs
  // earlier. <score a="1"></score> with content <medal/> becomes <score a="1"><medal/></score>.
  // When the tag is not found, the text comes back unchanged.
  const i32 at = text.Find(closing, kStrReverse);
  if (at >= 0) text = text.Substr(0, at) + content + closing;
  return text;
}

}  // namespace

// Sets the address and the parameters that all four requests share; the caller adds its own
// afterwards. A "get" form runs lang, ver, action, game, while a "submit" form runs lang, ver,
// game, action.
void TQoHiscores::PrepareForm(const char* action, bool submission) {
  TQoHiscoresData& d = *mData;
  d.mHttp->SetUrl(d.mUrl.CStr(), true, nullptr);
  d.mHttp->AddParameter("lang", d.mLanguage.CStr());
  d.mHttp->AddParameter("ver", "1.0");
  // Submissions name the game before the action, the other requests after it.
  if (submission) d.mHttp->AddParameter("game", d.mGame.CStr());
  d.mHttp->AddParameter("action", action);
  if (!submission) d.mHttp->AddParameter("game", d.mGame.CStr());
}

void TQoHiscores::RequestCategoryInformation() {
  TQoHiscoresData& d = *mData;
  PrepareForm("tables", false);
  // A loaded server library takes the request instead of HTTP. The form is prepared either way,
  // but Start is called only without the library.
  if (d.mServerLibrary.IsLoaded()) {
    d.mServerLibrary.RequestCategoryInformation(d.mGame);
  } else {
    d.mHttp->Start(kHttpNoCacheWrite);
  }
  // Records which kind of reply is awaited, replacing the kind left by an earlier request.
  d.mPending = kPendingCategories;
}

void TQoHiscores::RequestScores(i32 categoryIndex) {
  TQoHiscoresData& d = *mData;
  PrepareForm("get", false);
  d.mHttp->AddParameter("type", d.mGameMode.CStr());
  TStr category;
  // The index is checked while still signed, because a negative one would become huge as size_t.
  // With three categories, 0 to 2 name a table; -1 or 3 sends no table over HTTP and a null
  // category to the library.
  if (categoryIndex >= 0 && categoryIndex < GetCategoryCount()) {
    category = d.mCategories[size_t(categoryIndex)].mId;
    d.mHttp->AddParameter("table", category.CStr());
  }
  d.mHttp->AddParameter("numScores", kMaxLocalScores);
  // mUserName is the name of the last submission made with a password, so a score list asked for
  // after it also names that user. It is empty after an anonymous submission or a change of
  // player.
  if (!d.mUserName.IsEmpty()) d.mHttp->AddParameter("username", d.mUserName.CStr());
  if (d.mServerLibrary.IsLoaded()) {
    d.mServerLibrary.RequestScores(d.mGame, d.mGameMode, category, d.mUserName);
  } else {
    d.mHttp->Start(kHttpNoCacheWrite);
  }
  d.mPending = kPendingScores;
}

// The score flag decides first: flags 3 sends the score with the medals, flags 2 the medals alone,
// and flags 0 nothing. Medals alone need a non-empty list for the current player.
bool TQoHiscores::Submit(TStr userName, TStr password, bool remember, u32 flags) {
  if (!CheckUserName(userName)) return false;
  if (flags & kSubmitScore) return SubmitScoreEntry(userName, password, remember, (flags & kSubmitMedals) != 0);
  if (flags & kSubmitMedals) {
    THiscoreMedalList* list = mData->Medals(mData->mPlayer);
    if (!list || list->empty()) return false;
    return SubmitMedals(MedalText(*list, true).CStr(), userName, password, remember, list);
  }
  return false;
}

bool TQoHiscores::SubmitScore(TStr userName, TStr password, bool remember) {
  if (!CheckUserName(userName)) return false;
  return SubmitScoreEntry(userName, password, remember, false);
}

// The caller's own text belongs to no stored list, so a null list is passed and mSubmitMedals ends
// up null.
bool TQoHiscores::SubmitMedalsText(const char* medalText, TStr userName, TStr password, bool remember) {
  if (!CheckUserName(userName)) return false;
  return SubmitMedals(medalText, userName, password, remember, nullptr);
}

// Keeps one login per local player: remembering replaces the earlier one, and not remembering
// deletes it. This changes only the map in memory; SetUserLogin also calls Save.
void TQoHiscores::RememberLogin(const TStr& userName, const TStr& password, bool remember) {
  TQoHiscoresData& d = *mData;
  if (remember) {
    d.mUsers[d.mPlayer] = THiscoreUser{d.mPlayer, userName, password};
  } else {
    d.mUsers.erase(d.mPlayer);
  }
}

bool TQoHiscores::SubmitScoreEntry(const TStr& userName, const TStr& password, bool remember, bool alsoMedals) {
  TQoHiscoresData& d = *mData;
  // The submission pointers are reset before the search, so none from an earlier submission
  // survives a return without a score.
  d.mSubmitMedals = nullptr;
  d.mSubmitTable = d.LocalTable(d.mGameMode);
  d.mSubmitEntry = nullptr;
  if (d.mSubmitTable) {
    // Takes the player's first entry in table order for the current game mode.
    for (const THiscoreEntry& entry : d.mSubmitTable->mEntries) {
      if (entry.mName == d.mPlayer) {
        d.mSubmitEntry = &entry;
        break;
      }
    }
  }
  THiscoreMedalList* medals = d.Medals(d.mPlayer);
  // With no score to send, a request for both still sends the medals by themselves. Otherwise
  // false is returned and no request is started.
  if (!d.mSubmitEntry) {
    if (alsoMedals && medals && !medals->empty())
      return SubmitMedals(MedalText(*medals, true).CStr(), userName, password, remember, medals);
    return false;
  }
  const THiscoreEntry entry = *d.mSubmitEntry;
  PrepareForm("submit", true);
  TXmlNode score("score");
  score.SetAttribute("guid", entry.mGuid.CStr());
  if (!userName.IsEmpty()) score.SetAttribute("name", userName.CStr());
  if (!password.IsEmpty()) score.SetAttribute("password", password.CStr());
  score.SetAttribute("type", d.mGameMode.CStr());
  if (!d.mGame.IsEmpty()) score.SetAttribute("game", d.mGame.CStr());
  score.SetAttribute("score", entry.mScore);
  if (!entry.mGameData.IsEmpty()) score.SetAttribute("data", entry.mGameData.CStr());
  if (!entry.mVersion.IsEmpty()) score.SetAttribute("ver", entry.mVersion.CStr());
  // Without a password the score goes in anonymously, and never with medals.
  const bool anonymous = password.IsEmpty();
  d.mUserName = anonymous ? TStr() : userName;
  // The entry's server data goes between the tags as it stands, without escaping, so it has to be
  // XML already. Medals follow it.
  TStr content = entry.mServerData;
  TStr medalText;
  if (alsoMedals && !anonymous && medals) {
    medalText = MedalText(*medals, false);
    if (!medalText.IsEmpty()) {
      content += medalText;
      // Set only when medals really went into the document, so mSubmitMedals stays null for a
      // score sent alone.
      d.mSubmitMedals = medals;
    }
  }
  TStr document = "<?xml version=\"1.0\"?>\n";
  document += content.IsEmpty() ? score.ToString() : WithContent(score, "</score>", content);
  d.mHttp->AddParameter("score", d.mCipher->EncryptString(document).CStr());
  if (d.mServerLibrary.IsLoaded()) {
    // The library gets the values as separate plain arguments, with the key, where HTTP gets the
    // enciphered document. medalText is empty here when no medals are sent.
    d.mServerLibrary.SubmitScore(d.mGame, d.mGameMode, userName, password, entry.mGuid, entry.mVersion,
                                 entry.mGameData, entry.mScore, d.mKey, entry.mServerData + medalText);
  } else {
    d.mHttp->Start(kHttpNoCacheWrite);
  }
  d.mPending = kPendingSubmit;
  RememberLogin(userName, password, remember);
  return true;
}

bool TQoHiscores::SubmitMedals(const char* medalText, const TStr& userName, const TStr& password, bool remember,
                               THiscoreMedalList* medalList) {
  TQoHiscoresData& d = *mData;
  // The null check comes before the form is touched and before medalText is turned into a TStr.
  if (!CheckUserName(userName) || !medalText) return false;
  PrepareForm("medals", true);
  TXmlNode medals("medals");
  medals.SetAttribute("name", userName.CStr());
  medals.SetAttribute("password", password.CStr());
  if (!d.mGame.IsEmpty()) medals.SetAttribute("game", d.mGame.CStr());
  TStr document = "<?xml version=\"1.0\"?>\n";
  document += WithContent(medals, "</medals>", medalText);
  d.mHttp->AddParameter("medals", d.mCipher->EncryptString(document).CStr());
  if (d.mServerLibrary.IsLoaded()) {
    d.mServerLibrary.SubmitMedals(d.mGame, d.mGameMode, userName, password, medalText, d.mKey);
  } else {
    d.mHttp->Start(kHttpNoCacheWrite);
  }
  // A medal reply marks only these medals, never a score.
  d.mSubmitTable = nullptr;
  d.mSubmitEntry = nullptr;
  d.mSubmitMedals = medalList;
  // Medals and scores share this pending kind; which of the mSubmit pointers are set tells them
  // apart.
  d.mPending = kPendingSubmit;
  RememberLogin(userName, password, remember);
  return true;
}
