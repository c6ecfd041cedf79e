/* A local high-score server library for the tests: it records every call in a text log
   and answers with the status and reply the test set. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Calls are appended until TestServer_Reset empties the log, so a test can compare a whole
   sequence as one string. */
static char gLog[65536];
static int gStatus = 1;
/* Owned here as a heap copy, and null when the test set no reply. */
static char* gReply;
static int gServers;
/* Its address is the handle for every server: not null, but the same each time, so the log can't
   tell servers apart. */
static int gToken;

/* Each format needs exactly four %s, so callers fill unused places with empty strings. A null
   argument is logged as "(null)", which keeps it apart from an empty one. A full log is cut at its
   end, not overrun. */
static void Note(const char* format, const char* a, const char* b, const char* c, const char* d) {
  size_t used = strlen(gLog);
  snprintf(gLog + used, sizeof gLog - used, format, a ? a : "(null)", b ? b : "(null)", c ? c : "(null)",
           d ? d : "(null)");
}

void* HiscoreServer_CreateLocalServer(void) {
  ++gServers;
  Note("create%s%s%s%s;", "", "", "", "");
  return &gToken;
}
void HiscoreServer_LoadServerDefFile(void* server) {
  (void)server;
  Note("deffile%s%s%s%s;", "", "", "", "");
}
void HiscoreServer_SetServerInfo(void* server, const char* game, const char* key, const char** modes, int modeCount,
                                 const char** medals, int medalCount) {
  (void)server;
  Note("info %s %s%s%s", game, key, "", "");
  for (int i = 0; i < modeCount; ++i) Note(" mode=%s%s%s%s", modes[i], "", "", "");
  for (int i = 0; i < medalCount; ++i) Note(" medal=%s%s%s%s", medals[i], "", "", "");
  Note(";%s%s%s%s", "", "", "", "");
}
void HiscoreServer_RequestCategoryInformation(void* server, const char* game) {
  (void)server;
  Note("tables %s%s%s%s;", game, "", "", "");
}
void HiscoreServer_RequestScores(void* server, const char* game, const char* mode, const char* category,
                                 const char* user) {
  (void)server;
  Note("get %s %s %s %s;", game, mode, category, user);
}
/* Note takes four texts at a time, so the call is logged in three pieces that form one entry
   ending in a semicolon. */
void HiscoreServer_SubmitScore(void* server, const char* game, const char* mode, const char* user,
                               const char* password, const char* guid, const char* version, const char* gameData,
                               int score, const char* key, const char* extra) {
  /* The longest int, -2147483648, needs 12 bytes with its zero. */
  char number[16];
  (void)server;
  snprintf(number, sizeof number, "%d", score);
  Note("submit %s %s %s %s", game, mode, user, password);
  Note(" %s %s %s %s", guid, version, gameData, number);
  Note(" %s %s%s%s;", key, extra, "", "");
}
void HiscoreServer_SubmitMedals(void* server, const char* game, const char* mode, const char* user,
                                const char* password, const char* medalText, const char* key) {
  (void)server;
  Note("medals %s %s %s %s", game, mode, user, password);
  Note(" %s %s%s%s;", medalText, key, "", "");
}
int HiscoreServer_GetStatus(void* server) {
  (void)server;
  return gStatus;
}
/* The text stays valid until the next TestServer_Reset, which frees it. */
const char* HiscoreServer_GetContents(void* server) {
  (void)server;
  return gReply ? gReply : "";
}
void HiscoreServer_FreeLocalServer(void* server) {
  (void)server;
  --gServers;
  Note("free%s%s%s%s;", "", "", "", "");
}

/* The test's side. */
const char* TestServer_Log(void) { return gLog; }
/* Starts a new log and sets the answer for the calls that follow. The count of live servers is
   kept, because a client may still hold one. The reply is copied, so the caller may free its own. */
void TestServer_Reset(int status, const char* reply) {
  gLog[0] = 0;
  gStatus = status;
  free(gReply);
  gReply = reply ? strdup(reply) : NULL;
}
int TestServer_LiveServers(void) { return gServers; }
