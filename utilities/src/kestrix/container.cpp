/*
 * Turns the open layers into a container's text and back: saving collects one entry per layer,
 * asks before it replaces a file with other contents, and writes the container before the layers'
 * own files. ContainerEntries is shared by the check before a save and by the save itself, so both
 * refuse for the same reasons. Loading works from entries a check has already gathered and records
 * one action for each. Entries and layers are matched by index, so the layer list must stay as it
 * is between collecting entries and using them.
 */
#include "container.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <vector>

#include "actions.h"
#include "containercheck.h"
#include "containerfile.h"
#include "core/script/scriptbudget.h"
#include "editor.h"
#include "fileidentity.h"
#include "fxsprite.h"
#include "userfile.h"

namespace {

// The container's lines for the open layers, in list order, with the layer numbers it
// writes; false, with *reason naming the layer, when a layer's file cannot be named.
bool ContainerEntries(TEditor& editor, const std::string& path, std::vector<TContainerEntry>* entries,
                      std::string* reason) {
  TLayerList& layers = editor.GetLayers();
  std::vector<std::optional<i32>> read;
  bool reordered = false;
  u64 lastPlace = 0;
  for (int i = 0; i < layers.GetCount(); ++i) {
    const TLayer& layer = layers.Get(i);
    if (layer.containerPlace != 0) {
      // Compares with the highest place met so far: places 1, 3, 2 count as reordered at the 2.
      // Layers with place 0 are left out, so they do not make the list look reordered.
      reordered = reordered || layer.containerPlace < lastPlace;
      lastPlace = std::max(lastPlace, layer.containerPlace);
    }
    TContainerEntry entry;
    std::string why;
    entry.spec = ContainerEntryNameFor(path, layer.path, &why);
    if (entry.spec.empty()) {
      *reason = "the layer " + layer.name + " [" + layer.path + "] cannot be named in it: " + why;
      return false;
    }
    editor.GetPreview().GetSystemPosition(i, entry.x, entry.y);
    entries->push_back(entry);
    // Pushed together with the entry, so that numbers[i] below belongs to entries[i]; a layer
    // without a number from a container line adds an empty optional.
    read.push_back(layer.containerLayer);
  }
  const std::vector<i32> numbers = ContainerLayerNumbers(read, !reordered);
  for (size_t i = 0; i < numbers.size(); ++i) (*entries)[i].layer = numbers[i];
  return true;
}

// The layers whose number the save changed from the one their container line gave,
// "name (read -> written)"; empty when none did.
std::string ChangedNumbers(TEditor& editor, const std::vector<TContainerEntry>& entries) {
  std::string changed;
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::optional<int>& read = editor.GetLayers().Get(int(i)).containerLayer;
    // A layer that had no number before cannot have had it changed, so it is not reported.
    if (!read || *read == entries[i].layer) continue;
    changed += (changed.empty() ? "" : ", ") + editor.GetLayers().Get(int(i)).name + " (" + std::to_string(*read) +
               " -> " + std::to_string(entries[i].layer) + ")";
  }
  return changed;
}

}  // namespace

bool ContainerText(TEditor& editor, const std::string& path, std::string* text, std::string* reason) {
  std::vector<TContainerEntry> entries;
  // On failure *text is left as it was and only *reason is set.
  if (!ContainerEntries(editor, path, &entries, reason)) return false;
  *text = ContainerTextOf(entries);
  return true;
}

namespace {

void RefuseContainerSave(TEditor& editor, const std::string& path, const std::string& reason) {
  OutputText("Couldn't save container file [" + path + "]");
  editor.GetView().ReportError("Couldn't save container file [" + path + "]: " + reason + ".");
}

}  // namespace

std::string ContainerSaveProblem(TEditor& editor, const std::string& path) {
  std::string text, reason;
  // The text is built just to learn whether each layer can be named; it is then dropped, and the
  // file itself is tested next.
  if (!ContainerText(editor, path, &text, &reason)) return reason;
  return UserFileWriteProblem(path);
}

bool SaveContainerAsking(TEditor& editor, const std::string& path, bool saveAs) {
  // Refused before any question: a Yes must never be followed by a refusal.
  const std::string problem = ContainerSaveProblem(editor, path);
  if (!problem.empty()) {
    RefuseContainerSave(editor, path, problem);
    return false;
  }
  std::string question = ContainerReplaceQuestion(editor, path);
  const std::string& own = editor.GetLayers().GetContainerPath();
  std::error_code missing;
  // The container's own file is compared by identity, so choosing it in Save As under another
  // spelling of its path does not bring up the plain overwrite question. The error code keeps
  // exists() from throwing; a path that cannot be examined counts as not there.
  if (question.empty() && saveAs && (own.empty() || FileIdentity(own) != FileIdentity(path)) &&
      std::filesystem::exists(path, missing))
    question = "The file [" + path + "] already exists.\n\nReplace it?";
  // An empty question means there is nothing to confirm, and the save goes ahead without a dialog.
  if (!question.empty() &&
      !editor.GetView().ConfirmReplaceFiles(saveAs ? "Save Container As" : "Save Container", question)) {
    OutputText("Container not saved: the file [" + path + "] stays as it was");
    return false;
  }
  return SaveContainer(editor, path);
}

bool SaveContainer(TEditor& editor, const std::string& path) {
  std::vector<TContainerEntry> entries;
  std::string reason;
  // The order matters: when a layer cannot be named, the write is not reached and the old file
  // stays. Whichever step fails fills the reason.
  if (!ContainerEntries(editor, path, &entries, &reason) || !WriteUserFile(path, ContainerTextOf(entries), &reason)) {
    RefuseContainerSave(editor, path, reason);
    return false;
  }
  const std::string changed = ChangedNumbers(editor, entries);
  // Runs after the container is written. A layer that fails to save does not take the container
  // back: the path is still remembered below, and false is returned for the layers.
  const bool layersSaved = editor.GetLayers().SaveAll();
  OutputText("particle container file saved.");
  if (!changed.empty())
    OutputText("Layer numbers changed so that a game stacks the effects as the list shows them: " + changed);
  editor.GetLayers().ContainerSaved(path);
  return layersSaved;
}

namespace {

std::string LayerCount(size_t count) { return std::to_string(count) + (count == 1 ? " layer" : " layers"); }

// What a container naming `named` becomes when it names `open` (files by identity, in
// order): the files added and removed, counted each time they are named, and whether the
// files both name come in another order.
std::string LayerChanges(const std::vector<std::string>& named, const std::vector<std::string>& open) {
  // Works on multisets because a file may be named several times. With named A, B, B, C and open
  // B, A, D, the kept files are B, A in the open order and A, B in the named order, which gives "1
  // layer added, 2 layers removed, the order changed".
  std::multiset<std::string> left(named.begin(), named.end()), kept;
  std::vector<std::string> openKept, namedKept;
  for (const std::string& file : open) {
    const auto found = left.find(file);
    if (found == left.end()) continue;
    // Erasing by iterator takes out one copy; erasing by value would take every copy and miscount
    // repeated files.
    left.erase(found);
    kept.insert(file);
    openKept.push_back(file);
  }
  for (const std::string& file : named) {
    const auto found = kept.find(file);
    if (found == kept.end()) continue;
    kept.erase(found);
    namedKept.push_back(file);
  }
  std::vector<std::string> changes;
  if (open.size() > openKept.size()) changes.push_back(LayerCount(open.size() - openKept.size()) + " added");
  if (named.size() > namedKept.size()) changes.push_back(LayerCount(named.size() - namedKept.size()) + " removed");
  // Both lists hold the same files the same number of times, so a difference can only be their
  // order.
  if (openKept != namedKept) changes.push_back("the order changed");
  std::string text;
  for (const std::string& change : changes) text += (text.empty() ? "" : ", ") + change;
  return text;
}

}  // namespace

std::string ContainerReplaceQuestion(TEditor& editor, const std::string& path) {
  std::string text;
  // A file that cannot be read gives no question here; with saveAs the caller still asks about one
  // that exists.
  if (!ReadContainerFile(path, &text)) return "";
  std::vector<std::string> named, open;
  {
    TContainerReader reader;
    // Declared after the reader so that it ends first, while the script state it limits still
    // exists.
    TScriptBudget budget(reader.GetState(), kLoadBudgetMs);
    // The result is not looked at: a script that fails part way is compared by the entries it
    // placed until then.
    reader.Read(text, path);
    // A line that names no file names no open layer's either.
    for (const TContainerEntry& entry : reader.GetEntries())
      named.push_back(entry.problem.empty() ? FileIdentity(ContainerEntryPath(ContainerFolder(path), entry.spec)) : "");
  }
  TLayerList& layers = editor.GetLayers();
  for (int i = 0; i < layers.GetCount(); ++i) open.push_back(layers.Get(i).Identity());
  if (!IsContainerText(text))
    return "The file [" + path + "] is no container file. Saving replaces it with a container of all " +
           std::to_string(open.size()) + " open layers.\n\nReplace it?";
  // Equal lists mean the same files, equally often and in the same order; positions and layer
  // numbers are not compared, so changes to those alone raise no question.
  if (named == open) return "";
  return "The container file [" + path + "] names " + LayerCount(named.size()) + ". Saving replaces it with a container of all " + std::to_string(open.size()) + " open layers: " +
         LayerChanges(named, open) + ".\n\nReplace it?";
}

bool PlaceContainer(TEditor& editor, const TCheckedContainer& placed, const std::string& folder, const std::string& path) {
  if (!placed.error.empty()) {
    OutputText("-------------------");
    OutputText("Couldn't load container file [" + path + "]: " + placed.error);
  }
  bool allLoaded = placed.error.empty();
  TLayerList& layers = editor.GetLayers();
  for (const TContainerEntry& entry : placed.entries) {
    // With no room left the remaining entries are dropped at once, and false marks the container
    // as incompletely loaded.
    if (!layers.HasRoomInOpen()) return false;
    if (!entry.problem.empty()) {
      OutputText("ERROR: Couldn't load a particle of container file [" + path + "]: " + entry.problem);
      allLoaded = false;
      // A bad entry does not end the load; the ones after it are still placed.
      continue;
    }
    // Taken before recording, because a recorded action does not prove that its layer loaded: if 4
    // layers are still 4 afterwards, the load failed.
    const int before = layers.GetCount();
    const std::string file = ContainerEntryPath(folder, entry.spec);
    // While the history replays, the rows after this one add the layers.
    if (editor.Record<AddLayerAction>(file, TVec2(entry.x, entry.y), entry.layer) && layers.GetCount() == before)
      allLoaded = false;
  }
  return allLoaded;
}
