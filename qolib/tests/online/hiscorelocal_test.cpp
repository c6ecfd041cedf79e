/*
 * Checks the part of the high-score client that works without a server: the ranked table, medals,
 * remembered logins, text enciphering and the enciphered file they are saved in. Most tests build
 * a client with Make, change it through its public calls and read it back with Rows or the
 * getters. Where the file matters, a second client built on the same folder shows what was really
 * saved. The client acts for the player and mode last set by SetParameter, so the order of those
 * calls decides where a score, medal or login goes. Tests of the log note its length or search it
 * whole, since it grows during a test.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/base/tcipher.h"
#include "hiscorefixture.h"
#include "win/online/hiscorefile.h"
#include "win/online/username.h"

namespace {

TEST_F(THiscoreTest, ScoresAreOrderedBestFirstWithSharedRanksForTies) {
  struct Case {
    std::vector<i32> scores;
    std::vector<i32> order;
    std::vector<i32> ranks;
  } cases[] = {
      {{70}, {70}, {1}},
      {{50, 80, 80}, {80, 80, 50}, {1, 1, 3}},
      {{80, 100, 90, 90}, {100, 90, 90, 80}, {1, 2, 2, 4}},
      {{-1, -5, -1}, {-1, -1, -5}, {1, 1, 3}},
  };
  for (const Case& c : cases) {
    // A new unsaved client for each case starts with an empty table, so no case sees the scores of
    // the one before.
    auto client = Make(false);
    for (i32 s : c.scores) client->AddLocalScore(s, false, "gd");
    auto rows = Rows(*client);
    ASSERT_EQ(rows.size(), c.order.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].score, c.order[i]) << "case starting " << c.scores[0] << " row " << i;
      EXPECT_EQ(rows[i].rank, c.ranks[i]) << "case starting " << c.scores[0] << " row " << i;
    }
  }
}

TEST_F(THiscoreTest, EqualScoreGoesBehindTheEarlierOne) {
  auto client = Make(false);
  client->AddLocalScore(80, false, "first");
  // Only the player name tells the two equal scores apart in Rows, so it changes between the
  // calls.
  client->SetParameter(kHiscorePlayer, "bob");
  client->AddLocalScore(80, false, "second");
  EXPECT_EQ(Rows(*client), (std::vector<Row>{{1, "ann", 80}, {1, "bob", 80}}));
}

TEST_F(THiscoreTest, ReplaceOwnKeepsTheBetterScoreAndItsGuid) {
  auto client = Make();
  client->AddLocalScore(60, true, "a");
  client->SetParameter(kHiscorePlayer, "bob");
  client->AddLocalScore(70, true, "b");
  const std::string before = ReadBytes(LocalFile());
  // With the second argument true a player keeps one entry per mode, replaced by a better score
  // only. Neither 70 nor 10 beats bob's 70, and ann's entry is not touched by bob's calls.
  client->AddLocalScore(70, true, "equal");
  client->AddLocalScore(10, true, "lower");
  EXPECT_EQ(Rows(*client), (std::vector<Row>{{1, "bob", 70}, {2, "ann", 60}}));

  client->SetParameter(kHiscorePlayer, "ann");
  // The GUID only shows in the file: read the old one back through a fresh client.
  auto guidOf = [&](const char* player) {
    TCipher cipher("k3yText");
    std::string bytes = ReadBytes(LocalFile());
    std::vector<u8> plain(bytes.size());
    // The last eight bytes of the file are not enciphered text, so they are left out. The buffer
    // has the full file size and starts zeroed, which leaves a zero behind the text for the string
    // constructor to stop at.
    cipher.Decrypt((const u8*)bytes.data(), u32(bytes.size() - 8), plain.data(), i32(plain.size()), false);
    std::string text((const char*)plain.data());
    size_t at = text.find(std::string("name=\"") + player + "\"");
    // The guid attribute stands before the name in an entry, so the nearest one searching
    // backwards from the name belongs to the same player. Searching forwards would find the next
    // entry's.
    size_t guid = text.rfind("guid=\"", at);
    // Skips the six characters of guid=" and takes the 32 characters of the GUID.
    return text.substr(guid + 6, 32);
  };
  const std::string annGuid = guidOf("ann");
  client->AddLocalScore(90, true, "higher");
  EXPECT_EQ(Rows(*client), (std::vector<Row>{{1, "ann", 90}, {2, "bob", 70}}));
  // The better score replaces the values of the entry, but the entry keeps its identity.
  EXPECT_EQ(guidOf("ann"), annGuid);
  char data[16];
  i32 score = 0;
  // Kind 2 finds the player's local score whether or not it was submitted. The data text must have
  // been replaced together with the score.
  ASSERT_TRUE(client->GetPlayerScore(2, &score, nullptr, data, sizeof data));
  EXPECT_EQ(score, 90);
  EXPECT_STREQ(data, "higher");
}

TEST_F(THiscoreTest, TableKeepsAtMost500Scores) {
  auto client = Make(false);
  // Fills the table with 1000 to 1499, all different, so the place of a later score can be worked
  // out.
  for (i32 i = 0; i < 500; ++i) client->AddLocalScore(1000 + i, false, nullptr);
  ASSERT_EQ(client->GetScoreCount(true), 500);
  client->AddLocalScore(5, false, nullptr);  // lower than all: dropped
  auto rows = Rows(*client);
  ASSERT_EQ(rows.size(), 500u);
  EXPECT_EQ(rows.back().score, 1000);
  client->AddLocalScore(1000, false, nullptr);  // equal to the lowest: behind it, dropped
  EXPECT_EQ(Rows(*client).back().score, 1000);
  // Had the second 1000 pushed something out, the last two rows would both be 1000. Row 498 still
  // holding 1001 shows that the table did not change.
  EXPECT_EQ(Rows(*client)[498].score, 1001);
  client->AddLocalScore(1200, false, nullptr);  // pushes the lowest out
  rows = Rows(*client);
  ASSERT_EQ(rows.size(), 500u);
  EXPECT_EQ(rows.back().score, 1001);
  // The 299 scores from 1201 to 1499 are better, so the two 1200s take indexes 299 and 300 and
  // share rank 300. The new one is behind the old one.
  EXPECT_EQ(rows[299].score, 1200);
  EXPECT_EQ(rows[300].score, 1200);
  EXPECT_EQ(rows[300].rank, 300);
}

TEST_F(THiscoreTest, LocalFileRoundTripsScoresMedalsAndLogins) {
  {
    // This client is gone before the next one is built, so what is checked below can only come
    // from the file.
    auto client = Make();
    // Quotes, markup characters and a two-byte UTF-8 letter must survive being stored as XML
    // attributes.
    client->AddLocalScore(40, false, "data \"quoted\" <b> & \xC3\xA9", "<extra/>");
    client->SetParameter(kHiscoreGameMode, "hard");
    client->AddLocalScore(900, false, "h");
    client->AwardMedal("First Blood", 0, "m1");
    client->AwardMedal("Speed", 1, "");
    client->SetUserLogin("ann_online", "s3cret&<>");
    client->SetParameter(kHiscorePlayer, "bob");
    // The same medal name for another player is a separate medal, and must not show up in ann's
    // count below.
    client->AwardMedal("Speed", 1, "bob's");
  }
  struct stat st;
  ASSERT_EQ(stat(LocalFile().c_str(), &st), 0);
  // The login is in this file, so group and others get no access.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(FolderNames(Path("user")), (std::vector<std::string>{"hiscore.dat"})) << "no temporary file is left";
  // Nothing readable in the file.
  EXPECT_EQ(ReadBytes(LocalFile()).find("ann"), std::string::npos);

  auto client = Make();
  char data[64];
  char name[16];
  bool anonymous = false;
  ASSERT_TRUE(client->GetScore(true, 0, nullptr, name, sizeof name, &anonymous, nullptr, data, sizeof data));
  EXPECT_STREQ(name, "ann");
  EXPECT_STREQ(data, "data \"quoted\" <b> & \xC3\xA9");
  // The score was added locally and not submitted under an account, so it reads back as anonymous.
  EXPECT_TRUE(anonymous);
  client->SetParameter(kHiscoreGameMode, "hard");
  EXPECT_EQ(Rows(*client), (std::vector<Row>{{1, "ann", 900}}));
  ASSERT_EQ(client->GetMedalCount(), 2);
  TStr medal, mode, gameData;
  i32 per = -1;
  // Medals are indexed in the order they were awarded, so index 1 is the second one. The mode is
  // the one that was set at the time of the award.
  ASSERT_TRUE(client->GetMedal(1, &medal, &per, &mode, &gameData));
  EXPECT_EQ(medal, TStr("Speed"));
  EXPECT_EQ(per, 1);
  EXPECT_EQ(mode, TStr("hard"));
  TStr user, pass;
  ASSERT_TRUE(client->GetUserLogin(&user, &pass));
  EXPECT_EQ(user, TStr("ann_online"));
  EXPECT_EQ(pass, TStr("s3cret&<>"));
  client->SetParameter(kHiscorePlayer, "bob");
  EXPECT_EQ(client->GetMedalCount(), 1);
  // Logins belong to the local player, and bob never stored one. Both outputs may be null when
  // only the answer matters.
  EXPECT_FALSE(client->GetUserLogin(nullptr, nullptr));
}

TEST_F(THiscoreTest, ChecksumIsTheXorOfTheEncipheredBytesInFourLanes) {
  // Byte i goes into lane i modulo 4, with lane 0 as the lowest byte. Three bytes leave the top
  // lane zero.
  EXPECT_EQ(HiscoreChecksum((const u8*)"abc", 3), 0x00636261u);
  // The fifth byte wraps round to lane 0, where 0x61 ^ 0x65 gives 0x04. The other lanes hold one
  // byte each.
  EXPECT_EQ(HiscoreChecksum((const u8*)"abcde", 5), 0x64636204u);  // lane 0: 0x61 ^ 0x65
  EXPECT_EQ(HiscoreChecksum(nullptr, 0), 0u);
}

TEST_F(THiscoreTest, DamagedOrShortLocalFileIsIgnored) {
  Make()->AddLocalScore(10, false, nullptr);
  const std::string good = ReadBytes(LocalFile());
  ASSERT_GT(good.size(), 16u);
  struct Case {
    const char* label;
    std::string bytes;
    bool logged;
  } cases[] = {
      {"checksum byte changed", good.substr(0, good.size() - 1) + char(good.back() ^ 1), true},
      {"body byte changed", std::string(1, char(good[0] ^ 0x40)) + good.substr(1), true},
      {"exactly eight bytes", good.substr(good.size() - 8), false},
      {"empty", "", false},
      {"other key", "", true},
  };
  for (const Case& c : cases) {
    if (std::string(c.label) == "other key") {
      gSettings["encryptionkey"] = "another";
      WriteBytes(LocalFile(), good);
    } else {
      WriteBytes(LocalFile(), c.bytes);
    }
    // The log keeps the messages of earlier cases, so the search starts where this case begins.
    const size_t logBefore = LogText().size();
    auto client = Make();
    EXPECT_EQ(client->GetScoreCount(true), 0) << c.label;
    const bool logged = LogText().find("Checksum did not match", logBefore) != std::string::npos;
    EXPECT_EQ(logged, c.logged) << c.label;
  }
}

TEST_F(THiscoreTest, SaveThatCannotWriteLeavesTheOldFileAndNoPiece) {
  Make()->AddLocalScore(10, false, nullptr);
  const std::string before = ReadBytes(LocalFile());
  {
    // The disk takes no more than the old file's size: the longer new file fails.
    auto client = Make();
    // The client is built before the limit starts, so loading is not affected. The limit ends
    // before the client is destroyed, so the unchanged file also shows that the destructor does
    // not save again.
    TFileSizeLimit limit(before.size());
    client->AddLocalScore(20, false, nullptr);
  }
  EXPECT_EQ(ReadBytes(LocalFile()), before);
  // The failed attempt must also remove whatever it had begun to write beside the score file.
  EXPECT_EQ(FolderNames(Path("user")), (std::vector<std::string>{"hiscore.dat"}));
  // The old file is still complete enough to load, with the one score from before the failure.
  EXPECT_EQ(Make()->GetScoreCount(true), 1);
  // Saving disabled writes nothing at all.
  Make(false)->AddLocalScore(30, false, nullptr);
  EXPECT_EQ(ReadBytes(LocalFile()), before);
}

TEST_F(THiscoreTest, ALinkPlantedBesideTheScoreFileIsNeverWrittenThrough) {
  WriteBytes(Path("victim"), "not to be touched");
  // A mode other than 0600 makes it visible if a save changed the permissions of the link's
  // target.
  chmod(Path("victim").c_str(), 0644);
  Make()->AddLocalScore(10, false, nullptr);
  // These are names a save might plausibly use for its temporary file. The links are made after
  // the first save, so the next one has to deal with them.
  for (const char* suffix : {".new", ".part", ".tmp"})
    ASSERT_EQ(symlink(Path("victim").c_str(), (LocalFile() + suffix).c_str()), 0);
  Make()->AddLocalScore(20, false, nullptr);
  EXPECT_EQ(ReadBytes(Path("victim")), "not to be touched");
  struct stat st;
  ASSERT_EQ(stat(Path("victim").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  // The links do not stop the save either: both scores are in the file.
  EXPECT_EQ(Make()->GetScoreCount(true), 2);
  // A link at the score file's own name is refused, not followed.
  unlink(LocalFile().c_str());
  // Now the score file's own name leads elsewhere. Replacing the link or writing to its target
  // would both be wrong, so the save gives up and logs the reason.
  ASSERT_EQ(symlink(Path("victim").c_str(), LocalFile().c_str()), 0);
  const size_t logBefore = LogText().size();
  Make()->AddLocalScore(30, false, nullptr);
  EXPECT_EQ(ReadBytes(Path("victim")), "not to be touched");
  // Never saved again, but not silently: the log says why.
  const std::string log = LogText().substr(logBefore);
  EXPECT_NE(log.find("Couldn't save the score file " + LocalFile() + ": the file is a symbolic link"), std::string::npos)
      << log;
}

TEST_F(THiscoreTest, EverySaveLeavesTheScoreFileReadableByItsOwnerOnly) {
  // It holds remembered passwords under the game's own key.
  for (u32 before : {0644u, 0666u, 0640u, 0600u}) {
    // The file has to exist before its mode can be loosened, so each round saves once, changes the
    // mode and saves again.
    Make()->AddLocalScore(10, false, nullptr);
    chmod(LocalFile().c_str(), before);
    Make()->AddLocalScore(20, false, nullptr);
    struct stat st;
    ASSERT_EQ(stat(LocalFile().c_str(), &st), 0);
    // The mask 07777 takes in the set-id and sticky bits too, so the mode must be exactly 0600.
    EXPECT_EQ(st.st_mode & 07777, 0600u) << std::oct << before;
    // The next round then starts without a file, and with no mode left over from this one.
    unlink(LocalFile().c_str());
  }
  // A new file is private from the start.
  Make()->SetUserLogin("online", "pw");
  struct stat st;
  ASSERT_EQ(stat(LocalFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(THiscoreTest, APipeAtALocalFileNameNeitherBlocksNorLoads) {
  // Should an open wait for a writer, the watchdog plays the writer and says so. It waits
  // long enough that a loaded machine's slow constructor is not taken for a blocked one.
  for (const char* name : {"user/hiscore.dat", "hiscore.xml", "hiscoreserver.txt"}) {
    const std::string path = Path(name);
    // Opening a pipe for reading normally waits until someone opens it for writing. Each of these
    // names is one the client looks for while it is constructed.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << name;
    // Both flags are shared with the watchdog thread, hence atomic.
    std::atomic<bool> done{false}, blocked{false};
    std::thread watchdog([&] {
      // Waits up to 1200 times 50 ms, one minute, but notices within about 50 ms that the
      // constructor has returned.
      for (int i = 0; i < 1200 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (done) return;
      blocked = true;
      // Opening the pipe for writing releases a waiting reader, so the test fails instead of
      // hanging. O_NONBLOCK keeps the watchdog itself from waiting if nobody is reading.
      const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) close(fd);
    });
    auto client = Make();
    done = true;
    // The thread uses path and both flags by reference, so it must end before they go out of scope
    // and before blocked is read.
    watchdog.join();
    EXPECT_FALSE(blocked) << "the constructor waited at " << name;
    EXPECT_EQ(client->GetScoreCount(true), 0) << name;
    // With no usable address file the client falls back to its built-in service address.
    EXPECT_EQ(std::string(client->GetServiceUrl().CStr()).find("/go/hiscore") != std::string::npos, true) << name;
    unlink(path.c_str());
  }
}

TEST_F(THiscoreTest, MedalsAreStoredOncePerGameOrOncePerMode) {
  auto client = Make();
  // The second argument chooses the rule: 0 stores a medal once per game, 1 once per mode.
  // Repeating an award adds nothing, even with other game data.
  client->AwardMedal("Gold", 0, "");
  client->AwardMedal("Gold", 0, "again");
  client->AwardMedal("Run", 1, "");
  client->AwardMedal("Run", 1, "");
  client->SetParameter(kHiscoreGameMode, "hard");
  // Gold was already earned in the easy mode and counts for the whole game, while Run is new in
  // this mode. That leaves Gold, Run for easy and Run for hard.
  client->AwardMedal("Gold", 0, "");
  client->AwardMedal("Run", 1, "");
  EXPECT_EQ(client->GetMedalCount(), 3);
  EXPECT_EQ(client->CountUnsubmittedMedals(), 3);
  i32 per = -1;
  TStr mode;
  ASSERT_TRUE(client->GetMedal(2, nullptr, &per, &mode, nullptr));
  EXPECT_EQ(per, 1);
  EXPECT_EQ(mode, TStr("hard"));
  EXPECT_FALSE(client->GetMedal(3, nullptr, nullptr, nullptr, nullptr));
  client->SetParameter(kHiscorePlayer, "nobody");
  EXPECT_EQ(client->GetMedalCount(), 0);
  EXPECT_FALSE(client->GetMedal(0, nullptr, nullptr, nullptr, nullptr));
}

TEST_F(THiscoreTest, UserNameRuleRejectsMultiByteLeadBytesOnly) {
  struct Case {
    const char* name;
    bool valid;
  } cases[] = {{"", true}, {"plain", true}, {"a\xBF", true}, {"\x80x", true}, {"\xC3\xA9", false}, {"x\xFF", false}};
  for (const Case& c : cases) EXPECT_EQ(IsValidUserName(c.name), c.valid) << c.name;
}

TEST_F(THiscoreTest, LoginsAreRememberedPerPlayerAndInvalidNamesChangeNothing) {
  auto client = Make();
  client->SetUserLogin("online", "pw");
  // The name starts with a multi-byte lead byte, so the call is refused and the login stored
  // before it stays.
  client->SetUserLogin("\xC3\xA9t\xC3\xA9", "pw2");
  TStr name, pass;
  ASSERT_TRUE(client->GetUserLogin(&name, &pass));
  EXPECT_EQ(name, TStr("online"));
  EXPECT_NE(LogText().find("Invalid User name"), std::string::npos);
  // The password never reaches the log.
  EXPECT_EQ(LogText().find("pw2"), std::string::npos);
  // An empty password removes the remembered login.
  client->SetUserLogin("online", "");
  EXPECT_FALSE(client->GetUserLogin(nullptr, nullptr));
}

TEST_F(THiscoreTest, DeletingAPlayerRemovesScoresAndMedalsButKeepsTheLogin) {
  auto client = Make();
  client->AddLocalScore(100, false, nullptr);
  client->AwardMedal("Gold", 0, "");
  client->SetUserLogin("ann_online", "pw");
  client->SetParameter(kHiscorePlayer, "bob");
  client->AddLocalScore(90, false, nullptr);
  client->AddLocalScore(80, false, nullptr);
  // Gives ann a score in a second mode, so the deletion has to reach beyond one table.
  client->SetParameter(kHiscoreGameMode, "hard");
  client->SetParameter(kHiscorePlayer, "ann");
  client->AddLocalScore(5, false, nullptr);
  client->DeletePlayer("ann");
  EXPECT_EQ(client->GetScoreCount(true), 0);  // the emptied table stays, without rows
  client->SetParameter(kHiscoreGameMode, "easy");
  // Ann's 100 was on top. With it gone the ranks are counted anew, and bob's 90 becomes first.
  EXPECT_EQ(Rows(*client), (std::vector<Row>{{1, "bob", 90}, {2, "bob", 80}}));
  EXPECT_EQ(client->GetMedalCount(), 0);
  EXPECT_TRUE(client->GetUserLogin(nullptr, nullptr));
  // Clears the scores of all players, unlike DeletePlayer, which left bob's.
  client->ClearLocalScores();
  EXPECT_EQ(client->GetScoreCount(true), 0);
}

TEST_F(THiscoreTest, ScoreOutputsAreOptionalAndTextsAreCutAndTerminated) {
  auto client = Make(false, "a-long-player-name");
  client->AddLocalScore(7, false, "0123456789");
  // The buffers start full of letters, so a missing terminator would show. Five bytes hold four
  // characters and the zero, four bytes hold three.
  char name[5] = "zzzz";
  char data[4] = "zzz";
  i32 rank = 0;
  EXPECT_TRUE(client->GetScore(true, 0, &rank, name, sizeof name, nullptr, nullptr, data, sizeof data));
  EXPECT_STREQ(name, "a-lo");
  EXPECT_STREQ(data, "012");
  EXPECT_EQ(rank, 1);
  EXPECT_TRUE(client->GetScore(true, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0));
  EXPECT_FALSE(client->GetScore(true, 1, &rank, nullptr, 0, nullptr, nullptr, nullptr, 0));
  EXPECT_FALSE(client->GetScore(true, -1, &rank, nullptr, 0, nullptr, nullptr, nullptr, 0));
  // Nothing was downloaded, so the other table is empty even at index 0.
  EXPECT_FALSE(client->GetScore(false, 0, &rank, nullptr, 0, nullptr, nullptr, nullptr, 0));
  i32 score = 0;
  // Kind 0 is the player's unsubmitted score. Kind 1 looks in the downloaded scores, which are
  // empty here, and 3 is not a kind at all.
  EXPECT_TRUE(client->GetPlayerScore(0, &score, &rank, nullptr, 0));
  EXPECT_FALSE(client->GetPlayerScore(1, &score, &rank, nullptr, 0));
  EXPECT_FALSE(client->GetPlayerScore(3, &score, &rank, nullptr, 0));
  char category[8];
  EXPECT_EQ(client->GetCategoryCount(), 0);
  EXPECT_FALSE(client->GetCategoryName(0, category, sizeof category));
}

TEST_F(THiscoreTest, GameTextsAreEncipheredAsBase64AndBack) {
  auto client = Make(false);
  const char text[] = "level=4;lives=2";
  // A null output asks for the needed size. With a buffer that is large enough the same call
  // returns 0 for success.
  const i32 needed = client->EncryptText(text, sizeof text, nullptr, 0);
  ASSERT_GT(needed, 0);
  std::vector<char> cipher(static_cast<size_t>(needed));
  ASSERT_EQ(client->EncryptText(text, sizeof text, cipher.data(), u32(needed)), 0);
  EXPECT_EQ(std::string(cipher.data()).find_first_not_of(
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
            std::string::npos);
  // The source length included its terminating zero, so the deciphered text comes back terminated
  // as well.
  char plain[64] = {};
  ASSERT_EQ(client->DecryptText(cipher.data(), plain, sizeof plain), 0);
  EXPECT_STREQ(plain, text);
}

TEST_F(THiscoreTest, MissingEncryptionKeyIsLoggedAndTheClientStillWorks) {
  // The key must go before Make, since the constructor is what looks for it.
  gSettings.erase("encryptionkey");
  auto client = Make();
  client->AddLocalScore(3, false, nullptr);
  EXPECT_NE(LogText().find("ERROR: No encryption key set before TQoHiscores construction!"), std::string::npos);
  // Both clients run without a key, so the second can read what the first saved.
  EXPECT_EQ(Make()->GetScoreCount(true), 1);
}

}  // namespace
