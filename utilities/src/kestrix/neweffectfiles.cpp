#include "neweffectfiles.h"

#include "scriptliteral.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "containerfile.h"
#include "controlcall.h"
#include "editor.h"
#include "core/files/safewriter.h"
#include "gamefolder.h"
#include "userfile.h"

namespace {

std::string FileError(const char* what, const std::string& file) {
  return std::string("Failed to open file for ") + what + ".\n\nFile: " + file + "\n\nPath: " + GetCurrentDirectoryText() + "\n\n";
}

std::string StemOf(const std::string& path) {
  const std::string name = FileNameOf(path);
  const size_t dot = name.rfind('.');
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
    files[0].text += "CreateFx{spec=" + QuotedLiteral(base + "_p" + std::to_string(++k) + ".lua") + "," + header + "};\n";
  }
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
  for (const TEffectFile& file : files) {
    writers.push_back(std::make_unique<TSafeWriter>());
    if (!writers.back()->Begin(UserFileTarget(file.path).c_str()) || !writers.back()->Write(file.text.data(), file.text.size())) {
      if (error) *error = FileError("writing", file.path) + writers.back()->GetReason().CStr();
      return false;
    }
  }
  // The container (the first file) goes into place last: a rename failing part-way never
  // leaves a container that names scripts still missing.
  for (size_t n = 0; n < files.size(); ++n) {
    const size_t i = (n + 1) % files.size();
    if (!writers[i]->Commit()) {
      if (error) *error = FileError("writing", files[i].path) + writers[i]->GetReason().CStr();
      return false;
    }
  }
  return true;
}

namespace {

// The layers that show the file, each named, with whether it has changes of its own.
std::string LayersNamed(const TLayerList& layers, const std::vector<int>& shown) {
  std::string named;
  for (int i : shown)
    named += (named.empty() ? "" : ", ") + layers.LayerTitle(i) +
             (layers.Get(i).IsModified() ? ", which has changes of its own" : "");
  return named;
}

// Before anything is written: a file that could not be written refuses the command at
// once (kFailed); a file that exists is asked about, one that stays open as a layer with
// the question naming those layers. kCancelled when the user keeps any of them.
TNewEffectWrite CheckTargets(TEditor& editor, const std::vector<TEffectFile>& files, bool append, std::string* error) {
  TLayerList& layers = editor.GetLayers();
  for (const TEffectFile& file : files) {
    const std::string problem = UserFileWriteProblem(file.path);
    if (!problem.empty()) {
      if (error) *error = FileError("writing", file.path) + problem;
      return TNewEffectWrite::kFailed;
    }
    // The layers stay: the container that places some of them must keep its lines.
    if (append && layers.IsOpenContainer(file.path)) {
      if (error)
        *error = "The file [" + file.path +
                 "] is an open container, which places open layers: the new effect cannot replace it.\n\n"
                 "Choose another name.";
      return TNewEffectWrite::kFailed;
    }
  }
  std::vector<std::string> existing;
  for (const TEffectFile& file : files) {
    // Layers that close anyway need no question of their own.
    const std::vector<int> shown = append ? layers.LayersOf(file.path) : std::vector<int>();
    if (shown.empty()) {
      std::error_code missing;
      if (std::filesystem::exists(file.path, missing)) existing.push_back(file.path);
      continue;
    }
    const std::string named = LayersNamed(layers, shown);
    if (!editor.GetView().ConfirmSaveOverLayers("The file [" + file.path + "] is open as " + named +
                                                ".\n\nWrite the new effect to it? Every layer of that file then shows "
                                                "the new effect; changes of their own are lost.")) {
      OutputText("New particle aborted: the file [" + file.path + "] is open as " + named);
      return TNewEffectWrite::kCancelled;
    }
  }
  if (existing.empty()) return TNewEffectWrite::kWritten;
  std::string question;
  if (existing.size() == 1) {
    question = "The file [" + existing[0] + "] already exists.\n\nReplace it with the new effect?";
  } else {
    question = "These files of the new effect exist already:\n";
    for (const std::string& path : existing) question += "[" + path + "]\n";
    question += "\nReplace them all?";
  }
  if (editor.GetView().ConfirmReplaceFiles("New System", question)) return TNewEffectWrite::kWritten;
  for (const std::string& path : existing) OutputText("New particle aborted: the file [" + path + "] already exists");
  return TNewEffectWrite::kCancelled;
}

}  // namespace

TNewEffectWrite WriteNewEffect(TEditor& editor, const std::vector<TEffectFile>& files, bool append, std::string* error) {
  TLayerList& layers = editor.GetLayers();
  const TNewEffectWrite checked = CheckTargets(editor, files, append, error);
  if (checked != TNewEffectWrite::kWritten) return checked;
  // Asked before anything is written, so that a Cancel leaves no file behind.
  if (!append && !layers.ConfirmClosingAll()) return TNewEffectWrite::kCancelled;
  if (!WriteAllFiles(files, error)) return TNewEffectWrite::kFailed;
  if (!append) {
    layers.DeleteAll();
    editor.GetHistory().Clear();
    return TNewEffectWrite::kWritten;
  }
  for (const TEffectFile& file : files) layers.ShowWrittenFile(file.path, file.text);
  return TNewEffectWrite::kWritten;
}

bool CopyFileBytes(const std::string& source, const std::string& destination, std::string* error) {
  std::ifstream in(source, std::ios::binary);
  std::string bytes;
  if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in.is_open() || in.bad()) {
    if (error) *error = FileError("reading", source);
    return false;
  }
  return WriteAllFiles({{destination, bytes}}, error);
}
