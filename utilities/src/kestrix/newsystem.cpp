#include "newsystem.h"

#include <algorithm>
#include <filesystem>

#include "commandlimit.h"
#include "editor.h"
#include "userfile.h"

namespace {

// A file of the new effect that is there already: the layers that show it, if any.
struct TReplacedFile {
  std::string path;
  std::vector<int> layers;
  bool isContainer = false;
};

// The layers that show the file, each named, with whether it has changes of its own.
std::string LayersNamed(const TLayerList& layers, const std::vector<int>& shown) {
  std::string named;
  for (int i : shown)
    named += (named.empty() ? "" : ", ") + layers.LayerTitle(i) +
             (layers.Get(i).IsModified() ? ", which has changes of its own" : "");
  return named;
}

// "the file [p] already exists", or "... is open as <layers>".
std::string WhyAsked(const TLayerList& layers, const TReplacedFile& file) {
  return "the file [" + file.path + "] " +
         (file.layers.empty() ? "already exists" : "is open as " + LayersNamed(layers, file.layers));
}

std::vector<TReplacedFile> ReplacedFiles(const TLayerList& layers, const std::vector<TEffectFile>& files) {
  std::vector<TReplacedFile> replaced;
  for (size_t i = 0; i < files.size(); ++i) {
    TReplacedFile file{files[i].path, layers.LayersOf(files[i].path), i == 0 && files.size() > 1};
    std::error_code missing;
    if (!file.layers.empty() || std::filesystem::exists(file.path, missing)) replaced.push_back(std::move(file));
  }
  return replaced;
}

// The one question before New System writes over files: each named, with the layers that
// show it and what becomes of them.
std::string ReplaceQuestion(const TLayerList& layers, const std::vector<TReplacedFile>& replaced, bool append) {
  std::string question;
  if (replaced.size() == 1) {
    question = WhyAsked(layers, replaced[0]) + ".";
    question[0] = 'T';
  } else {
    question = "These files of the new effect exist already:";
    for (const TReplacedFile& file : replaced)
      question += "\n[" + file.path + "]" + (file.layers.empty() ? "" : ", open as " + LayersNamed(layers, file.layers));
  }
  int listed = 0, changed = 0;
  std::string fates;
  for (const TReplacedFile& file : replaced) {
    listed += int(file.layers.size());
    for (int i : file.layers) changed += layers.Get(i).IsModified() ? 1 : 0;
    // In place of the layers, every layer closes anyway.
    if (!append || file.layers.empty()) continue;
    fates += file.isContainer ? "\nThe new effect's systems take the place of the layers of [" + file.path + "]."
                              : "\nEvery layer of [" + file.path + "] then shows the new effect.";
  }
  if (!fates.empty()) question += "\n" + fates;
  if (changed > 0)
    question += std::string("\n\n") + (listed == 1 ? "That layer's" : "Those layers'") +
                " changes are not saved: the new effect replaces them.";
  return question + "\n\nReplace " + (replaced.size() == 1 ? "it" : "them") +
         " with the new effect? No chooses another name; Cancel ends New System.";
}

// Before anything is written: a file that could not be written refuses the command at
// once (kFailed); the files that are there are asked about.
TNewEffectWrite CheckTargets(TEditor& editor, const std::vector<TEffectFile>& files, bool append, std::string* error) {
  TLayerList& layers = editor.GetLayers();
  for (const TEffectFile& file : files) {
    const std::string problem = UserFileWriteProblem(file.path);
    if (!problem.empty()) {
      if (error) *error = FileOpenFailure("writing", file.path) + problem;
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
  // The texts compared are the ones the question speaks of.
  if (layers.GetSelected() >= 0) layers.Get(layers.GetSelected()).text = editor.GetPage().GetText();
  const std::vector<TReplacedFile> replaced = ReplacedFiles(layers, files);
  if (replaced.empty()) return TNewEffectWrite::kWritten;
  const TReplaceAnswer answer = editor.GetView().AskReplaceForNewEffect(ReplaceQuestion(layers, replaced, append));
  if (answer == TReplaceAnswer::kReplace) return TNewEffectWrite::kWritten;
  for (const TReplacedFile& file : replaced)
    OutputText((answer == TReplaceAnswer::kOtherName ? "Not replaced: " : "New particle aborted: ") +
               WhyAsked(layers, file));
  return answer == TReplaceAnswer::kOtherName ? TNewEffectWrite::kOtherName : TNewEffectWrite::kCancelled;
}

// The layers that show any file of the new effect, in row order.
std::vector<int> LayersOfFiles(const TLayerList& layers, const std::vector<TEffectFile>& files) {
  std::vector<int> shown;
  for (const TEffectFile& file : files)
    for (int i : layers.LayersOf(file.path))
      if (std::find(shown.begin(), shown.end(), i) == shown.end()) shown.push_back(i);
  std::sort(shown.begin(), shown.end());
  return shown;
}

}  // namespace

TNewEffectWrite WriteNewEffect(TEditor& editor, const std::vector<TEffectFile>& files, bool append, std::string* error) {
  TLayerList& layers = editor.GetLayers();
  const TNewEffectWrite checked = CheckTargets(editor, files, append, error);
  if (checked != TNewEffectWrite::kWritten) return checked;
  // Asked before anything is written, so that a Cancel leaves no file behind. A layer
  // whose file the new effect replaces is not offered a save the write would undo.
  if (!append && !layers.ConfirmClosingAllBut(LayersOfFiles(layers, files))) return TNewEffectWrite::kCancelled;
  if (!WriteAllFiles(files, error)) return TNewEffectWrite::kFailed;
  if (!append) {
    layers.DeleteAll();
    editor.GetHistory().Clear();
    return TNewEffectWrite::kWritten;
  }
  // A container's text is no effect: its layers wait for its systems (OpenNewEffect).
  for (size_t i = files.size() > 1 ? 1 : 0; i < files.size(); ++i) layers.ShowWrittenFile(files[i].path, files[i].text);
  return TNewEffectWrite::kWritten;
}

void OpenNewEffect(TEditor& editor, const std::vector<TEffectFile>& files, bool append) {
  if (files.empty()) return;
  TLayerList& layers = editor.GetLayers();
  const std::string& path = files[0].path;
  const TCommandLimit command;
  if (append && files.size() > 1) {
    const std::vector<int> replaced = layers.LayersOf(path);
    if (!replaced.empty()) return layers.LoadInPlaceOf(replaced, path);
  }
  // A file that is a layer already stays that layer, showing the new effect.
  if (append && layers.SelectOpenFile(path) >= 0) return;
  const int before = layers.GetCount();
  layers.LoadLayer(path, false);
  // Added to the layers, the new effect's first system is the one selected.
  if (append && layers.GetCount() > before && layers.GetSelected() != before) layers.SelectLayer(before);
}
