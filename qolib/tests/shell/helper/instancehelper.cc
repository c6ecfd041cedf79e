// A second process for the single-instance tests. It builds the platform data as a game
// does (allowing several instances with "--multiple"), prints "started <game> <version>"
// and ends; a second instance ends inside the construction, after printing the window
// class it was asked to raise.
//
// Its extension keeps it out of the shell test program, which builds every .cpp of its
// folder.
#include <cstdio>
#include <cstring>

#include "platform/win32/winver.h"
#include "win/shell/instancewindowseam.h"
#include "win/shell/platformdata.h"

QO_VERSION_RECORD("1.2.3.4", "  Helper Game", "qohelper");

namespace {

bool PrintRaise(const TStr& windowClassName) {
  std::printf("raise %s\n", windowClassName.CStr());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const char* commandLine = argc > 1 ? argv[1] : "";
  const bool allowMultiple = std::strstr(commandLine, "--multiple") != nullptr;
  SetInstanceWindowRaiser(&PrintRaise);
  TPlatformData* data = CreatePlatformData(nullptr, nullptr, commandLine, 1, allowMultiple);
  if (!data) return 2;
  std::printf("started %s %s\n", data->GetGameName().CStr(), data->GetVersion().CStr());
  delete data;
  return 0;
}
