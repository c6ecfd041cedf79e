// The start-up hook through which the file layer reaches the platform facade without
// depending on it: the platform registers its built-in memory files (the system cursor
// image) when the file name space starts.
#pragma once

// Called first by InitFileSystem.
typedef void (*TFileSystemStartHook)();
void SetFileSystemStartHook(TFileSystemStartHook hook);
void RunFileSystemStartHook();
