// The game command line: every option reader takes any line, and what it reads comes
// back the same from a line written in the option's own form.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "core/base/settingsstore.h"
#include "fuzzsupport.h"
#include "win/shell/commandline.h"

namespace {

// Checks what the option readers return, aborting with the offending line when a rule fails.
// Window handles, folders and settings are written back in their option's form and must parse to
// the same value; cheat codes and host programs are checked for spaces. Settings pass through the
// global gSettings, which is emptied around each use.
[[noreturn]] void Broken(const char* what, const TStr& line) {
  fprintf(stderr, "command line: %s\nline: %s\n", what, line.CStr());
  abort();
}

// The pairs are copied out before the second clear, so they come from this line alone and nothing
// is left for the next call.
std::vector<std::pair<TStr, TStr>> AppliedOptions(const TStr& line) {
  gSettings.clear();
  ApplyOptionSettings(line);
  std::vector<std::pair<TStr, TStr>> pairs(gSettings.begin(), gSettings.end());
  gSettings.clear();
  return pairs;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The last seed gives its length, 22, because it holds zero bytes that would otherwise end it
  // early.
  WriteSeeds({
      "game.exe -wnd=1a2B -wd=\"/home/a b/c\" --cheat xyzzy -host=browser options=vsync=1&motd=hi -pq=7",
      "-wnd=ffffffffffffffffff -wd=plain/folder rest",
      "-wd=\"unterminated folder",
      "options=a=x y&b=c d",
      "options==&=&a",
      "options=a&b=c& d=e",
      "--cheat",
      "-wnd=",
      std::string("-wd=\"a\0b\" options=k=\0v", 22),
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const TStr line(reinterpret_cast<const char*>(data), static_cast<i32>(size));

  const uintptr_t window = ParseWindowOption(line);
  // Zero counts as no window and is not written back; 0x1A2B is written as -wnd=1a2b.
  if (window != 0) {
    const TStr written = TStr::Format("-wnd=%" PRIxPTR, window);
    if (ParseWindowOption(written) != window) Broken("window handle does not read back", line);
  }

  TStr folder;
  // The folder is rewritten between quotes, so one that holds a quote itself is left out.
  if (ParseWorkingFolderOption(line, &folder) && folder.FindChar('"') < 0) {
    TStr again;
    if (!ParseWorkingFolderOption("-wd=\"" + folder + "\"", &again) || again != folder)
      Broken("working folder does not read back", line);
  }

  TStr code, program;
  if (ParseCheatOption(line, &code) && code.FindChar(' ') >= 0) Broken("cheat code holds a space", line);
  if (ParseHostOption(line, &program) && program.FindChar(' ') >= 0) Broken("host program holds a space", line);
  if (IsHostWindowCommandLine(line) != HasOption(line, "-pq=")) Broken("host window mode", line);

  // The settings read, written as "options=" with every pair ended by "&", read the same.
  const std::vector<std::pair<TStr, TStr>> applied = AppliedOptions(line);
  TStr written = "options=";
  for (const auto& pair : applied) {
    // Either character would split the pair elsewhere once written, so both are ruled out before
    // the comparison.
    if (pair.first.FindChar('=') >= 0) Broken("setting name holds \"=\"", line);
    if (pair.second.FindChar('&') >= 0) Broken("setting value holds \"&\"", line);
    written += pair.first + "=" + pair.second + "&";
  }
  if (AppliedOptions(written) != applied) Broken("options do not read back", line);
  return 0;
}
