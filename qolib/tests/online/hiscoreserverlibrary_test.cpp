/*
 * Tests the client when a server library lies beside the executable and takes over from the web
 * service. The fixture points the executable's name at the library's folder, loads the same
 * library itself and drives it through its TestServer functions. A test sets a status and reply,
 * calls the client, then compares the logged calls and what Poll made of the answer. Log and
 * status are globals of the one loaded module, so each test resets them before the step it wants
 * to look at.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "hiscorefixture.h"
#include "platform/win32/libloaderapi.h"
#include "platform/win32/processapi_test_config.h"

namespace {

const std::string kServerDir = QO_TEST_HISCORE_SERVER_DIR;

// The client finds the library beside the (stand-in) executable; the test reaches the
// library's own log through a second handle to the same loaded module.
class THiscoreLibraryTest : public THiscoreTest {
 protected:
  void SetUp() override {
    THiscoreTest::SetUp();
    // Must come before a client is built, since the constructor looks for the library in this
    // folder.
    QoProcessSetModuleFileName((kServerDir + "/game").c_str());
    mModule = LoadLibraryA((kServerDir + "/zavevaduz_evuv.so").c_str());
    ASSERT_NE(mModule, nullptr);
    mLog = reinterpret_cast<const char* (*)()>(GetProcAddress(mModule, "TestServer_Log"));
    mReset = reinterpret_cast<void (*)(int, const char*)>(GetProcAddress(mModule, "TestServer_Reset"));
    mLive = reinterpret_cast<int (*)()>(GetProcAddress(mModule, "TestServer_LiveServers"));
    ASSERT_TRUE(mLog && mReset && mLive);
    // Begins with an empty log and a finished status, so the first entry of a test is its own.
    mReset(1, nullptr);
  }
  void TearDown() override {
    QoProcessSetModuleFileName(nullptr);
    // SetUp may have stopped early at a failed assertion, leaving these pointers null, and
    // TearDown runs all the same.
    if (mReset) mReset(1, nullptr);  // the reply text goes before the library does
    if (mModule) FreeLibrary(mModule);
    THiscoreTest::TearDown();
  }

  std::string Log() { return mLog(); }

  HMODULE mModule = nullptr;
  const char* (*mLog)() = nullptr;
  void (*mReset)(int, const char*) = nullptr;
  int (*mLive)() = nullptr;
};

TEST_F(THiscoreLibraryTest, LibraryBesideTheExecutableIsSetUpAndReleased) {
  {
    auto client = Make();
    EXPECT_TRUE(client->UsesServerLibrary());
    EXPECT_EQ(mLive(), 1);
    // Without a game handle setting the server is told to load its definition file.
    EXPECT_EQ(Log(), "create;deffile;");
  }
  EXPECT_EQ(mLive(), 0);
  EXPECT_EQ(Log(), "create;deffile;free;");

  mReset(1, nullptr);
  gSettings["qogamehandle"] = "sky-handle";
  gSettings["qogamemodename1"] = "easy";
  gSettings["qogamemodename2"] = "hard";
  // There is no third mode name, and the numbered names are read up to the first gap, so this one
  // must not appear in the log.
  gSettings["qogamemodename4"] = "unreached";
  gSettings["qogamemedalname1"] = "Gold";
  Make();
  EXPECT_EQ(Log(), "create;info sky-handle k3yText mode=easy mode=hard medal=Gold;free;");

  // Without mode names the optional call is not made.
  mReset(1, nullptr);
  // The second mode name is still set, but with the first gone the list ends at once and counts as
  // empty.
  gSettings.erase("qogamemodename1");
  Make();
  EXPECT_EQ(Log(), "create;free;");
}

TEST_F(THiscoreLibraryTest, ClientWithoutTheLibraryUsesTheService) {
  QoProcessSetModuleFileName((Path("elsewhere") + "/game").c_str());
  auto client = Make();
  EXPECT_FALSE(client->UsesServerLibrary());
  // The argument is a folder with its trailing slash. A client that began with the web service can
  // still be switched to a library.
  client->SetupServer((kServerDir + "/").c_str());
  EXPECT_TRUE(client->UsesServerLibrary());
}

TEST_F(THiscoreLibraryTest, ALinkBesideTheExecutableIsNotLoaded) {
  // A link could name a library anywhere: like handler libraries, only the file itself counts.
  mkdir(Path("linked").c_str(), 0755);
  // The target is the real library, which loads when found directly, so being a link is the only
  // reason left to refuse it.
  ASSERT_EQ(symlink((kServerDir + "/zavevaduz_evuv.so").c_str(), Path("linked/zavevaduz_evuv.so").c_str()), 0);
  QoProcessSetModuleFileName(Path("linked/game").c_str());
  auto client = Make();
  EXPECT_FALSE(client->UsesServerLibrary());
  client->SetupServer((Path("linked") + "/").c_str());
  EXPECT_FALSE(client->UsesServerLibrary());
  EXPECT_EQ(Log(), "") << "the library was never asked for a server";
}

TEST_F(THiscoreLibraryTest, RequestsGoToTheLibraryAndItsRepliesArePolled) {
  gSettings["qogamehandle"] = "sky";
  auto client = Make();
  // The reset also clears the calls made during construction, so the logs below hold requests
  // alone.
  mReset(1, "<hiscore><tables><table table=\"t1\" name=\"Daily\"/><table table=\"t2\" name=\"All\"/></tables></hiscore>");
  char message[96];
  // A finished status before any request acts on nothing.
  EXPECT_EQ(client->Poll(message, sizeof message, nullptr), kPollFailed);

  client->RequestCategoryInformation();
  EXPECT_EQ(client->Poll(message, sizeof message, nullptr), kPollReplied);
  EXPECT_EQ(Log(), "tables sky;");
  ASSERT_EQ(client->GetCategoryCount(), 2);
  char name[16];
  ASSERT_TRUE(client->GetCategoryName(1, name, sizeof name));
  EXPECT_STREQ(name, "All");

  // Status 0 means the server is still working, so Poll reports running and takes in no reply.
  mReset(0, nullptr);
  client->RequestScores(1);
  client->SetParameter(kHiscoreGameMode, "hard");
  // There is no category with index 7, so the request goes out with none. Index 1 above was sent
  // as its table name t2.
  client->RequestScores(7);
  EXPECT_EQ(client->Poll(message, sizeof message, nullptr), kPollRunning);
  EXPECT_EQ(Log(), "get sky easy t2 (null);get sky hard (null) (null);");

  mReset(1, nullptr);
  client->AddLocalScore(321, false, "gd", "<srv/>");
  client->AwardMedal("Gold", 1, "");
  ASSERT_TRUE(client->Submit("online", "pw", false, kSubmitScore | kSubmitMedals));
  const std::string log = Log();
  // The GUID after the password is new on each run, so the entry is compared in two parts around
  // it.
  EXPECT_EQ(log.rfind("submit sky hard online pw ", 0), 0u) << log;
  // The medals are joined to the extra text of the score and travel in the same argument. The
  // value 1 for the medal's rule is written as per="type".
  EXPECT_NE(log.find(" 1.2 gd 321 k3yText <srv/><medal name=\"Gold\" per=\"type\"/>;"), std::string::npos) << log;

  mReset(1, "<hiscore><score/></hiscore>");
  bool reported = false;
  EXPECT_EQ(client->Poll(message, sizeof message, &reported), kPollReplied);
  EXPECT_TRUE(reported);
  i32 score = 0;
  // Kind 0 looks for unsubmitted scores, and the reply has just marked this one as submitted.
  EXPECT_FALSE(client->GetPlayerScore(0, &score, nullptr, nullptr, 0));  // submitted now
  EXPECT_EQ(client->CountUnsubmittedMedals(), 0);

  mReset(2, nullptr);
  EXPECT_EQ(client->Poll(message, sizeof message, nullptr), kPollFailed);
  EXPECT_STREQ(message, "Unable to connect to server. Please try again later.");

  mReset(1, nullptr);
  // The caller's medal text is passed on as it is, with no stored medal involved.
  ASSERT_TRUE(client->SubmitMedalsText("<medal name=\"X\" per=\"game\"/>", "online", "pw", true));
  EXPECT_EQ(Log(), "medals sky hard online pw <medal name=\"X\" per=\"game\"/> k3yText;");
}

}  // namespace

namespace {

TEST_F(THiscoreLibraryTest, ReplyForDeletedScoresOrMedalsTouchesNothing) {
  auto client = Make();
  client->AddLocalScore(50, false, nullptr);
  client->AwardMedal("Gold", 0, "");
  ASSERT_TRUE(client->Submit("online", "pw", true, kSubmitScore | kSubmitMedals));
  // Removes the submitted score and medal while the reply is still to come, so the client must not
  // rely on finding them again.
  client->ClearLocalScores();
  client->DeletePlayer("ann");
  mReset(1, "<hiscore><score/></hiscore>");
  char message[64];
  bool reported = false;
  EXPECT_EQ(client->Poll(message, sizeof message, &reported), kPollReplied);
  EXPECT_TRUE(reported);
  client->AddLocalScore(60, false, nullptr);
  // The new score must not be marked by the reply to the old one, and is still unsubmitted.
  EXPECT_TRUE(client->GetPlayerScore(0, nullptr, nullptr, nullptr, 0));
}

TEST_F(THiscoreLibraryTest, RepliesAreReadAsPlainTextOfALimitedSize) {
  auto client = Make();
  char message[64];
  // Packed-XML sizes in a reply are never believed: it is just text without "hiscore".
  mReset(1, "ZXML\xFF\xFF\xFF\x7F\xFF\xFF\xFF\x7Fgarbage");
  client->RequestCategoryInformation();
  EXPECT_EQ(client->Poll(message, sizeof message, nullptr), kPollFailed);
  EXPECT_NE(LogText().find("HiScore XML parsing error!"), std::string::npos);

  // Five MiB of blanks between valid tags: the markup itself is in order, so only the size can
  // make the client refuse it.
  std::string huge = "<hiscore><tables>" + std::string(5u << 20, ' ') + "</tables></hiscore>";
  mReset(1, huge.c_str());
  client->RequestCategoryInformation();
  EXPECT_EQ(client->Poll(message, sizeof message, nullptr), kPollFailed);
  EXPECT_EQ(client->GetCategoryCount(), 0);
}

}  // namespace
