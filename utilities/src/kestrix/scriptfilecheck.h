// Whether a file can become a layer: it must be there, readable, and hold script text. A
// binary file shown as text and saved again would be rewritten beyond repair, so it is
// refused before anything changes.
#pragma once

#include <string>

// Empty when the bytes are script text; else why not, as a sentence. Script text is not
// empty and holds no NUL byte and no control character other than tab, line feed,
// vertical tab, form feed and carriage return.
std::string ScriptTextProblem(const std::string& bytes);
// The same for a file on disk, with why it cannot be read where it cannot; a file longer
// than kMaxScriptFileBytes is refused by its size, before it is read. When there is no
// problem and `text` is given, it gets the file's bytes.
std::string EffectFileProblem(const std::string& path, std::string* text = nullptr);
// Empty unless the text ends lines with a CR alone, which the script loader does not take
// for a line end (only a line feed ends a line): else a warning naming the file and
// saying what the loader reads instead. Such a file still opens as it is.
std::string LoneCrLineEndsWarning(const std::string& path, const std::string& bytes);
