// The user's own effect and container files on disk. A link the user made to one of them
// is written through to the file it names, so the link stays and the file changes; the
// bytes go through the engine's one safe writer, into the target's own folder.
#pragma once

#include <optional>
#include <string>

// The file a save of `path` replaces: the path itself, or, when it is a symbolic link,
// the file the link leads to (through every further link).
std::string UserFileTarget(const std::string& path);
// Writes the bytes as the whole file (through a link to its target); false with the
// reason when the file could not be written, which is then as it was.
bool WriteUserFile(const std::string& path, const std::string& bytes, std::string* reason);
// Why a save of `path` could not write the file (through a link), as the writer would
// say it: a write-protected file, a folder, a folder that takes no new file. Empty when it
// can. A question about replacing a file comes only after this, so that Yes is never
// followed by a refusal.
std::string UserFileWriteProblem(const std::string& path);
// The bytes the file holds now (through a link); nothing when it is not there or cannot
// be read.
std::optional<std::string> ReadUserFile(const std::string& path);
