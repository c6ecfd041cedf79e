// GetVersionEx stand-in (sysinfoapi.h) and its configuration.
#include "platform/win32/sysinfoapi.h"

#include <gtest/gtest.h>

#include "platform/win32/handleapi.h"
#include "platform/win32/sysinfoapi_test_config.h"

namespace {

// Sets the Windows version to report, then reads it back through GetVersionEx in the short or the
// extended structure. The configured version outlives a call, so it is reset after each test to
// bring back the default that the first test expects.
class VersionTest : public ::testing::Test {
 protected:
  void TearDown() override { QoVersionReset(); }
};

TEST_F(VersionTest, DefaultIsWindows7ServicePack1) {
  OSVERSIONINFOEXA v{};
  // The caller states the structure's size, which is how the call tells the extended form, with
  // its service pack and product fields, from the short one.
  v.dwOSVersionInfoSize = sizeof v;
  ASSERT_TRUE(GetVersionEx(&v));
  EXPECT_EQ(v.dwMajorVersion, 6u);
  EXPECT_EQ(v.dwMinorVersion, 1u);
  EXPECT_EQ(v.dwBuildNumber, 7601u);
  EXPECT_EQ(v.dwPlatformId, VER_PLATFORM_WIN32_NT);
  EXPECT_STREQ(v.szCSDVersion, "Service Pack 1");
  EXPECT_EQ(v.wServicePackMajor, 1);
  EXPECT_EQ(v.wProductType, VER_NT_WORKSTATION);
}

TEST_F(VersionTest, ConfiguredVersionIsReported) {
  struct Case {
    DWORD major, minor, build;
    const char* sp;
  };
  const Case cases[] = {{5, 1, 2600, "Service Pack 3"}, {6, 0, 6002, "Service Pack 2"}, {10, 0, 19045, ""}};
  for (const Case& c : cases) {
    TQoWindowsVersion cfg;
    cfg.major = c.major;
    cfg.minor = c.minor;
    cfg.build = c.build;
    cfg.servicePack = c.sp;
    QoVersionSet(cfg);
    OSVERSIONINFOA v{};
    v.dwOSVersionInfoSize = sizeof v;
    ASSERT_TRUE(GetVersionEx(&v)) << c.major;
    EXPECT_EQ(v.dwMajorVersion, c.major);
    EXPECT_EQ(v.dwMinorVersion, c.minor);
    EXPECT_EQ(v.dwBuildNumber, c.build);
    EXPECT_STREQ(v.szCSDVersion, c.sp);
  }
}

TEST_F(VersionTest, WrongSizeAndInjectedFailure) {
  OSVERSIONINFOA v{};
  // Twelve bytes match neither structure, so the call must refuse and not write past what the
  // caller says it has.
  v.dwOSVersionInfoSize = 12;
  EXPECT_FALSE(GetVersionEx(&v));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  TQoWindowsVersion cfg;
  cfg.fail = true;
  QoVersionSet(cfg);
  // The size is right again, so the failure can only come from the configured fault.
  v.dwOSVersionInfoSize = sizeof v;
  EXPECT_FALSE(GetVersionEx(&v));
}

}  // namespace
