// The high-score client: construction, request context, logins, categories and the
// game's enciphered texts.
#include "win/online/qohiscores.h"

#include <cstring>

#include "core/base/log.h"
#include "core/base/settingsstore.h"
#include "core/files/tfile.h"
#include "win/online/hiscoredata.h"
#include "win/online/hiscoretext.h"
#include "win/online/username.h"
#include "win/shell/processfolders.h"
#include "win/shell/settingnames.h"

const char* const kDefaultHiscoreUrl = "https://hiscores.marrowgate.net/go/hiscore";

TQoHiscoresData::TQoHiscoresData(TStr key, bool saveEnabled)
    : mKey(key), mHttp(new TSimpleHttp()), mCipher(new TCipher(key)), mSaveEnabled(saveEnabled) {
  // Set once here, so the limit is in place before the first request.
  mHttp->SetMaxReplySize(kMaxHiscoreReply);
}

// The map keeps ownership. Null means that no table exists for the mode, and none is created.
THiscoreTable* TQoHiscoresData::LocalTable(const TStr& mode) const {
  auto it = mLocalTables.find(mode);
  return it == mLocalTables.end() ? nullptr : it->second.get();
}

THiscoreMedalList* TQoHiscoresData::Medals(const TStr& player) const {
  auto it = mMedals.find(player);
  return it == mMedals.end() ? nullptr : it->second.get();
}

// Points into mUsers, so it must not be kept across a change that erases the player's login.
const THiscoreUser* TQoHiscoresData::Login(const TStr& player) const {
  auto it = mUsers.find(player);
  return it == mUsers.end() ? nullptr : &it->second;
}

// Drops the pointers to a table or medal list that is going away, so that they do not dangle. The
// entry lies inside the table and is dropped with it. A null argument matches nothing, so a caller
// can give just one of the two.
void TQoHiscoresData::ForgetSubmission(const THiscoreTable* table, const THiscoreMedalList* medals) {
  if (table && table == mSubmitTable) {
    mSubmitTable = nullptr;
    mSubmitEntry = nullptr;
  }
  if (medals && medals == mSubmitMedals) mSubmitMedals = nullptr;
}

// The order matters: the game and the key must be in mData before SetupServer hands them to the
// library, and the default address must be set before LoadServiceAddress may replace it. A missing
// key is logged, but construction goes on.
TQoHiscores::TQoHiscores(bool saveEnabled) {
  TStr key = GetSetting(kSettingEncryptionKey, TStr());
  if (key.IsEmpty()) LogPrintf("ERROR: No encryption key set before TQoHiscores construction!");
  mData = new TQoHiscoresData(key, saveEnabled);
  mData->mUrl = kDefaultHiscoreUrl;
  mData->mGame = GetSetting(kSettingQoGameHandle, TStr());
  // The plain game name stands in when no handle is set.
  if (mData->mGame.IsEmpty()) mData->mGame = GetSetting(kSettingGameName, TStr());
  mData->mVersion = GetSetting(kSettingVersion, TStr());
  Load();
  SetupServer("");
  LoadTexts();
  LoadServiceAddress();
}

TQoHiscores::~TQoHiscores() {
  // The request worker frees itself; the server goes before its library.
  delete mData;
}

void TQoHiscores::LoadServiceAddress() {
  // A real path in the current folder, opened as every disk file is: never blocking on a
  // pipe or device at the name.
  TFile* f = FileOpen("::hiscoreserver.txt", kFileReadBinary);
  if (!f) return;
  char line[512];
  // One read only; whatever follows in the file is ignored. The file is closed before the result
  // is looked at, so both outcomes close it.
  const bool read = FileGetS(f, line, sizeof line) != nullptr;
  FileClose(f);
  if (!read) return;
  TStr url = TrimLineBreaks(line);
  // A refused address leaves the default from the constructor in place.
  if (IsAcceptableServiceUrl(url)) {
    mData->mUrl = url;
  } else {
    LogPrintf("HiScores: hiscoreserver.txt names no https address; using the default service");
  }
}

TStr TQoHiscores::GetServiceUrl() const { return mData->mUrl; }

bool TQoHiscores::UsesServerLibrary() const { return mData->mServerLibrary.IsLoaded(); }

// A null folder counts as an empty one, and both lead to the executable's folder.
void TQoHiscores::SetupServer(const char* folder) {
  TStr from = folder ? folder : "";
  if (from.IsEmpty()) from = FolderOfPath(GetExecutablePath());
  // Never through the library search path or the current folder.
  if (from.IsEmpty() || from.CharAt(0) != '/') return;
  THiscoreServerLibrary& library = mData->mServerLibrary;
  if (!library.Load(from)) return;
  // Tests the setting itself and not mGame, which may hold the game name instead of a handle.
  if (GetSetting(kSettingQoGameHandle, TStr()).IsEmpty()) {
    library.LoadServerDefFile();
    return;
  }
  // Settings prefix1, prefix2, ... up to the first that is missing.
  auto numbered = [](const char* prefix) {
    std::vector<TStr> names;
    // With numbers 1, 2 and 4 set, the list holds two names: the gap at 3 ends it.
    for (i32 i = 1;; ++i) {
      TStr name = GetSetting(TStr::Format("%s%d", prefix, i), TStr());
      if (name.IsEmpty()) return names;
      names.push_back(name);
    }
  };
  const std::vector<TStr> modes = numbered(kSettingQoGameModeName), medals = numbered(kSettingQoGameMedalName);
  // Medal names alone are not passed on; at least one mode is needed.
  if (!modes.empty()) library.SetServerInfo(mData->mGame, mData->mKey, modes, medals);
}

void TQoHiscores::SetParameter(i32 kind, TStr value) {
  switch (kind) {
    case kHiscoreLanguage:
      if (!mData->mLanguageFixed) mData->mLanguage = value;
      break;
    case kHiscorePlayer:
      mData->mPlayer = value;
      // The service name belonged to the previous player; kept, it would go out with the new
      // player's RequestScores.
      mData->mUserName = TStr();
      break;
    case kHiscoreGameMode:
      mData->mGameMode = value;
      break;
    default:
      break;
  }
}

void TQoHiscores::SetUserLogin(TStr name, TStr pass) {
  // A refused name returns before the stored login is touched, and nothing is saved.
  if (!IsValidUserName(name)) {
    LogPrintf("ERROR -------- ERROR -------- Invalid User name %s", name.CStr());
    return;
  }
  // Only a complete login is stored. A valid name with an empty password deletes the current
  // player's login instead, and either change is saved at once.
  if (!name.IsEmpty() && !pass.IsEmpty()) {
    mData->mUsers[mData->mPlayer] = THiscoreUser{mData->mPlayer, name, pass};
  } else {
    mData->mUsers.erase(mData->mPlayer);
  }
  Save();
}

// Either output may be null. When the current player has no login, both are left untouched.
bool TQoHiscores::GetUserLogin(TStr* name, TStr* pass) const {
  const THiscoreUser* user = mData->Login(mData->mPlayer);
  if (!user) return false;
  if (name) *name = user->mName;
  if (pass) *pass = user->mPass;
  return true;
}

i32 TQoHiscores::GetCategoryCount() const { return i32(mData->mCategories.size()); }

// True means that the index exists, not that the whole name fitted: CopyText shortens it to the
// buffer.
bool TQoHiscores::GetCategoryName(i32 index, char* buffer, i32 size) const {
  if (!buffer || index < 0 || index >= GetCategoryCount()) return false;
  CopyText(mData->mCategories[size_t(index)].mName, buffer, size);
  return true;
}

// Uses the cipher that also enciphers the submissions, so the result depends on the key set at
// construction.
i32 TQoHiscores::EncryptText(const void* data, u32 size, char* buffer, u32 bufferSize) {
  return mData->mCipher->Encrypt(static_cast<const u8*>(data), size, buffer, bufferSize, true);
}

i32 TQoHiscores::DecryptText(const char* text, void* buffer, u32 bufferSize) {
  if (!text) return 0;
  // The length comes from strlen, so the enciphered text must end with a zero.
  return mData->mCipher->Decrypt(reinterpret_cast<const u8*>(text), u32(strlen(text)), buffer, i32(bufferSize), true);
}
