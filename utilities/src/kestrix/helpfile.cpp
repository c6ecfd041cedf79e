/*
 * Derives the help file's path from the program's path and starts the desktop's opener on it if a
 * regular file is there.
 */
#include "helpfile.h"

#include <sys/stat.h>

#include "runprogram.h"

std::string HelpFile(const std::string& programPath) {
  const size_t slash = programPath.find_last_of('/');
  // A program path without a slash counts as the current folder.
  const std::string folder = slash == std::string::npos ? "." : programPath.substr(0, slash);
  return folder + "/../docs/qolib.chm";
}

THelpOpen OpenHelpFile(const std::string& programPath) {
  const std::string file = HelpFile(programPath);
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return THelpOpen::kMissing;
  return StartProgram({"xdg-open", file}) ? THelpOpen::kOpened : THelpOpen::kNoOpener;
}
