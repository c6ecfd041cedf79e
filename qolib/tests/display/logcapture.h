// Captures the engine log of a test: the log goes to a fresh folder of the test output
// and is read back as text.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/base/log.h"
#include "testfolder.h"

class TLogCapture {
 public:
  TLogCapture() {
    SetLogFile(mFolder.Dir().c_str());
  }
  ~TLogCapture() { SetLogFile(nullptr); }
  std::string Text() const {
    std::ifstream in(mFolder.Path("logfile.txt"), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool Has(const std::string& line) const { return Text().find(line) != std::string::npos; }

 private:
  TTestFolder mFolder{"log"};
};
