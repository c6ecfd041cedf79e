// The settings store without a platform: lookups, on/off reading, side effects and the
// debug lock.
#include <cstdlib>
#include <string>

#include "core/base/tcipher.h"
#include "core/files/folders.h"
#include "shellfixture.h"
#include "win/shell/settingnames.h"
#include "win/shell/settings.h"
#include "testfolder.h"

namespace {

using TSettingsTest = TShellTest;

// The table matches integer parsing that skips leading blanks, takes a sign and stops at the first
// other character: "3abc" reads as 3 and is on, "abc1" reads as 0 and is off. A name never written
// is off too.
TEST_F(TSettingsTest, IsEnabledReadsTheValueAsAnInteger) {
  struct TCase {
    const char* mValue;
    bool mOn;
  } cases[] = {{"1", true}, {"2", true},     {"-1", true},   {" 7", true},  {"3abc", true}, {"0", false},
               {"", false}, {"yes", false}, {"true", false}, {"00", false}, {"abc1", false}};
  for (const TCase& c : cases) {
    SetSetting("flag", c.mValue);
    EXPECT_EQ(IsEnabled("flag"), c.mOn) << "value: \"" << c.mValue << "\"";
  }
  EXPECT_FALSE(IsEnabled("neverwritten"));
}

TEST_F(TSettingsTest, GetSettingNeverInsertsAndKeepsEmptyValues) {
  EXPECT_STREQ(GetSetting("absent", "fallback").CStr(), "fallback");
  // Looks into the map itself, because a lookup could return the fallback and still leave an entry
  // behind.
  EXPECT_EQ(gSettings.count("absent"), 0u);
  SetSetting("empty", "");
  EXPECT_STREQ(GetSetting("empty", "fallback").CStr(), "");
  SetSetting("Unknown Name", "kept");
  EXPECT_STREQ(GetSetting("Unknown Name", "").CStr(), "kept");
}

TEST_F(TSettingsTest, TheFileLayerReadsTheSameStore) {
  const char* old = std::getenv("XDG_DATA_HOME");
  // Copied because a later setenv may invalidate the pointer from getenv; after that, old serves
  // only to tell unset from empty.
  const std::string saved = old ? old : "";
  const TTestFolder folder("data");
  const std::string data = folder.Dir().string();
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  SetSetting("publisher", "Someone");
  char out[4096];
  EXPECT_EQ(GetPublisherDataFolder(false, "Game", out, sizeof out), 0);
  EXPECT_EQ(std::string(out), data + "/Someone/Game/");
  if (old)
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
}

TEST_F(TSettingsTest, LegacyLineWrapTurnsOnWhateverTheValue) {
  // Starting from 0 makes the first write prove that "0" turns the flag on; the second shows that
  // an empty value does not clear it.
  gLegacyLineWrap = 0;
  SetSetting("legacylinewrap", "0");
  EXPECT_EQ(gLegacyLineWrap, 1);
  SetSetting("legacylinewrap", "");
  EXPECT_EQ(gLegacyLineWrap, 1);
}

// The fake display would have logged a vsync change, so an empty log shows that the values were
// only stored.
TEST_F(TSettingsTest, SettingsWrittenBeforeThePlatformHaveNoPlatformReaction) {
  SetSetting("vsync", "1");
  SetSetting("memorymax", "123");
  EXPECT_TRUE(TakeCalls().empty());
  EXPECT_STREQ(GetSetting("vsync", "").CStr(), "1");
}

// Pins positions as well as names: a name inserted before one of these entries shifts it and fails
// the test.
TEST_F(TSettingsTest, SettingNameTableHoldsTheEngineNamesInOrder) {
  EXPECT_STREQ(kEngineSettingNames[0], "cheatmode");
  EXPECT_STREQ(kEngineSettingNames[4], "gamename");
  EXPECT_STREQ(kEngineSettingNames[17], "utf8mode");
  EXPECT_STREQ(kEngineSettingNames[kEngineSettingCount - 1], "largevramusage");
}

// Writing the inputs makes the store decipher "cheatcode" with "encryptionkey", compare the result
// with "computerid" and put "1" or "0" into "cheatmode".
TEST_F(TSettingsTest, DebugLockComparesTheDecipheredCodeWithTheMachine) {
  const TStr key = "sesame";
  const TStr machine = "ABCDEFGHIJKLMNOP";
  TCipher cipher(key);
  const TStr goodCode = cipher.EncryptString(machine);
  const TStr otherCode = cipher.EncryptString("SOMEOTHERMACHINE");
  struct TCase {
    const char* mMachine;
    TStr mCode;
    const char* mExpected;
  } cases[] = {
      {"ABCDEFGHIJKLMNOP", goodCode, "1"},
      {"ABCDEFGHIJKLMNOP", otherCode, "0"},
      {"ABCDEFGHIJKLMNOP", "not base64 !!", "0"},
      {"", "not base64 !!", "0"},  // an undecipherable code never matches
  };
  for (const TCase& c : cases) {
    // Without this, writing the new key would run the lock against the previous row's code.
    gSettings.clear();
    SetSetting("computerid", c.mMachine);
    SetSetting("encryptionkey", key);
    SetSetting("cheatcode", c.mCode);
    EXPECT_STREQ(GetSetting("cheatmode", "-").CStr(), c.mExpected) << "code: " << c.mCode << " machine: " << c.mMachine;
  }

  // The lock runs on either write, in either order.
  gSettings.clear();
  SetSetting("computerid", machine);
  SetSetting("cheatcode", goodCode);
  // "-" is the fallback: while the key is missing the lock writes no verdict, not even "0".
  // Writing the key supplies the last input.
  EXPECT_STREQ(GetSetting("cheatmode", "-").CStr(), "-");
  SetSetting("encryptionkey", key);
  EXPECT_STREQ(GetSetting("cheatmode", "-").CStr(), "1");
}

// With no code stored, the lock leaves the "1" written by hand alone. The final lookup gives ""
// and not "default" because the entry now exists.
TEST_F(TSettingsTest, DebugLockWithAnEmptyInputLeavesCheatModeButCreatesTheInputs) {
  SetSetting("cheatmode", "1");
  SetSetting("encryptionkey", "sesame");
  EXPECT_STREQ(GetSetting("cheatmode", "-").CStr(), "1");
  // The lock looked "cheatcode" up and created it empty.
  EXPECT_STREQ(GetSetting("cheatcode", "default").CStr(), "");
}

}  // namespace
