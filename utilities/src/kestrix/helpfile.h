// The editor's help file and how it is opened: the desktop's opener ("xdg-open") started
// with an argument vector, never through a shell.
#pragma once

#include <string>

// The help file beside the program: <program folder>/../docs/qolib.chm.
std::string HelpFile(const std::string& programPath);

enum class THelpOpen { kOpened, kMissing, kNoOpener };

// Hands the help file to the desktop's opener; a missing file starts nothing.
THelpOpen OpenHelpFile(const std::string& programPath);
