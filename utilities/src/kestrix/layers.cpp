#include "layers.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <numeric>

#include "actions.h"
#include "container.h"
#include "containercheck.h"
#include "containerfile.h"
#include "core/files/filemap.h"
#include "core/script/scriptbudget.h"
#include "editor.h"
#include "fxsprite.h"
#include "neweffectfiles.h"
#include "scriptfilecheck.h"
#include "userfile.h"

std::string TLayerList::FileNameOf(const std::string& path) { return ::FileNameOf(path); }

std::string TLayerList::NameOf(const std::string& path) {
  std::string name = FileNameOf(path);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

std::string TLayerList::SaveAsPath(const std::string& path) {
  std::string upper = path;
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  return upper.find(".LUA") == std::string::npos ? path + ".lua" : path;
}

TLayerList::TLoadResult TLayerList::LoadLayer(const std::string& path, bool newEmpty) {
  TRecordingPause pause(mEditor);
  TAnimWindow& preview = mEditor.GetPreview();
  if (newEmpty) {
    preview.LoadParticle(" ");
    AppendLayer(path, path + ".lua", preview.GetScriptText());
    SelectLayer(GetCount() - 1);
    return kLoadedEffect;
  }
  // Textures beside the script resolve through its folder.
  const std::string folder = ContainerFolder(path);
  if (!folder.empty()) MountFolder(folder.c_str(), "");

  std::string text;
  const bool read = ReadEngineFile(path, &text);
  if (read) {
    const std::string problem = ScriptTextProblem(text);
    if (!problem.empty()) {
      ReportUnloadable(path, problem);
      return kLoadFailed;
    }
    const std::string warning = LoneCrLineEndsWarning(path, text);
    if (!warning.empty()) {
      OutputText("WARNING: " + warning);
      mEditor.GetView().ReportWarning(warning);
    }
  }
  if (read && IsContainerText(text)) {
    // Opened directly, the whole tree of containers is followed first, unless this
    // command's check followed these very bytes; inside it, each container is checked
    // against the ones loading around it.
    const bool outermost = mLoadingContainers.empty();
    const bool checked = outermost && mChecked && mChecked->path == path && mChecked->text == text;
    if (outermost) mChecked.reset();
    std::string problem;
    if (!outermost)
      problem = ContainerNestingProblem(mLoadingContainers, path);
    else if (!checked)
      problem = ContainerProblem(path, text, false);
    if (!problem.empty()) {
      ReportUnloadable(path, problem);
      return kLoadFailed;
    }
    if (outermost) mOpen = TContainerOpen();
    mLoadingContainers.push_back(path);
    const bool whole = RunContainer(mEditor, text, folder, path) && !mOpen.refused;
    mLoadingContainers.pop_back();
    // Saving over a container that did not load whole would lose what it holds.
    mContainerPath = whole ? path : std::string();
    if (GetCount() > 0) SelectFirstOfOpen();
    return kLoadedOther;
  }
  // Loading the effect and the run that builds its controls share one limit.
  TScriptBudget opening(nullptr, kLoadBudgetMs);
  const int result = preview.LoadParticle(path);
  if (result < 0) return kLoadFailed;
  if (result > 0) return kLoadedOther;
  mEditor.GetPage().SetText(preview.GetScriptText());
  AppendLayer(NameOf(path), path, preview.GetScriptText());
  if (read) Get(GetCount() - 1).diskText = text;
  // A container may place one effect twice; a save of either layer keeps both in step.
  const std::vector<int> others = OtherLayersOf(GetCount() - 1, path);
  if (!others.empty()) OutputText("File [" + path + "] is also open as " + LayerTitle(others.front()));
  SelectLayer(GetCount() - 1);
  if (!mLoadingContainers.empty()) {
    ++mOpen.layers;
    if (GetCount() == 1) mOpen.firstLeft = opening.GetMsLeft();
  }
  return kLoadedEffect;
}

void TLayerList::SelectFirstOfOpen() {
  // A layer open before this open keeps a limit of its own.
  std::optional<TScriptBudget> rest;
  if (mOpen.firstLeft) rest.emplace(nullptr, *mOpen.firstLeft);
  SelectLayer(0);
  if (rest) mOpen.firstLeft = rest->GetMsLeft();
}

bool TLayerList::HasRoomInOpen() {
  const bool memoryFull = TScriptBudget::IsSharedMemoryFull();
  if (mOpen.layers < kMaxOpenLayers && !memoryFull) return true;
  if (!mOpen.refused && !mLoadingContainers.empty())
    ReportUnloadable(mLoadingContainers.front(),
                     memoryFull ? MemoryFullProblem(mOpen.layers) : TooManyLayersProblem(kMaxOpenLayers + 1));
  mOpen.refused = true;
  return false;
}

void TLayerList::AddLayerFile(const std::string& path) {
  if (SelectOpenFile(path) >= 0) return;
  const TOpenCheck check(*this, path);
  if (check.IsLoadable()) mEditor.Record<AddLayerAction>(path);
}

int TLayerList::SelectOpenFile(const std::string& path) {
  const int open = FindPath(path);
  if (open < 0) return -1;
  // A file opened by hand that a layer shows already is that layer.
  OutputText("File [" + path + "] is already open as layer " + Get(open).name);
  SelectLayer(open);
  return open;
}

bool TLayerList::CheckLoadable(const std::string& path) {
  std::string containerText;
  return CheckFile(path, &containerText);
}

bool TLayerList::CheckFile(const std::string& path, std::string* containerText) {
  std::string problem = EffectFileProblem(path), text;
  const bool container = problem.empty() && ReadContainerFile(path, &text) && IsContainerText(text);
  if (container) problem = ContainerProblem(path, text, true);
  if (!problem.empty()) {
    ReportUnloadable(path, problem);
    return false;
  }
  if (container) *containerText = std::move(text);
  return true;
}

TLayerList::TOpenCheck::TOpenCheck(TLayerList& layers, const std::string& path) : mLayers(layers) {
  std::string text;
  mLoadable = layers.CheckFile(path, &text);
  if (mLoadable && !text.empty()) layers.mChecked = TCheckedFile{path, std::move(text)};
}

// A command that did not load what it checked leaves nothing for a later one.
TLayerList::TOpenCheck::~TOpenCheck() { mLayers.mChecked.reset(); }

void TLayerList::ReportUnloadable(const std::string& path, const std::string& problem) {
  OutputText("ERROR: Couldn't load particle " + path + ": " + problem);
  mEditor.GetView().ReportError("Couldn't load the file [" + path + "].\n\n" + problem);
}

void TLayerList::NewLayer(const std::string& name) { mEditor.Record<CreateNewLayerAction>(name); }

void TLayerList::AppendLayer(const std::string& name, const std::string& path, const std::string& text) {
  TLayer layer;
  layer.name = name;
  layer.path = path;
  layer.text = layer.savedText = text;
  mLayers.push_back(layer);
  NameSystem(GetCount() - 1);
  mEditor.GetView().LayersChanged();
}

void TLayerList::NameSystem(int index) { mEditor.GetPreview().SetSystemSourceName(index, FileNameOf(Get(index).path)); }

void TLayerList::SelectLayer(int index) {
  if (index < 0 || index >= GetCount()) return;
  TRecordingPause pause(mEditor);
  TLayer& layer = Get(index);
  mEditor.GetPage().SetText(layer.text);
  layer.text = mEditor.GetPage().GetText();  // the page may normalise it
  mSelected = index;
  mEditor.GetView().RebuildProperties();
  mEditor.GetPreview().RunScript(index, layer.text, true);
  OutputText(layer.name + " particle system selected");
  mEditor.GetPreview().SetSelected(index);  // the system a drag in the preview moves
  mEditor.GetView().LayersChanged();
  mEditor.GetView().LayerSelected(index);
}

void TLayerList::DeleteLayer(int index) {
  if (index < 0 || index >= GetCount()) return;
  mEditor.GetPreview().RemoveSystem(index);
  mLayers.erase(mLayers.begin() + index);
  if (GetCount() > 0)
    SelectLayer(0);
  else
    ShowNoLayer();
}

void TLayerList::ShowNoLayer() {
  // The page must not keep a removed layer's text, which the next keystroke would store
  // into no layer at all.
  mSelected = -1;
  mEditor.GetPreview().SetSelected(-1);
  {
    TRecordingPause pause(mEditor);
    mEditor.GetPage().SetText("");
  }
  mEditor.GetView().RebuildProperties();
  mEditor.GetView().LayersChanged();
}

void TLayerList::DeleteAll() {
  // Selecting a layer on the way would run a script that goes next.
  while (GetCount() > 0) {
    mEditor.GetPreview().RemoveSystem(GetCount() - 1);
    mLayers.pop_back();
  }
  ShowNoLayer();
}

bool TLayerList::ConfirmClosing(const std::vector<int>& indices, TSaveQuestion question) {
  // Every question comes first: a Cancel at any of them leaves every layer as it was.
  std::vector<int> saving;
  for (int index : indices) {
    if (index < 0 || index >= GetCount()) return false;
    if (!Get(index).IsModified()) continue;
    const TSaveAnswer answer = mEditor.GetView().AskSaveChanges(Get(index).name, question);
    if (answer == TSaveAnswer::kCancel) return false;
    if (answer == TSaveAnswer::kSave) saving.push_back(index);
  }
  for (int index : saving)
    if (!SaveAskingName(index)) return false;
  return true;
}

bool TLayerList::ConfirmClosingAll() {
  std::vector<int> all(static_cast<size_t>(GetCount()));
  std::iota(all.begin(), all.end(), 0);
  return ConfirmClosing(all, TSaveQuestion::kNamed);
}

bool TLayerList::CloseLayer(int index, TSaveQuestion question) {
  if (!ConfirmClosing({index}, question)) return false;
  DeleteLayer(index);
  mEditor.GetHistory().Clear();
  return true;
}

bool TLayerList::CloseAll() {
  if (!ConfirmClosingAll()) return false;
  DeleteAll();
  mEditor.GetHistory().Clear();
  return true;
}

void TLayerList::LoadSystem(const TLayer& layer) {
  TAnimWindow& preview = mEditor.GetPreview();
  const int before = preview.GetSystemCount();
  preview.LoadParticle(layer.path);
  // A file that is gone still needs its system, or every later layer would drive the
  // wrong one.
  if (preview.GetSystemCount() == before) preview.LoadParticle(" ");
  preview.SetSystemVisible(preview.GetSystemCount() - 1, layer.visible);
  preview.SetSystemSourceName(preview.GetSystemCount() - 1, FileNameOf(layer.path));
}

void TLayerList::MoveLayer(int from, int to) {
  if (from < 0 || from >= GetCount() || to < 0 || to >= GetCount()) return;
  TAnimWindow& preview = mEditor.GetPreview();
  // The systems restart from their files, but each keeps the place the canvas shows it
  // at: a reloaded system alone would stand at the origin, and a container saved then
  // would lose its layout.
  std::vector<TVec2> places(mLayers.size());
  for (size_t i = 0; i < places.size(); ++i) preview.GetSystemPosition(int(i), places[i].x, places[i].y);
  const TLayer moved = Get(from);
  const TVec2 movedPlace = places[size_t(from)];
  mLayers.erase(mLayers.begin() + from);
  mLayers.insert(mLayers.begin() + to, moved);
  places.erase(places.begin() + from);
  places.insert(places.begin() + to, movedPlace);
  while (preview.GetSystemCount() > 0) preview.RemoveSystem(0);
  u32 movedLeft = kLoadBudgetMs;
  for (size_t i = 0; i < mLayers.size(); ++i) {
    // The moved layer's reload and the run that builds its controls share one limit.
    TScriptBudget reload(nullptr, kLoadBudgetMs);
    LoadSystem(mLayers[i]);
    preview.SetSystemPosition(int(i), places[i].x, places[i].y);
    if (int(i) == to) movedLeft = reload.GetMsLeft();
  }
  TScriptBudget rest(nullptr, movedLeft);
  SelectLayer(to);
}

void TLayerList::MoveSelectedUp() {
  if (mSelected >= 1) mEditor.Record<MoveLayerOrderAction>(mSelected, mSelected - 1);
}

void TLayerList::MoveSelectedDown() {
  if (mSelected >= 0 && mSelected + 1 < GetCount()) mEditor.Record<MoveLayerOrderAction>(mSelected, mSelected + 1);
}

void TLayerList::SetVisible(int index, bool visible) {
  if (index < 0 || index >= GetCount()) return;
  Get(index).visible = visible;
  mEditor.GetPreview().SetSystemVisible(index, visible);
}

bool TLayerList::WriteLayerFile(int index, const std::string& path) {
  TLayer& layer = Get(index);
  const bool ownFile = ShowsFile(index, path);
  // Another program's change to the layer's own file is not overwritten unasked. The
  // editor's own saves from other layers of the file are no such change: they keep
  // every layer's idea of the bytes in step (FollowSavedFile).
  if (ownFile) {
    const std::optional<std::string> onDisk = ReadUserFile(path);
    if (onDisk && onDisk != layer.diskText && !mEditor.GetView().ConfirmOverwriteChanged(path)) {
      OutputText("Save cancelled: the file [" + path + "] was changed by another program");
      return false;
    }
  }
  if (!ConfirmOtherLayers(index, path, ownFile)) return false;
  std::string reason;
  if (WriteUserFile(path, layer.text, &reason)) {
    layer.diskText = layer.text;
    OutputText("Saved file [" + path + "]");
    FollowSavedFile(index, path);
    return true;
  }
  OutputText("Error: Couldn't write to file [" + path + "]");
  mEditor.GetView().ReportError("Couldn't write to file [" + path + "]: " + reason + ".");
  return false;
}

bool TLayerList::ShowsFile(int index, const std::string& path) const {
  const TLayer& layer = Get(index);
  if (layer.path == path) return true;
  std::error_code error;
  return layer.hasFile && std::filesystem::equivalent(layer.path, path, error);
}

std::vector<int> TLayerList::OtherLayersOf(int index, const std::string& path) const {
  std::vector<int> others;
  for (int i = 0; i < GetCount(); ++i)
    if (i != index && ShowsFile(i, path)) others.push_back(i);
  return others;
}

std::string TLayerList::LayerTitle(int index) const {
  return "layer " + Get(index).name + " (row " + std::to_string(index + 1) + ")";
}

bool TLayerList::ConfirmOtherLayers(int index, const std::string& path, bool ownFile) {
  const std::string& text = Get(index).text;
  std::string named;
  for (int other : OtherLayersOf(index, path)) {
    // Text the save writes anyway loses nothing.
    const bool ownChanges = Get(other).DiffersFromDisk() && Get(other).text != text;
    if (ownFile && !ownChanges) continue;
    named += (named.empty() ? "" : ", ") + LayerTitle(other) + (ownChanges ? ", which has changes of its own" : "");
  }
  if (named.empty()) return true;
  const std::string question =
      "The file [" + path + "] is " + (ownFile ? "also " : "") + "open as " + named + ".\n\nSave " +
      LayerTitle(index) +
      " to it? A layer of that file without changes of its own then shows the saved text; changes of its own stay "
      "in that layer, unsaved.";
  if (mEditor.GetView().ConfirmSaveOverLayers(question)) return true;
  OutputText("Save cancelled: the file [" + path + "] is " + (ownFile ? "also " : "") + "open as " + named);
  return false;
}

void TLayerList::FollowSavedFile(int index, const std::string& path) {
  const std::string text = Get(index).text;
  for (int other : OtherLayersOf(index, path)) {
    TLayer& layer = Get(other);
    const bool ownChanges = layer.DiffersFromDisk();
    layer.diskText = layer.savedText = text;
    if (ownChanges) continue;
    layer.text = text;
    if (other == mSelected) {
      TRecordingPause pause(mEditor);
      mEditor.GetPage().SetText(text);
      RerunSelected(true);
    } else {
      mEditor.GetPreview().RunScript(other, text, false);
    }
  }
}

bool TLayerList::SaveLayer(int index) {
  if (index < 0 || index >= GetCount()) return false;
  TLayer& layer = Get(index);
  if (!layer.hasFile) {
    // Its name is no file of the user's: written as it stands it would land in whatever
    // folder is current.
    OutputText("Error: Couldn't write to file [" + layer.path + "]");
    mEditor.GetView().ReportError(layer.name + " has no file of its own: save it with Save System As.");
    return false;
  }
  if (!WriteLayerFile(index, layer.path)) return false;
  layer.savedText = layer.text;
  return true;
}

bool TLayerList::SaveLayerAs(int index, const std::string& path) {
  if (index < 0 || index >= GetCount()) return false;
  const std::string target = SaveAsPath(path);
  TLayer& layer = Get(index);
  if (index == mSelected) layer.text = mEditor.GetPage().GetText();
  if (!WriteLayerFile(index, target)) return false;
  layer.name = NameOf(target);
  layer.path = target;
  layer.hasFile = true;
  layer.savedText = layer.text;
  NameSystem(index);
  mEditor.GetView().LayersChanged();
  return true;
}

bool TLayerList::SaveCurrent() {
  if (mSelected < 0) return false;
  Get(mSelected).text = mEditor.GetPage().GetText();
  return SaveLayer(mSelected);
}

bool TLayerList::SaveWithPage(int index) { return index == mSelected ? SaveCurrent() : SaveLayer(index); }

bool TLayerList::SaveAskingName(int index) {
  if (index < 0 || index >= GetCount()) return false;
  return Get(index).hasFile ? SaveWithPage(index) : mEditor.GetView().SaveUnderChosenName(index);
}

bool TLayerList::SaveAll() {
  if (mSelected >= 0) Get(mSelected).text = mEditor.GetPage().GetText();
  bool all = true;
  std::vector<int> saved;
  for (int i = 0; i < GetCount(); ++i) {
    const TLayer& layer = Get(i);
    const auto writer = std::find_if(saved.begin(), saved.end(), [&](int k) { return ShowsFile(i, Get(k).path); });
    if (writer != saved.end()) {
      if (layer.DiffersFromDisk()) {
        OutputText("Not saved: " + LayerTitle(i) + " keeps its changes; its file [" + layer.path + "] holds the text of " +
                   LayerTitle(*writer));
        all = false;
      }
      continue;
    }
    // An untouched layer leaves its file alone, whatever another program did to it; a
    // file that is gone is written again, or the container would name nothing.
    std::error_code error;
    if (!layer.DiffersFromDisk() && (!layer.hasFile || std::filesystem::exists(layer.path, error))) continue;
    if (SaveLayer(i)) saved.push_back(i);
    else all = false;
  }
  return all;
}

void TLayerList::RerunSelected(bool editing) {
  if (mSelected < 0) return;
  if (editing) mEditor.GetView().RebuildProperties();
  mEditor.GetPreview().RunScript(mSelected, Get(mSelected).text, editing);
  if (editing) mEditor.GetView().LayerSelected(mSelected);
}

void TLayerList::RerunAll() {
  // The selected layer's second run builds its controls with what its first run left of
  // its limit; every other layer's run has a limit of its own.
  u32 selectedLeft = kLoadBudgetMs;
  for (int i = 0; i < GetCount(); ++i) {
    TScriptBudget run(nullptr, kLoadBudgetMs);
    mEditor.GetPreview().RunScript(i, Get(i).text, false);
    if (i == mSelected) selectedLeft = run.GetMsLeft();
  }
  TScriptBudget rest(nullptr, selectedLeft);
  RerunSelected(true);
}

void TLayerList::ResetAll() {
  for (int i = 0; i < GetCount(); ++i) mEditor.GetPreview().RunScript(i, "", false);
}

int TLayerList::FindPath(const std::string& path) const {
  for (int i = 0; i < GetCount(); ++i)
    if (Get(i).path == path) return i;
  // A link or another spelling of the folder reaches the same file.
  for (int i = 0; i < GetCount(); ++i) {
    std::error_code error;
    if (Get(i).hasFile && std::filesystem::equivalent(Get(i).path, path, error)) return i;
  }
  return -1;
}

bool TLayerList::HasRealLayers() const { return GetCount() > 1 || (GetCount() == 1 && Get(0).name != "TestParticle"); }
