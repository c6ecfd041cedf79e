/*
 * Turns the text of a new effect into a list of files and puts such a list on disk.
 * PlanNewEffectFiles only computes paths and texts, with the container or single script at index
 * 0, and WriteAllFiles relies on that position when it orders its renames. CopyFileBytes goes
 * through the same writer with a list of one, so both report failures in the wording of
 * FileOpenFailure.
 */
#include "neweffectfiles.h"

#include "scriptliteral.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "controlcall.h"
#include "core/files/safewriter.h"
#include "gamefolder.h"
#include "userfile.h"

std::string FileOpenFailure(const char* what, const std::string& file) {
  return std::string("Failed to open file for ") + what + ".\n\nFile: " + file + "\n\nPath: " + GetCurrentDirectoryText() + "\n\n";
}

namespace {

std::string StemOf(const std::string& path) {
  const std::string name = FileNameOf(path);
  const size_t dot = name.rfind('.');
  // A name whose only dot comes first, such as ".lua", is its own stem, so the stem is not empty.
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string WithLuaExtension(const std::string& name) {
  std::string upper = name;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  // The match may stand anywhere: "Fire.Lua" and "a.lua.bak" stay as they are, "fire" becomes
  // "fire.lua".
  return upper.find(".LUA") == std::string::npos ? name + ".lua" : name;
}

std::vector<TEffectFile> PlanNewEffectFiles(const std::string& chosenPath, const std::string& text) {
  if (text.size() < 2 || text.find("-P-", 1) == std::string::npos) return {{chosenPath, text}};
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  const std::string folder = FolderOf(chosenPath), base = StemOf(chosenPath);
  std::vector<TEffectFile> files{{chosenPath, ""}};
  size_t i = 0;
  int k = 0;
  for (; i < lines.size() && lines[i].find("-P-") == std::string::npos; ++i) {
    const std::string header(TrimSpace(lines[i]));
    if (header.empty()) continue;
    // The number rises only for headers that are not blank, and spec holds the bare file name
    // without the folder.
    files[0].text += "CreateFx{spec=" + QuotedLiteral(base + "_p" + std::to_string(++k) + ".lua") + "," + header + "};\n";
  }
  // Counting restarts so that section K gets the name header K was given: with base "fire", the
  // second of each meets at "fire_p2.lua". They pair up only when there are as many non-blank
  // headers as marker lines.
  k = 0;
  while (i < lines.size()) {
    ++i;  // the marker line that opens this section
    TEffectFile section{folder + "/" + base + "_p" + std::to_string(++k) + ".lua", ""};
    for (; i < lines.size() && lines[i].find("-P-") == std::string::npos; ++i) section.text += lines[i] + "\n";
    files.push_back(std::move(section));
  }
  return files;
}

bool WriteAllFiles(const std::vector<TEffectFile>& files, std::string* error) {
  // Every file is written whole before any replaces its target.
  std::vector<std::unique_ptr<TSafeWriter>> writers;
  // Writer i belongs to file i; all stay alive in the vector until the second loop commits them.
  for (const TEffectFile& file : files) {
    writers.push_back(std::make_unique<TSafeWriter>());
    if (!writers.back()->Begin(UserFileTarget(file.path).c_str()) || !writers.back()->Write(file.text.data(), file.text.size())) {
      if (error) *error = FileOpenFailure("writing", file.path) + writers.back()->GetReason().CStr();
      return false;
    }
  }
  // The container (the first file) goes into place last: a rename failing part-way never
  // leaves a container that names scripts still missing.
  for (size_t n = 0; n < files.size(); ++n) {
    // For three files the order is 1, 2, 0; for a single file it is 0.
    const size_t i = (n + 1) % files.size();
    if (!writers[i]->Commit()) {
      if (error) *error = FileOpenFailure("writing", files[i].path) + writers[i]->GetReason().CStr();
      return false;
    }
  }
  return true;
}

bool CopyFileBytes(const std::string& source, const std::string& destination, std::string* error) {
  std::ifstream in(source, std::ios::binary);
  std::string bytes;
  // The source is read whole before the destination is touched, and an empty source gives an empty
  // copy.
  if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in.is_open() || in.bad()) {
    if (error) *error = FileOpenFailure("reading", source);
    return false;
  }
  return WriteAllFiles({{destination, bytes}}, error);
}
