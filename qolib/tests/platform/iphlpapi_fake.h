// A fake /sys/class/net tree for tests of the adapter list, removed when it goes away.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win32/iphlpapi_test_config.h"
#include "testfolder.h"

class TFakeNetClass {
 public:
  explicit TFakeNetClass(const std::string& name)
      : mRoot(MakeTestFolder("netclass-" + name)) {
    QoAdaptersSetRoot(mRoot.c_str());
  }
  ~TFakeNetClass() {
    QoAdaptersSetRoot(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(mRoot, ignored);
  }

  // type 1 is Ethernet, 772 loopback; physical adapters have a "device" entry.
  void Add(const std::string& name, const std::string& address, int index, bool physical, int type = 1) {
    std::filesystem::path dir = mRoot / name;
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "address") << address << "\n";
    std::ofstream(dir / "type") << type << "\n";
    std::ofstream(dir / "ifindex") << index << "\n";
    if (physical) std::filesystem::create_directories(dir / "device");
  }
  void AddLoopback() { Add("lo", "00:00:00:00:00:00", 1, false, 772); }

  const std::filesystem::path& Root() const { return mRoot; }

 private:
  std::filesystem::path mRoot;
};
