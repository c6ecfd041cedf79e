/*
 * Makes paths absolute and finds the desktop and data folders from environment variables, creating
 * them when missing. Both folder look-ups pick a candidate, have CreateFolderPath make it,
 * normalise it with GetFullPath and copy the result to the caller's buffer, or return the size
 * needed when it does not fit. No state is kept here between calls, so a changed variable takes
 * effect at the next one.
 */
#include "core/files/folders.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/base/settingsstore.h"
#include "core/files/tfile.h"

static bool IsFolder(const TStr& path) {
  struct stat st;
  return stat(path.CStr(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateFolderPath(const TStr& path) {
  if (path.IsEmpty()) return false;
  if (IsFolder(path)) return true;
  // Each "/" after the first character ends a parent: for "/a/b" the loop makes "/a" and the call
  // after it "/a/b". Failures of mkdir are ignored, as a parent that already exists gives one too;
  // the final check alone decides the result.
  for (i32 i = 1; i < path.Length(); ++i) {
    if (path.CharAt(i) == '/') mkdir(path.Substr(0, i).CStr(), 0777);
  }
  mkdir(path.CStr(), 0777);
  return IsFolder(path);
}

TStr GetFullPath(const char* path) {
  if (!path || !*path) return TStr();
  TStr input = path;
  if (path[0] != '/') {
    TStr cwd = GetCurrentDir();
    if (cwd.IsEmpty()) return TStr();
    input = cwd + "/" + input;
  }
  // Works on the text alone, so symbolic links are not followed: "/a/./b/../c/" leaves the
  // segments a and c and gives "/a/c/".
  std::vector<TStr> segments;
  const char* p = input.CStr();
  while (*p) {
    while (*p == '/') ++p;
    const char* start = p;
    while (*p && *p != '/') ++p;
    TStr seg(start, (i32)(p - start));
    if (seg.IsEmpty() || seg == TStr(".")) continue;
    if (seg == TStr("..")) {
      // A ".." at the top has nothing to remove and is dropped: "/../a" gives "/a".
      if (!segments.empty()) segments.pop_back();
      continue;
    }
    segments.push_back(seg);
  }
  TStr out;
  for (const TStr& seg : segments) out += TStr("/") + seg;
  // A trailing separator names the same folder; keep it as given.
  if (input.CharAt(input.Length() - 1) == '/' && !segments.empty()) out += "/";
  if (out.IsEmpty()) out = "/";
  // PATH_MAX counts the terminating zero, hence >= here.
  if (out.Length() >= PATH_MAX) return TStr();
  return out;
}

static TStr EnvText(const char* name) {
  const char* value = getenv(name);
  return value ? TStr(value) : TStr();
}

static TStr HomeFolder() { return EnvText("HOME"); }

// XDG_DESKTOP_DIR from the user-dirs file, "$HOME/..." expanded.
static TStr DesktopFromUserDirs() {
  TStr config = EnvText("XDG_CONFIG_HOME");
  if (config.IsEmpty() || config.CharAt(0) != '/') {
    if (HomeFolder().IsEmpty()) return TStr();
    config = HomeFolder() + "/.config";
  }
  FILE* f = fopen((config + "/user-dirs.dirs").CStr(), "r");
  if (!f) return TStr();
  TStr result;
  char line[1024];
  while (fgets(line, sizeof line, f)) {
    const char* key = "XDG_DESKTOP_DIR=\"";
    if (strncmp(line, key, strlen(key)) != 0) continue;
    TStr value(line + strlen(key));
    i32 quote = value.FindChar('"');
    if (quote < 0) break;
    value = value.Substr(0, quote);
    // With HOME "/home/u", "$HOME/Desktop" becomes "/home/u/Desktop". A value that is still not
    // absolute is dropped, and the caller falls back to its default.
    if (value.Length() >= 5 && value.Substr(0, 5) == TStr("$HOME")) value = HomeFolder() + value.Substr(5);
    if (value.CharAt(0) == '/') result = value;
    break;
  }
  fclose(f);
  return result;
}

i32 GetDesktopFolder(char* out, i32 size) {
  if (!out) return -1;
  TStr folder = EnvText("XDG_DESKTOP_DIR");
  if (folder.CharAt(0) != '/') folder = DesktopFromUserDirs();
  if (folder.IsEmpty() && !HomeFolder().IsEmpty()) folder = HomeFolder() + "/Desktop";
  if (folder.IsEmpty() || !CreateFolderPath(folder)) return -1;
  TStr full = GetFullPath(folder.CStr());
  if (full.IsEmpty()) return -1;
  // The size returned counts the terminator: "/home/u/Desktop" needs 16. The folder already exists
  // by then.
  if (full.Length() + 1 > size) return full.Length() + 1;
  memcpy(out, full.CStr(), (size_t)full.Length() + 1);
  return 0;
}

// The per-user or all-users data folder, or empty when it cannot be had.
static TStr DataFolder(bool common) {
  TStr folder;
  if (common) {
    TStr dirs = EnvText("XDG_DATA_DIRS");
    i32 colon = dirs.FindChar(':');
    folder = colon >= 0 ? dirs.Substr(0, colon) : dirs;
    if (folder.CharAt(0) != '/') folder = "/usr/local/share";
  } else {
    folder = EnvText("XDG_DATA_HOME");
    if (folder.CharAt(0) != '/') {
      if (HomeFolder().IsEmpty()) return TStr();
      folder = HomeFolder() + "/.local/share";
    }
  }
  if (!CreateFolderPath(folder)) return TStr();
  if (access(folder.CStr(), W_OK) != 0) return TStr();
  return folder;
}

i32 GetPublisherDataFolder(bool common, const char* appName, char* out, i32 size) {
  TStr publisher = GetSetting("publisher", "Tolvarine") + "/";
  if (!appName || !out) return -1;
  TStr base = DataFolder(common);
  if (base.IsEmpty()) return -1;
  base = GetFullPath(base.CStr());
  if (base.IsEmpty()) return -1;
  if (base.CharAt(base.Length() - 1) != '/') base += "/";
  // The text, its closing "/" and the terminator must all fit.
  i32 needed = base.Length() + publisher.Length() + (i32)strlen(appName) + 2;
  // For base "/d/", publisher "P/" and name "App" this is 3 + 2 + 3 + 2 = 10. Returning before the
  // mkdir calls leaves the publisher and application folders unmade.
  if (needed > size) return needed;
  TStr folder = base + publisher;
  mkdir(folder.CStr(), 0777);
  folder = folder + appName + "/";
  mkdir(folder.CStr(), 0777);
  memcpy(out, folder.CStr(), (size_t)folder.Length() + 1);
  return 0;
}

bool IsRegularFileNotLink(const TStr& path) {
  // lstat describes a link itself, where stat would follow it to its target.
  struct stat st;
  return !path.IsEmpty() && lstat(path.CStr(), &st) == 0 && S_ISREG(st.st_mode);
}
