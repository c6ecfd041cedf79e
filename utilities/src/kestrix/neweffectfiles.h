// The files a new effect is written to: one script, or for a template of several
// systems a container of CreateFx lines and one numbered script per system.
#pragma once

#include <string>
#include <vector>

struct TEffectFile {
  std::string path;
  std::string text;
};

// The effect name typed in the wizard as a file name: ".lua" appended unless the name
// holds ".LUA" in any case.
std::string WithLuaExtension(const std::string& name);

// chosenPath: the file the user chose (folder F, base name N). A text holding "-P-"
// after its first character is a multi-system text: its header lines (trimmed, blank
// ones skipped) up to the first line holding "-P-" become the container's lines
// CreateFx{spec="N_pK.lua",<header>}; (each spec= value an escaped string literal) and section
// K (up to the next line holding "-P-"; empty lines dropped, one line feed after each
// line) becomes F/N_pK.lua. Any other text is written unchanged to chosenPath.
std::vector<TEffectFile> PlanNewEffectFiles(const std::string& chosenPath, const std::string& text);

// Writes every file under a temporary name beside it, then renames them into place, the
// container last. A file that cannot be written leaves the folder as it was; a rename
// failing part-way leaves the scripts already renamed and no container. *error holds
// "Failed to open file for writing.\n\nFile: %s\n\nPath: %s\n\n" and the reason.
bool WriteAllFiles(const std::vector<TEffectFile>& files, std::string* error);

// "Failed to open file for <what>.\n\nFile: %s\n\nPath: %s\n\n" with the file and the
// current folder: how New System names a file it cannot read or write.
std::string FileOpenFailure(const char* what, const std::string& file);

// Copies a file byte for byte over destination (replaced only once the copy is whole).
// Errors: "Failed to open file for reading..." or "...for writing..." with the file and
// the current folder, as the new-effect command shows them.
bool CopyFileBytes(const std::string& source, const std::string& destination, std::string* error);

// The folder of a path ("." for a bare name) and its file name.
std::string FolderOf(const std::string& path);
std::string FileNameOf(const std::string& path);
