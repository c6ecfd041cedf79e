/*
 * Gives the script tests a private world for the length of one test: a temporary folder, a log
 * inside it and a clock that moves when a test changes sNow. SetUp puts these in place and
 * TearDown takes the hooks out before it deletes the folder. Tests write scripts, mount them under
 * "t/", then split the log file back into messages by looking for time stamps.
 */
#include "scripttestutil.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/files/asset.h"
#include "core/files/filemap.h"
#include "testfolder.h"

u32 TScriptTest::sNow = 0;

namespace {

u32 FakeTime() { return TScriptTest::sNow; }

// A failed removal returns nonzero, which ends the nftw walk there.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

// A log line starts with the 24 characters of ctime's text and ": ".
bool IsStamp(const std::string& text, size_t at) {
  // Also covers a start past the end: LogLines can ask with at equal to the size plus one.
  if (at + 26 > text.size()) return false;
  static const char kShape[] = "Aaa Aaa #9 99:99:99 9999: ";
  for (size_t i = 0; i < 26; ++i) {
    const char c = text[at + i];
    switch (kShape[i]) {
      case 'A': if (!isupper(static_cast<unsigned char>(c))) return false; break;
      case 'a': if (!islower(static_cast<unsigned char>(c))) return false; break;
      case '9': if (!isdigit(static_cast<unsigned char>(c))) return false; break;
      case '#': if (c != ' ' && !isdigit(static_cast<unsigned char>(c))) return false; break;
      default: if (c != kShape[i]) return false;
    }
  }
  return true;
}

}  // namespace

void TScriptTest::SetUp() {
  mRoot = MakeTestFolder().string();
  mkdir((mRoot + "/scripts").c_str(), 0777);
  SetLogFile((mRoot + "/log").c_str());
  sNow = 1000;
  SetTimeSource(FakeTime);
}

void TScriptTest::TearDown() {
  SetTimeSource(nullptr);
  SetLogFile(nullptr);
  SetAssetManager(nullptr);
  ClearFileMap();
  // FTW_DEPTH visits a folder after its contents, since remove fails on a folder that isn't empty.
  // FTW_PHYS removes a link itself and doesn't follow it.
  nftw(mRoot.c_str(), RemoveEntry, 8, FTW_DEPTH | FTW_PHYS);
}

void TScriptTest::WriteScript(const std::string& name, const std::string& text) {
  std::ofstream out(mRoot + "/scripts/" + name, std::ios::binary);
  out << text;
}

void TScriptTest::MountScripts() { MountFolder((mRoot + "/scripts").c_str(), "t/"); }

std::vector<std::string> TScriptTest::LogLines() {
  std::ifstream in(mRoot + "/log/logfile.txt", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  std::vector<std::string> lines;
  size_t at = 0;
  while (IsStamp(text, at)) {
    // A message may hold line breaks: it runs to the line break before the next stamp.
    size_t end = at + 26;
    for (;;) {
      end = text.find('\n', end);
      if (end == std::string::npos || IsStamp(text, end + 1) || end + 1 == text.size()) break;
      ++end;
    }
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at + 26, end - at - 26));
    at = end + 1;
  }
  return lines;
}

void TScriptTest::ClearLog() { SetLogFile((mRoot + "/log").c_str()); }

void CollectGarbage(lua_State* L) {
  // An object with a finalizer survives the cycle that calls it, so a second cycle is needed to
  // free it.
  lua_setgcthreshold(L, 0);
  lua_setgcthreshold(L, 0);
}

std::string DescribeStack(lua_State* L) {
  std::string out = "[";
  for (int i = 1; i <= lua_gettop(L); ++i) {
    if (i > 1) out += ", ";
    lua_pushvalue(L, i);  // a copy, so a number on the stack stays a number
    const char* text = lua_tostring(L, -1);
    // Tables, nil and the like have no text and show their type: 5 and a table give "[5, table]".
    out += text ? text : lua_typename(L, lua_type(L, i));
    lua_pop(L, 1);
  }
  return out + "]";
}
