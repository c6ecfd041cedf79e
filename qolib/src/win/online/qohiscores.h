// TQoHiscores: the engine's high-score and medal client. It keeps per game mode a local
// table of the scores played on this machine, the medals each local player earned and the
// logins players chose to remember, all in one enciphered file ("user:hiscore.dat"); and
// it fetches categories and score lists from the maker's service and submits scores and
// medals, over HTTP or through a local server library beside the executable.
//
// The game sets the player and the game mode (SetParameter) before the other calls.
// Everything runs on the game's thread; requests are polled (Poll).
#pragma once

#include <vector>

#include "core/base/tstr.h"

struct TQoHiscoresData;
struct THiscoreMedal;

// SetParameter kinds.
enum : i32 {
  kHiscoreLanguage = 0,
  kHiscorePlayer = 1,
  kHiscoreGameMode = 2,
};

// Submit flags.
enum : u32 {
  kSubmitScore = 1,
  kSubmitMedals = 2,
};

// Poll results.
enum : i32 {
  kPollReplied = 0,
  kPollRunning = 1,
  kPollFailed = 2,
};

// The service address used when "hiscoreserver.txt" names none.
extern const char* const kDefaultHiscoreUrl;

class TQoHiscores {
 public:
  explicit TQoHiscores(bool saveEnabled);
  ~TQoHiscores();
  TQoHiscores(const TQoHiscores&) = delete;
  TQoHiscores& operator=(const TQoHiscores&) = delete;

  void SetParameter(i32 kind, TStr value);

  // --- local scores ---
  void AddLocalScore(i32 score, bool replaceOwn, const char* gameData, const char* serverData);
  void AddLocalScore(i32 score, bool replaceOwn, const char* gameData);
  void ClearLocalScores();
  void DeletePlayer(TStr player);
  i32 GetScoreCount(bool local) const;
  // Outputs may be null; a text output also needs a nonzero size.
  bool GetScore(bool local, i32 index, i32* rank, char* name, i32 nameSize, bool* anonymous, i32* score,
                char* gameData, i32 gameDataSize) const;
  // which 0: the player's first unsubmitted local entry; 2: the first local entry;
  // 1: the player's row in the last score list.
  bool GetPlayerScore(i32 which, i32* score, i32* rank, char* gameData, u32 size) const;

  // --- medals ---
  // per 0: once per game; 1: once per game mode.
  void AwardMedal(const char* name, i32 per, TStr gameData);
  i32 GetMedalCount() const;
  i32 CountUnsubmittedMedals() const;
  bool GetMedal(i32 index, TStr* name, i32* per, TStr* mode, TStr* gameData) const;

  // --- logins ---
  void SetUserLogin(TStr name, TStr pass);
  bool GetUserLogin(TStr* name, TStr* pass) const;

  // --- categories of the last categories reply ---
  i32 GetCategoryCount() const;
  bool GetCategoryName(i32 index, char* buffer, i32 size) const;

  // --- texts enciphered for the game's own use (Base64): 0 when written, else the
  // size the buffer needs ---
  i32 EncryptText(const void* data, u32 size, char* buffer, u32 bufferSize);
  i32 DecryptText(const char* text, void* buffer, u32 bufferSize);

  // --- requests; one at a time, a new one abandons the last ---
  void RequestCategoryInformation();
  void RequestScores(i32 categoryIndex);
  bool Submit(TStr userName, TStr password, bool remember, u32 flags);
  bool SubmitScore(TStr userName, TStr password, bool remember);
  bool SubmitMedalsText(const char* medalText, TStr userName, TStr password, bool remember);
  // kPollRunning, kPollReplied, or kPollFailed with the error text in message.
  i32 Poll(char* message, i32 messageSize, bool* scoreReported);

  // --- the local file and the service address ---
  void Save();
  TStr GetServiceUrl() const;
  bool UsesServerLibrary() const;
  // The local server library from a folder (with its trailing separator); an empty
  // folder is the executable's. The constructor calls it.
  void SetupServer(const char* folder);

 private:
  void Load();
  void LoadTexts();
  void LoadServiceAddress();
  void PrepareForm(const char* action, bool submission);
  bool SubmitScoreEntry(const TStr& userName, const TStr& password, bool remember, bool alsoMedals);
  bool SubmitMedals(const char* medalText, const TStr& userName, const TStr& password, bool remember,
                    std::vector<THiscoreMedal>* medalList);
  void RememberLogin(const TStr& userName, const TStr& password, bool remember);
  bool TakeCategoriesReply(const char* reply, i32 length);
  bool TakeScoresReply(const char* reply, i32 length);
  i32 TakeSubmissionReply(const char* reply, i32 length, bool* scoreReported);

  TQoHiscoresData* mData;
};
