// Full paths and the data folders the platform builds its "user:", "common:" and
// "desktop:" folders from. Folders follow XDG: the per-user data folder is
// $XDG_DATA_HOME (default ~/.local/share), the all-users one the first entry of
// $XDG_DATA_DIRS (default /usr/local/share), the desktop $XDG_DESKTOP_DIR, else the
// XDG user-dirs file, else ~/Desktop. Tests point these variables at their own folder.
#pragma once

#include "core/base/tstr.h"

// The absolute, lexically normalised form of a path ("." and ".." segments resolved,
// repeated "/" merged); relative paths start from the working directory. Empty when the
// path is empty or the result would not fit the system's path limit.
TStr GetFullPath(const char* path);
// Copies the desktop folder (created when missing) to out: 0 when it fits, else the
// length needed; -1 when out is null or there is no desktop folder.
i32 GetDesktopFolder(char* out, i32 size);
// <data folder>/<publisher>/<appName>/, created; "publisher" setting, default
// "Tolvarine". Returns 0; the length needed when size is too small (nothing created);
// -1 when appName or out is null or the data folder cannot be had (an all-users folder
// that cannot be written counts as missing, so the caller falls back).
i32 GetPublisherDataFolder(bool common, const char* appName, char* out, i32 size);
// Creates a folder and its missing parents; true when it exists afterwards.
bool CreateFolderPath(const TStr& path);
// A regular file that is itself no symbolic link: what code may be loaded from, since a
// link beside the program could name a library anywhere.
bool IsRegularFileNotLink(const TStr& path);
