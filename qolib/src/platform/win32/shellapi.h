// Stand-in: opening documents and links, our own declarations. Nothing goes through a
// shell: a link is handed to the desktop's opener ("xdg-open", by posix_spawn with an
// argument vector), and only http, https and mailto links are opened.
//
//   file = a link, no parameters    -> xdg-open <link>
//   file = a program, params = link -> the program, when its path is absolute and names
//                                      an executable file, with the link as its one
//                                      argument; a bare program name (no folder) is not
//                                      looked up on the search path: the link goes to
//                                      xdg-open, the desktop's browser
// Everything else (files, other schemes, verbs other than "open", a relative or
// missing program path) is refused and reported on standard error.
// Test configuration: shellapi_test_config.h.
#pragma once

#include "platform/win32/wintypes.h"

#define SE_ERR_FNF 2
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_NOASSOC 31

// A value above 32 on success, else one of the SE_ERR_ codes as the handle's value.
HINSTANCE ShellExecuteA(HWND window, LPCSTR verb, LPCSTR file, LPCSTR parameters,
                        LPCSTR folder, int show);
HINSTANCE ShellExecuteW(HWND window, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters,
                        LPCWSTR folder, int show);
