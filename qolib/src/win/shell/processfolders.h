// The process's paths as engine strings: each read into a buffer that grows until the
// whole path fits, so no path is ever cut short.
#pragma once

#include "core/base/tstr.h"

TStr GetExecutablePath();
TStr GetCurrentFolder();
TStr GetSystemFolder();
// The short form of a path; the path itself when the system has none for it.
TStr ShortenPath(const TStr& path);
// The folder part of a path, up to and with its last separator ("/" or "\").
TStr FolderOfPath(const TStr& path);
