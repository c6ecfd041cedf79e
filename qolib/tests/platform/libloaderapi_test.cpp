// Libraries load by absolute path: a relative name from the executable's folder only,
// ".dll" read as ".so", never the library search path.
#include "platform/win32/libloaderapi.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/handleapi.h"
#include "platform/win32/processapi_test_config.h"

namespace {

const std::string kFolder = QO_TEST_LIBLOAD_DIR;

struct TLibraryTest : ::testing::Test {
  void SetUp() override { QoProcessSetModuleFileName((kFolder + "/game").c_str()); }
  void TearDown() override { QoProcessSetModuleFileName(nullptr); }
};

TEST_F(TLibraryTest, NamesResolveToAbsolutePathsInTheExecutablesFolder) {
  struct TCase {
    std::string name;
    bool loads;
  };
  const TCase cases[] = {
      {kFolder + "/qoLibLoad.so", true},
      {kFolder + "/qoLibLoad.DLL", true},
      {"qoLibLoad.dll", true},
      {".\\qoLibLoad.dll", true},
      {"../libload_test/qoLibLoad.dll", false},  // climbs out of the folder
      {"sub/../qoLibLoad.dll", false},
      {"libc.so.6", false},  // on the search path, not in the folder
      {"", false},
      {kFolder + "/", false},
  };
  for (const TCase& c : cases) {
    HMODULE module = LoadLibraryA(c.name.c_str());
    EXPECT_EQ(module != nullptr, c.loads) << c.name;
    if (!module) {
      EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND) << c.name;
      continue;
    }
    auto answer = reinterpret_cast<int (*)()>(GetProcAddress(module, "qoLibLoadAnswer"));
    ASSERT_NE(answer, nullptr) << c.name;
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(GetProcAddress(module, "noSuchExport"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_TRUE(FreeLibrary(module));
  }
}

TEST_F(TLibraryTest, WideNamesLoadTooAndAMissingLibraryIsNull) {
  HMODULE module = LoadLibraryW(u"qoLibLoad.dll");
  ASSERT_NE(module, nullptr);
  FreeLibrary(module);
  EXPECT_EQ(LoadLibraryA("qoHarness.dll"), nullptr);
  EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
  EXPECT_FALSE(FreeLibrary(nullptr));
}

}  // namespace
