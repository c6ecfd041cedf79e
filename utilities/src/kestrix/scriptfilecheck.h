// Whether a file can become a layer: it must be there, readable, and hold script text. A
// binary file shown as text and saved again would be rewritten beyond repair, so it is
// refused before anything changes.
#pragma once

#include <string>

// Empty when the bytes are script text; else why not, as a sentence. Script text is not
// empty and holds no NUL byte and no control character other than tab, line feed,
// vertical tab, form feed and carriage return.
std::string ScriptTextProblem(const std::string& bytes);
// The same for a file on disk, with why it cannot be read where it cannot.
std::string EffectFileProblem(const std::string& path);
