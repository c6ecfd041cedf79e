// Opening links without a shell: only http, https and mailto links reach the opener, and
// a named browser only by its absolute path; nothing is launched here (the spawner is
// replaced).
#include "platform/win32/shellapi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/shellapi_test_config.h"

namespace {

struct TShellTest : ::testing::Test {
  void SetUp() override {
    QoShellSetSpawner([this](const std::vector<std::string>& argv) {
      mSpawned.push_back(argv);
      return true;
    });
  }
  void TearDown() override { QoShellSetSpawner(nullptr); }
  std::vector<std::vector<std::string>> mSpawned;
};

TEST_F(TShellTest, OnlyWebAndMailLinksAreOpenedWithAnArgumentVector) {
  struct TCase {
    const char* verb;
    const char* file;
    const char* parameters;
    std::vector<std::string> argv;  // empty: refused
  };
  const TCase cases[] = {
      {"open", "http://example.org/a b", nullptr, {"xdg-open", "http://example.org/a b"}},
      {nullptr, "HTTPS://example.org/?q=1;rm -rf", nullptr, {"xdg-open", "HTTPS://example.org/?q=1;rm -rf"}},
      {"open", "mailto:someone@example.org", nullptr, {"xdg-open", "mailto:someone@example.org"}},
      {"open", "mailto:", nullptr, {}},
      {"open", "file:///etc/passwd", nullptr, {}},
      {"open", "/usr/bin/xterm", nullptr, {}},
      {"open", "javascript:alert(1)", nullptr, {}},
      {"open", "ftp://example.org", nullptr, {}},
      {"open", "http://example.org\n--help", nullptr, {}},
      {"edit", "http://example.org", nullptr, {}},
      // A browser program with the link: a bare name is not looked up on the search
      // path; the desktop's browser opens the link.
      {"open", "iexplore.exe", "https://example.org", {"xdg-open", "https://example.org"}},
      {"open", "/bin/sh", "https://example.org", {"/bin/sh", "https://example.org"}},
      {"open", "/bin/sh", "-c reboot", {}},
      {"open", "bin/sh", "https://example.org", {}},
      {"open", "/no/such/browser", "https://example.org", {}},
  };
  for (const TCase& c : cases) {
    mSpawned.clear();
    const intptr_t result = reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, c.verb, c.file, c.parameters, nullptr, 1));
    if (c.argv.empty()) {
      EXPECT_LE(result, 32) << c.file << " " << (c.parameters ? c.parameters : "");
      EXPECT_TRUE(mSpawned.empty()) << c.file;
    } else {
      EXPECT_GT(result, 32) << c.file;
      ASSERT_EQ(mSpawned.size(), 1u) << c.file;
      EXPECT_EQ(mSpawned[0], c.argv) << c.file;
    }
  }
}

TEST_F(TShellTest, WideCallOpensTheSameWay) {
  EXPECT_GT(reinterpret_cast<intptr_t>(ShellExecuteW(nullptr, u"open", u"https://example.org/\u00e9", nullptr, nullptr, 1)), 32);
  ASSERT_EQ(mSpawned.size(), 1u);
  EXPECT_EQ(mSpawned[0][1], "https://example.org/\xc3\xa9");
  EXPECT_LE(reinterpret_cast<intptr_t>(ShellExecuteW(nullptr, u"open", u"C:\\x.exe", nullptr, nullptr, 1)), 32);
}

TEST_F(TShellTest, AFailedSpawnIsReportedAsFailure) {
  QoShellSetSpawner([](const std::vector<std::string>&) { return false; });
  EXPECT_LE(reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, "open", "https://example.org", nullptr, nullptr, 1)), 32);
}

}  // namespace
