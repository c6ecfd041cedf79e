// Captures the engine log of a test: the log goes to a fresh folder of the test output
// and is read back as text.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/base/log.h"

class TLogCapture {
 public:
  TLogCapture() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    mFolder = std::string(QO_TEST_OUTPUT_DIR) + "/display-log-" + info->test_suite_name() + "-" + info->name();
    std::filesystem::create_directories(mFolder);
    SetLogFile(mFolder.c_str());
  }
  ~TLogCapture() { SetLogFile(nullptr); }
  std::string Text() const {
    std::ifstream in(mFolder + "/logfile.txt", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool Has(const std::string& line) const { return Text().find(line) != std::string::npos; }

 private:
  std::string mFolder;
};
