/*
 * Decides whether a file can be opened as script text and words the reason when it cannot. The
 * file's kind, access and size are tested before its bytes are read, and the bytes are then judged
 * by the same test that serves text already in memory. Line ends are looked at apart from this,
 * since lone CRs bring a warning and no refusal.
 */
#include "scriptfilecheck.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "enginefile.h"

std::string ScriptTextProblem(const std::string& bytes) {
  if (bytes.empty()) return "The file is empty.";
  // Games may run scripts stored as UTF-16; the editor keeps script text as 8-bit bytes.
  if (bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF')))
    return "The file is UTF-16 text; the editor edits 8-bit (UTF-8) script text only.";
  // The UTF-16 marks had to be tested earlier: FF and FE pass here, and such text would be called
  // binary at its first NUL.
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    // Bytes from 0x80 up pass without a check that they form valid UTF-8.
    if (c >= 0x20 || (c >= '\t' && c <= '\r')) continue;
    return "The file holds binary data (byte " + std::to_string(c) + " at offset " + std::to_string(i) +
           "), not script text.";
  }
  return "";
}

std::string EffectFileProblem(const std::string& path, std::string* text) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0)
    return errno == ENOENT ? "The file does not exist." : std::string("The file cannot be read (") + strerrordesc_np(errno) + ").";
  if (S_ISDIR(st.st_mode)) return "The path is a folder.";
  // Only a regular file has a size to test below, and opening a pipe could block.
  if (!S_ISREG(st.st_mode)) return "The path is not a regular file.";
  if (access(path.c_str(), R_OK) != 0) return std::string("The file cannot be read (") + strerrordesc_np(errno) + ").";
  if (static_cast<unsigned long long>(st.st_size) > kMaxScriptFileBytes) return TooLongFileProblem(size_t(st.st_size));
  std::string bytes;
  size_t length = 0;
  std::string failure;
  const TFileRead read = ReadScriptFile("::" + path, &bytes, &length, &failure);
  // The size is tested again by the read, as the file may have grown since the stat.
  if (read == TFileRead::kTooLong) return TooLongFileProblem(length);
  if (read == TFileRead::kFailed) return FailedFileProblem(failure);
  if (read != TFileRead::kRead) return "The file cannot be read.";
  const std::string problem = ScriptTextProblem(bytes);
  // On a problem the caller's `text` stays as it was.
  if (problem.empty() && text) *text = std::move(bytes);
  return problem;
}

std::string LoneCrLineEndsWarning(const std::string& path, const std::string& bytes) {
  // A CR ends no line for the loader unless a line feed follows it (after more CRs).
  size_t lone = 0;
  // Goes run by run: `run` ends up just past the CRs that start at `i`, and equals `i` when there
  // are none.
  for (size_t i = 0; i < bytes.size();) {
    size_t run = i;
    while (run < bytes.size() && bytes[run] == '\r') ++run;
    if (run == i) {
      ++i;
      continue;
    }
    // In "a\r\r\nb\rc" the first two CRs belong to the line feed and count nothing, while the one
    // after "b" counts one. CRs at the very end of the text count too.
    if (run == bytes.size() || bytes[run] != '\n') lone += run - i;
    i = run;
  }
  if (lone == 0) return "";
  // Without any line feed the whole text is one line to the loader, so no count is given.
  const std::string read = bytes.find('\n') == std::string::npos
                               ? "reads the whole file as one line"
                               : "reads each of the " + std::to_string(lone) + " lines ended so as one line with the next";
  return "The file [" + path + "] ends its lines with CR alone. The script loader ends a line only at a line feed " +
         "(LF), so it " + read + ": a \"--\" comment hides everything after it on that line, and the effect does " +
         "not run as the Script page shows it. The file was not changed; save it with LF or CR LF line ends.";
}
