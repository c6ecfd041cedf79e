// Opening links: posix_spawn with an argument vector, never a shell.
#include "platform/win32/shellapi.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/shellapi_test_config.h"
#include "platform/win32/utf16.h"

// Both ShellExecute entry points turn their text into byte strings and meet in Execute, which
// checks verb, link and program before anything starts. A request that passes goes to Spawn as an
// argument vector; one that fails goes to Refuse, which reports it and returns the error code.
// Success means that a process started, not that it ended well. A spawner set in gSpawner takes
// the place of posix_spawn.
extern char** environ;

namespace {

std::mutex gSpawnerMutex;
TQoSpawner gSpawner;

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  for (size_t i = 0; prefix[i]; ++i) {
    if (i >= text.size()) return false;
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// http, https and mailto links, with no control characters in them.
bool IsOpenableLink(const std::string& link) {
  // Read as unsigned, UTF-8 bytes from 0x80 up do not turn negative and pass for control
  // characters.
  for (unsigned char c : link)
    if (c < 0x20 || c == 0x7F) return false;
  return StartsWithNoCase(link, "http://") || StartsWithNoCase(link, "https://") ||
         (StartsWithNoCase(link, "mailto:") && link.size() > 7);
}

// Directories can carry the execute bit too, hence the test for a regular file; stat follows
// symbolic links.
bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool Spawn(const std::vector<std::string>& argv) {
  {
    // The lock is held during the call, so a spawner must not call QoShellSetSpawner itself.
    std::lock_guard<std::mutex> lock(gSpawnerMutex);
    if (gSpawner) return gSpawner(argv);
  }
  std::vector<char*> args;
  // These pointers borrow the strings in argv, which outlive the spawn call; the list must end
  // with a null.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // The opener is ours and has a fixed name; only it is looked up on the search path.
  const int rc = argv[0][0] == '/' ? posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ)
                                   : posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
  if (rc != 0) return false;
  // waitpid blocks until the child ends, so it runs on its own thread and the caller returns at
  // once.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();  // no zombie left behind
  return true;
}

HINSTANCE Result(int code) { return reinterpret_cast<HINSTANCE>(intptr_t(code)); }

// The report shows control characters as "?", so a refused link cannot forge log lines.
HINSTANCE Refuse(std::string what, int code) {
  for (char& c : what)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  std::fprintf(stderr, "ShellExecute refused: %s\n", what.c_str());
  return Result(code);
}

HINSTANCE Execute(const std::string& verb, const std::string& file, const std::string& parameters) {
  if (!verb.empty() && verb != "open") return Refuse("verb \"" + verb + "\"", SE_ERR_NOASSOC);
  if (parameters.empty()) {
    if (!IsOpenableLink(file)) return Refuse("\"" + file + "\" is not an http, https or mailto link", SE_ERR_ACCESSDENIED);
    return Spawn({"xdg-open", file}) ? Result(42) : Result(SE_ERR_FNF);
  }
  // A program with a link to open.
  if (!IsOpenableLink(parameters))
    return Refuse("\"" + parameters + "\" is not an http, https or mailto link", SE_ERR_ACCESSDENIED);
  // "browser" takes this branch; "C:\b.exe" has a backslash, goes on and is refused as not
  // absolute.
  if (file.find('/') == std::string::npos && file.find('\\') == std::string::npos)
    return Spawn({"xdg-open", parameters}) ? Result(42) : Result(SE_ERR_FNF);  // the desktop's browser
  if (file[0] != '/') return Refuse("program \"" + file + "\" is not an absolute path", SE_ERR_ACCESSDENIED);
  if (!IsExecutableFile(file)) return Refuse("program \"" + file + "\" is not an executable file", SE_ERR_FNF);
  return Spawn({file, parameters}) ? Result(42) : Result(SE_ERR_FNF);
}

}  // namespace

HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR, int) {
  if (!file || !*file) return Refuse("no file", SE_ERR_FNF);
  // A null verb becomes "", which Execute accepts like "open".
  return Execute(verb ? verb : "", file, parameters ? parameters : "");
}

HINSTANCE ShellExecuteW(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR, int) {
  if (!file || !*file) return Refuse("no file", SE_ERR_FNF);
  return Execute(QoWideToUtf8(verb), QoWideToUtf8(file), QoWideToUtf8(parameters));
}

void QoShellSetSpawner(TQoSpawner spawner) {
  std::lock_guard<std::mutex> lock(gSpawnerMutex);
  gSpawner = std::move(spawner);
}
