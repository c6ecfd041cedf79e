#include "layers.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <utility>

#include "actions.h"
#include "container.h"
#include "containercheck.h"
#include "commandlimit.h"
#include "containerfile.h"
#include "core/files/filemap.h"
#include "core/files/packfile.h"
#include "editor.h"
#include "enginefile.h"
#include "fileidentity.h"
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

namespace {

// Tells the bytes a command checked from others without keeping a copy of them.
size_t TextKey(const std::string& text) { return std::hash<std::string_view>()(text); }

}  // namespace

TLayerList::TLoadResult TLayerList::LoadLayer(const std::string& path, bool newEmpty) {
  const TCommandLimit command;
  TRecordingPause pause(mEditor);
  TAnimWindow& preview = mEditor.GetPreview();
  if (newEmpty) {
    if (RefuseOverBound(path, 1)) return kLoadFailed;
    preview.LoadParticle(" ");
    AppendLayer(path, path + ".lua", preview.GetScriptText());
    SelectLayer(GetCount() - 1);
    return kLoadedEffect;
  }
  // Textures beside the script resolve through its folder.
  const std::string folder = ContainerFolder(path);
  if (!folder.empty() && FirstMountOf(folder)) {
    const TCommandLimit::TPause notScripts;  // a mount (again: of everything) is no script's time
    MountFolder(folder.c_str(), "");
    SayMountNotes();
  }

  // A container named inside an open places what the open's check ran it to place.
  const bool outermost = mLoadingContainers.empty();
  if (!outermost) {
    if (const TCheckedContainer* placed = mOpen.check.Find(path)) {
      const std::string problem = ContainerNestingProblem(mLoadingContainers, path);
      if (!problem.empty()) {
        RefuseLoad(path, problem);
        return kLoadFailed;
      }
      return LoadContainer(path, *placed, folder);
    }
  }
  std::string text;
  size_t length = 0;
  std::string failure;
  const TFileRead read = ReadScriptFile(path, &text, &length, &failure);
  if (read == TFileRead::kTooLong) {
    RefuseLoad(path, TooLongFileProblem(length));
    return kLoadFailed;
  }
  if (read == TFileRead::kFailed) {
    RefuseLoad(path, FailedFileProblem(failure));
    return kLoadFailed;
  }
  if (read == TFileRead::kRead) {
    const std::string problem = ScriptTextProblem(text);
    if (!problem.empty()) {
      RefuseLoad(path, problem);
      return kLoadFailed;
    }
    const std::string warning = LoneCrLineEndsWarning(path, text);
    if (!warning.empty()) {
      OutputText("WARNING: " + warning);
      mEditor.GetView().ReportWarning(warning);
    }
  }
  if (read == TFileRead::kRead && IsContainerText(text)) {
    if (!outermost) {
      RefuseLoad(path, "The file became a container after the open checked its containers; open it again.");
      return kLoadFailed;
    }
    // Opened directly, the whole tree of containers is checked first, unless this
    // command's check followed these very bytes.
    const bool checked = mChecked && mChecked->path == path && mChecked->textKey == TextKey(text);
    TContainerCheck check = checked ? std::move(mChecked->check)
                                    : CheckContainer(path, text, kLoadBudgetMs, preview.GetRoot().get());
    mChecked.reset();
    text = std::string();
    const std::string problem = check.Problem(false);
    if (!problem.empty()) {
      ReportUnloadable(path, problem);
      return kLoadFailed;
    }
    if (RefuseOverBound(path, check.layers)) return kLoadFailed;
    mOpen = TContainerOpen();
    mOpen.check = std::move(check);
    const TCheckedContainer* placed = mOpen.check.Find(path);
    const TLoadResult result = placed ? LoadContainer(path, *placed, folder) : kLoadFailed;
    mOpen.check = TContainerCheck();
    return result;
  }
  if (outermost && RefuseOverBound(path, 1)) return kLoadFailed;
  if (read == TFileRead::kRead && TextBytes() + text.size() > kMaxLayerTextBytes) {
    RefuseTextsFull(path, text.size());
    return kLoadFailed;
  }
  text = std::string();  // the layer keeps one copy, made from the preview's
  const int result = preview.LoadParticle(path);
  if (result < 0) return kLoadFailed;
  if (result > 0) return kLoadedOther;
  AppendLayer(NameOf(path), path, preview.GetScriptText());
  Get(GetCount() - 1).savedOnDisk = read == TFileRead::kRead;
  // A container may place one effect twice; a save of either layer keeps both in step.
  const std::vector<int> others = OtherLayersOf(GetCount() - 1, path);
  if (!others.empty()) OutputText("File [" + path + "] is also open as " + LayerTitle(others.front()));
  if (mLoadingContainers.empty()) {
    SelectLayer(GetCount() - 1);
    return kLoadedEffect;
  }
  // A container's layer is not selected on the way: its load was its one run, and the
  // first layer is selected, its page built and the panes shown, once the container has
  // loaded. The line each selection wrote stays.
  SaySelected(GetCount() - 1);
  ++mOpen.layers;
  return kLoadedEffect;
}

TLayerList::TLoadResult TLayerList::LoadContainer(const std::string& path, const TCheckedContainer& placed,
                                                  const std::string& folder) {
  mLoadingContainers.push_back(path);
  const bool whole = PlaceContainer(mEditor, placed, folder, path) && !mOpen.refused;
  mLoadingContainers.pop_back();
  // Saving over a container that did not load whole would lose what it holds.
  mContainerPath = whole ? path : std::string();
  if (GetCount() == 0) return kLoadedOther;
  if (mLoadingContainers.empty()) SelectLayer(0);
  else SaySelected(0);  // the outermost selects once it has loaded
  return kLoadedOther;
}

bool TLayerList::RefuseOverBound(const std::string& path, size_t adding) {
  const size_t open = size_t(GetCount());
  if (open + adding <= kMaxOpenLayers) return false;
  RefuseLoad(path, TooManyLayersProblem(open + adding, open));
  return true;
}

void TLayerList::RefuseLoad(const std::string& path, const std::string& problem) {
  if (mLoadingContainers.empty())
    ReportUnloadable(path, problem);
  else
    OutputText("ERROR: Couldn't load particle " + path + ": " + problem);
}

size_t TLayerList::TextBytes() const {
  size_t bytes = 0;
  for (const TLayer& layer : mLayers) bytes += layer.text.size();
  return bytes;
}

std::string TLayerList::TextChangeProblem(int index, size_t length) const {
  if (length > kMaxScriptFileBytes) return ScriptTooLongProblem(length);
  const size_t others = TextBytes() - (index >= 0 && index < GetCount() ? Get(index).text.size() : 0);
  if (others + length > kMaxLayerTextBytes) return LayerTextsWouldPassProblem(others + length);
  return "";
}

bool TLayerList::RefuseTextChange(int index, size_t length, std::string* tellLater) {
  const std::string problem = TextChangeProblem(index, length);
  if (problem.empty()) return false;
  OutputText("ERROR: The change to the script was not made: " + problem);
  const std::string told = "The change to the script was not made.\n\n" + problem;
  if (tellLater) *tellLater = told;
  else mEditor.GetView().ReportError(told);
  return true;
}

void TLayerList::RefuseTextsFull(const std::string& path, size_t length) {
  const std::string problem = LayerTextsFullProblem(TextBytes(), length);
  if (mLoadingContainers.empty()) {
    ReportUnloadable(path, problem);
    return;
  }
  // Inside a container: said once, for the container, and its later lines are not loaded.
  if (!mOpen.refused)
    ReportUnloadable(mLoadingContainers.front(),
                     problem + " " + std::to_string(mOpen.layers) + " of its layers were loaded; the rest were not.");
  mOpen.refused = true;
}

bool TLayerList::HasRoomInOpen() {
  if (mOpen.refused && !mLoadingContainers.empty()) return false;
  const bool memoryFull = TScriptBudget::IsSharedMemoryFull();
  if (size_t(GetCount()) < kMaxOpenLayers && !memoryFull) return true;
  if (!mOpen.refused && !mLoadingContainers.empty())
    ReportUnloadable(mLoadingContainers.front(),
                     memoryFull ? MemoryFullProblem(mOpen.layers)
                                : TooManyLayersProblem(size_t(GetCount()) + 1, size_t(GetCount()) - mOpen.layers));
  mOpen.refused = true;
  return false;
}

void TLayerList::AddLayerFile(const std::string& path) {
  if (SelectOpenFile(path) >= 0) return;
  const TOpenCheck check(*this, path);
  if (!check.IsLoadable() || RefuseOverBound(path, mChecked ? mChecked->check.layers : 1)) return;
  mEditor.Record<AddLayerAction>(path);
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
  std::optional<TCheckedFile> checked;
  return CheckFile(path, &checked);
}

bool TLayerList::CheckFile(const std::string& path, std::optional<TCheckedFile>* checked) {
  std::string text;
  std::string problem = EffectFileProblem(path, &text);
  const bool container = problem.empty() && IsContainerText(text);
  TContainerCheck check;
  if (container) {
    check = CheckContainer(path, text, kLoadBudgetMs, mEditor.GetPreview().GetRoot().get());
    problem = check.Problem(true);
  }
  if (!problem.empty()) {
    ReportUnloadable(path, problem);
    return false;
  }
  if (container) *checked = TCheckedFile{path, TextKey(text), std::move(check)};
  return true;
}

TLayerList::TOpenCheck::TOpenCheck(TLayerList& layers, const std::string& path) : mLayers(layers) {
  layers.mChecked.reset();
  mLoadable = layers.CheckFile(path, &layers.mChecked);
}

// A command that did not load what it checked leaves nothing for a later one.
TLayerList::TOpenCheck::~TOpenCheck() { mLayers.mChecked.reset(); }

void TLayerList::ReportUnloadable(const std::string& path, const std::string& problem) {
  OutputText("ERROR: Couldn't load particle " + path + ": " + problem);
  mEditor.GetView().ReportError("Couldn't load the file [" + path + "].\n\n" + problem);
}

void TLayerList::NewLayer(const std::string& name) {
  if (!RefuseOverBound(name, 1)) mEditor.Record<CreateNewLayerAction>(name);
}

void TLayerList::AppendLayer(const std::string& name, const std::string& path, const std::string& text) {
  TLayer layer;
  layer.name = name;
  layer.path = path;
  layer.text = layer.savedText = text;
  mLayers.push_back(layer);
  NameSystem(GetCount() - 1);
  // A container's layers reach the panes at once, when its first layer is selected.
  if (mLoadingContainers.empty()) TellPanes();
}

void TLayerList::SaySelected(int index) { OutputText(Get(index).name + " particle system selected"); }

void TLayerList::NameSystem(int index) { mEditor.GetPreview().SetSystemSourceName(index, Get(index).path); }

void TLayerList::SelectLayer(int index) {
  if (index < 0 || index >= GetCount()) return;
  mSelected = index;
  if (mEditor.GetHistory().IsReplaying()) {
    // As an open selects once, after its loads, the rows only move the selection: the
    // one the last row makes is said and shown once, when the replay ends.
    mSayPending = true;
    ShowAtReplayEnd();
    return;
  }
  ShowSelected(true);
}

void TLayerList::ShowSelected(bool say) {
  TRecordingPause pause(mEditor);
  TLayer& layer = Get(mSelected);
  {
    // Showing a 16 MB script is the page's work, not the scripts' (the editor's page and
    // panes pause the command's clock themselves): the command's time is left for the
    // run. One pause for them all, as each pause keeps only whole ms when it ends.
    const TCommandLimit::TPause showing;
    mEditor.GetPage().SetText(layer.text);
    layer.text = mEditor.GetPage().GetText();  // the page may normalise it
    // Keys typed into the page go into the text in place: its one move into a larger
    // buffer is made here rather than at the first key.
    layer.text.reserve(layer.text.size() + 1);
    mEditor.GetView().RebuildProperties();
  }
  mEditor.GetPreview().RunScript(mSelected, layer.text, true);
  const TCommandLimit::TPause showing;
  if (say) SaySelected(mSelected);
  mEditor.GetPreview().SetSelected(mSelected);  // the system a drag in the preview moves
  mEditor.GetView().LayersChanged();
  mEditor.GetView().LayerSelected(mSelected);
}

void TLayerList::TellPanes() {
  if (mEditor.GetHistory().IsReplaying()) ShowAtReplayEnd();
  else mEditor.GetView().LayersChanged();
}

void TLayerList::SayMountNotes() {
  // Packs whose directory is flawed, said once a version of the file (the log is no
  // file the user sees).
  for (const std::string& note : TakeMountNotes()) OutputText(note);
}

bool TLayerList::FirstMountOf(const std::string& folder) {
  // An open mounts each folder once, however many of its lines name files there; so does
  // a replay, however many of its rows add layers of the folder.
  if (!mLoadingContainers.empty()) return mOpen.mounted.insert(folder).second;
  THistory& history = mEditor.GetHistory();
  if (!history.IsReplaying()) return true;
  if (mReplayMounted.empty()) history.AtReplayEnd([this] { mReplayMounted.clear(); });
  return mReplayMounted.insert(folder).second;
}

void TLayerList::ShowAtReplayEnd() {
  mShowPending = true;
  if (mShowQueued) return;
  mShowQueued = true;
  mEditor.GetHistory().AtReplayEnd([this] {
    mShowQueued = false;
    ShowWaiting(true);
  });
}

void TLayerList::ShowWaitingSelection() { ShowWaiting(false); }

void TLayerList::ShowWaiting(bool replayEnd) {
  // A row that edits a script shows the selection before the replay's end, unsaid: the
  // rows after it may select another layer.
  const bool say = replayEnd && std::exchange(mSayPending, false);
  const bool selected = mSelected >= 0 && mSelected < GetCount();
  if (!std::exchange(mShowPending, false)) {
    if (say && selected) SaySelected(mSelected);
  } else if (selected) {
    ShowSelected(say);
  } else {
    ShowEmptyPage();
  }
}

void TLayerList::DeleteLayer(int index) {
  if (index < 0 || index >= GetCount()) return;
  const TCommandLimit command;
  mEditor.GetPreview().RemoveSystem(index);
  mLayers.erase(mLayers.begin() + index);
  if (GetCount() > 0)
    SelectLayer(0);
  else
    ShowNoLayer();
}

void TLayerList::ShowNoLayer() {
  mSelected = -1;
  if (mEditor.GetHistory().IsReplaying()) ShowAtReplayEnd();
  else ShowEmptyPage();
}

void TLayerList::ShowEmptyPage() {
  // The page must not keep a removed layer's text, which the next keystroke would store
  // into no layer at all.
  mEditor.GetPreview().SetSelected(-1);
  {
    TRecordingPause pause(mEditor);
    mEditor.GetPage().SetText("");
  }
  mEditor.GetView().RebuildProperties();
  mEditor.GetView().LayersChanged();
}

void TLayerList::DeleteAll() {
  const TCommandLimit command;
  // Selecting a layer on the way would run a script that goes next.
  while (GetCount() > 0) {
    mEditor.GetPreview().RemoveSystem(GetCount() - 1);
    mLayers.pop_back();
  }
  ShowNoLayer();
}

bool TLayerList::ConfirmClosing(const std::vector<int>& indices, TSaveQuestion question) {
  // The texts compared below are the ones the saves would write.
  if (mSelected >= 0) Get(mSelected).text = mEditor.GetPage().GetText();
  // Every question comes first: a Cancel at any of them leaves every layer as it was.
  std::vector<int> saving;
  for (int index : indices) {
    if (index < 0 || index >= GetCount()) return false;
    if (!Get(index).IsModified()) continue;
    const TSaveAnswer answer = mEditor.GetView().AskSaveChanges(Get(index).name, SaveChangesQuestion(index, question));
    if (answer == TSaveAnswer::kCancel) return false;
    if (answer == TSaveAnswer::kSave) saving.push_back(index);
  }
  std::vector<std::string> notSaved;
  if (!ChooseOneSavePerFile(saving, &notSaved)) return false;
  mAnsweredForClosing = indices;
  bool saved = true;
  for (int index : saving)
    if (!(saved = SaveAskingName(index))) break;
  mAnsweredForClosing.clear();
  if (!saved) return false;
  for (const std::string& line : notSaved) OutputText(line);
  return true;
}

std::string TLayerList::NameOrTitle(int index) const {
  // Two layers of one name (one file placed twice) are told apart by their rows.
  for (int i = 0; i < GetCount(); ++i)
    if (i != index && Get(i).name == Get(index).name) return LayerTitle(index);
  return Get(index).name;
}

std::string TLayerList::SaveChangesQuestion(int index, TSaveQuestion question) const {
  const std::string named = NameOrTitle(index);
  if (question == TSaveQuestion::kSystemModified)
    return named != Get(index).name ? "System was modified: " + named + ". Save?" : "System was modified. Save?";
  return "Do you want to save changes to " + named + "?";
}

std::string TLayerList::DeleteQuestion(int index) const {
  if (index < 0 || index >= GetCount()) return "";
  const bool shared = NameOrTitle(index) != Get(index).name;
  return "Delete the particle system " + Get(index).name + (shared ? " (row " + std::to_string(index + 1) + ")" : "") +
         "?";
}

bool TLayerList::ChooseOneSavePerFile(std::vector<int>& saving, std::vector<std::string>* notSaved) {
  std::vector<int> kept;
  std::vector<bool> grouped(saving.size(), false);
  for (size_t i = 0; i < saving.size(); ++i) {
    if (grouped[i]) continue;
    const int first = saving[i];
    std::vector<int> group{first};
    for (size_t j = i + 1; j < saving.size() && Get(first).hasFile; ++j) {
      if (grouped[j] || !Get(saving[j]).hasFile || !ShowsFile(saving[j], Get(first).path, Get(first).Identity())) continue;
      grouped[j] = true;
      group.push_back(saving[j]);
    }
    // Saves of one text, one after the other, write the same bytes: no conflict.
    const bool differ = std::any_of(group.begin(), group.end(), [&](int k) { return Get(k).text != Get(first).text; });
    if (!differ) {
      kept.insert(kept.end(), group.begin(), group.end());
      continue;
    }
    std::vector<std::string> titles;
    std::string named;
    for (int k : group) {
      titles.push_back(LayerTitle(k));
      named += (named.empty() ? "" : k == group.back() ? " and " : ", ") + LayerTitle(k);
    }
    const std::string question = "The file [" + Get(first).path + "] is open as " + named +
                                 ", each with changes of its own, and each was to be saved. The file can keep the "
                                 "text of one of them; the changes of the others are not saved.\n\nWhich layer's text "
                                 "does the file keep?";
    const int chosen = mEditor.GetView().ChooseTextToKeep(question, titles);
    if (chosen < 0 || chosen >= int(group.size())) {
      OutputText("Closing cancelled: the file [" + Get(first).path + "] can keep the text of one layer only");
      return false;
    }
    const int keeper = group[size_t(chosen)];
    kept.push_back(keeper);
    for (int k : group)
      if (k != keeper)
        notSaved->push_back("Not saved: the changes of " + LayerTitle(k) + "; its file [" + Get(k).path +
                            "] holds the text of " + LayerTitle(keeper));
  }
  std::sort(kept.begin(), kept.end(), [&](int a, int b) {
    return std::find(saving.begin(), saving.end(), a) < std::find(saving.begin(), saving.end(), b);
  });
  saving = kept;
  return true;
}

bool TLayerList::ConfirmClosingAll() { return ConfirmClosingAllBut({}); }

bool TLayerList::ConfirmClosingAllBut(const std::vector<int>& replaced) {
  std::vector<int> asked;
  for (int i = 0; i < GetCount(); ++i)
    if (std::find(replaced.begin(), replaced.end(), i) == replaced.end()) asked.push_back(i);
  return ConfirmClosing(asked, TSaveQuestion::kNamed);
}

void TLayerList::LoadInPlaceOf(const std::vector<int>& indices, const std::string& path) {
  if (indices.empty()) return;
  const TCommandLimit command;
  for (auto index = indices.rbegin(); index != indices.rend(); ++index) {
    mEditor.GetPreview().RemoveSystem(*index);
    mLayers.erase(mLayers.begin() + *index);
  }
  mEditor.GetHistory().Clear();
  // No layer is selected while the file loads: the page must not keep a closed layer's text.
  ShowNoLayer();
  const int place = indices.front(), before = GetCount();
  LoadLayer(path, false);
  // The layers after the place go behind the loaded ones, their systems as they are.
  for (int i = place; i < before; ++i) mEditor.GetPreview().MoveSystemToEnd(place);
  std::rotate(mLayers.begin() + place, mLayers.begin() + before, mLayers.end());
  // The loaded layers' "Add Layer" rows name the rows they were loaded at.
  mEditor.GetHistory().Clear();
  if (GetCount() > place) SelectLayer(place);
  else if (GetCount() > 0) SelectLayer(0);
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
  preview.SetSystemSourceName(preview.GetSystemCount() - 1, layer.path);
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
  const TCommandLimit command;
  while (preview.GetSystemCount() > 0) preview.RemoveSystem(0);
  for (size_t i = 0; i < mLayers.size(); ++i) {
    LoadSystem(mLayers[i]);
    preview.SetSystemPosition(int(i), places[i].x, places[i].y);
  }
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
  // A file the editor would refuse to open is not written.
  const std::string unopenable =
      layer.text.size() > kMaxScriptFileBytes ? TooLongFileProblem(layer.text.size()) : ScriptTextProblem(layer.text);
  if (!unopenable.empty()) {
    OutputText("Error: Couldn't write to file [" + path + "]: " + unopenable);
    mEditor.GetView().ReportError("The file [" + path + "] was not written: the editor could not open it again.\n\n" +
                                  unopenable);
    return false;
  }
  const bool ownFile = ShowsFile(index, path, FileIdentity(path));
  // Another program's change to the layer's own file is not overwritten unasked. The
  // editor's own saves from other layers of the file are no such change: they keep
  // every layer's idea of the bytes in step (FollowSavedFile).
  if (ownFile) {
    const std::optional<std::string> onDisk = ReadUserFile(path);
    if (onDisk && (!layer.savedOnDisk || *onDisk != layer.savedText) && !mEditor.GetView().ConfirmOverwriteChanged(path)) {
      OutputText("Save cancelled: the file [" + path + "] was changed by another program");
      return false;
    }
  }
  if (!ConfirmOtherLayers(index, path, ownFile)) return false;
  std::string reason;
  if (WriteUserFile(path, layer.text, &reason)) {
    layer.savedText = layer.text;
    layer.savedOnDisk = true;
    OutputText("Saved file [" + path + "]");
    FollowSavedFile(index, path);
    return true;
  }
  ReportWriteFailure(path, reason);
  return false;
}

void TLayerList::ReportWriteFailure(const std::string& path, const std::string& reason) {
  OutputText("Error: Couldn't write to file [" + path + "]");
  mEditor.GetView().ReportError("Couldn't write to file [" + path + "]: " + reason + ".");
}

bool TLayerList::ShowsFile(int index, const std::string& path, const std::string& identity) const {
  const TLayer& layer = Get(index);
  return layer.path == path || (layer.hasFile && layer.Identity() == identity);
}

std::vector<int> TLayerList::OtherLayersOf(int index, const std::string& path) const {
  const std::string identity = FileIdentity(path);
  std::vector<int> others;
  for (int i = 0; i < GetCount(); ++i)
    if (i != index && ShowsFile(i, path, identity)) others.push_back(i);
  return others;
}

std::string TLayerList::LayerTitle(int index) const {
  return "layer " + Get(index).name + " (row " + std::to_string(index + 1) + ")";
}

bool TLayerList::ConfirmOtherLayers(int index, const std::string& path, bool ownFile) {
  const std::string& text = Get(index).text;
  std::string named;
  for (int other : OtherLayersOf(index, path)) {
    // Text the save writes anyway loses nothing; a closing layer's fate is answered.
    const bool ownChanges = Get(other).DiffersFromDisk() && Get(other).text != text;
    const bool answered =
        std::find(mAnsweredForClosing.begin(), mAnsweredForClosing.end(), other) != mAnsweredForClosing.end();
    if (ownFile && (!ownChanges || answered)) continue;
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
    if (!layer.DiffersFromDisk()) {
      ShowFileText(other, text);
      continue;
    }
    layer.savedText = text;
    layer.savedOnDisk = true;
  }
}

void TLayerList::ShowFileText(int index, const std::string& text) {
  TLayer& layer = Get(index);
  layer.savedText = layer.text = text;
  layer.savedOnDisk = true;
  if (index == mSelected) {
    TRecordingPause pause(mEditor);
    mEditor.GetPage().SetText(text);
    RerunSelected(true);
  } else {
    mEditor.GetPreview().RunScript(index, text, false);
  }
}

void TLayerList::ShowWrittenFile(const std::string& path, const std::string& text) {
  for (int index : LayersOf(path)) ShowFileText(index, text);
}

void TLayerList::ContainerSaved(const std::string& path) {
  mContainerPath = path;
  for (TLayer& layer : mLayers)
    if (std::find(layer.containers.begin(), layer.containers.end(), path) == layer.containers.end())
      layer.containers.push_back(path);
}

bool TLayerList::IsOpenContainer(const std::string& path) const {
  const std::string identity = FileIdentity(path);
  // The container Save Container writes, even when no open layer came from it.
  if (!mContainerPath.empty() && identity == FileIdentity(mContainerPath)) return true;
  std::set<std::string> seen;
  for (const TLayer& layer : mLayers)
    for (const std::string& container : layer.containers)
      if (seen.insert(container).second && FileIdentity(container) == identity) return true;
  return false;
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
  // A container's file holds the layers' places; with a layer's script in it, Save
  // Container could not write it back (a layer's file cannot be the container itself).
  if (IsOpenContainer(target)) {
    OutputText("Save cancelled: the file [" + target + "] is the open container");
    mEditor.GetView().ReportError("The file [" + target + "] is an open container, which places open layers. " +
                                  "Saved there, the script of " + LayerTitle(index) +
                                  " would replace it, and Save Container could not write the container back: a "
                                  "layer's file cannot be the container file itself.\n\nChoose another name.");
    return false;
  }
  // Refused before any question: a Yes must never be followed by a refusal.
  const std::string problem = UserFileWriteProblem(target);
  if (!problem.empty()) {
    ReportWriteFailure(target, problem);
    return false;
  }
  // The editor's own questions cover the layer's file and other layers' (WriteLayerFile).
  std::error_code error;
  if (LayersOf(target).empty() && std::filesystem::exists(target, error) &&
      !mEditor.GetView().ConfirmReplaceFiles("Save System As",
                                             "The file [" + target + "] already exists.\n\nReplace it?")) {
    OutputText("Save cancelled: the file [" + target + "] already exists");
    return false;
  }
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
  // The layer that wrote each file in this run, by path and by identity (ShowsFile), so
  // that a save of every layer looks each one up once.
  std::map<std::string, int> writerByPath, writerByIdentity;
  for (int i = 0; i < GetCount(); ++i) {
    const TLayer& layer = Get(i);
    auto writer = writerByPath.find(layer.path);
    if (writer == writerByPath.end() && layer.hasFile) {
      writer = writerByIdentity.find(layer.Identity());
      if (writer == writerByIdentity.end()) writer = writerByPath.end();
    }
    if (writer != writerByPath.end()) {
      if (layer.DiffersFromDisk()) {
        OutputText("Not saved: " + LayerTitle(i) + " keeps its changes; its file [" + layer.path + "] holds the text of " +
                   LayerTitle(writer->second));
        all = false;
      }
      continue;
    }
    // An untouched layer leaves its file alone, whatever another program did to it; a
    // file that is gone is written again, or the container would name nothing.
    std::error_code error;
    if (!layer.DiffersFromDisk() && (!layer.hasFile || std::filesystem::exists(layer.path, error))) continue;
    if (SaveLayer(i)) {
      writerByPath.emplace(layer.path, i);
      writerByIdentity.emplace(layer.Identity(), i);
    } else {
      all = false;
    }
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
  const TCommandLimit command;
  // A layer's folder the name space lost (another game chosen since it opened) is mounted
  // again; then every mount is made again as a fresh start makes it, against the disk now,
  // and the textures (and other assets) read through a name that now leads elsewhere are
  // read again.
  {
    const TCommandLimit::TPause notScripts;  // mounting is no script's time
    std::set<std::string> mounted;
    for (const TLayer& layer : mLayers) {
      const std::string folder = ContainerFolder(layer.path);
      if (!folder.empty() && mounted.insert(folder).second && !FileExists(layer.path.c_str()))
        MountFolder(folder.c_str(), "");
    }
    RemountFileSystem();
    SayMountNotes();
  }
  for (int i = 0; i < GetCount(); ++i) {
    // A pack being rebuilt fails until it is whole: each layer says again what still does.
    if (TFxSprite* sprite = mEditor.GetPreview().GetSystem(i)) sprite->SayPackNotesAgain();
    mEditor.GetPreview().RunScript(i, Get(i).text, false);
  }
  RerunSelected(true);
}

void TLayerList::ResetAll() {
  for (int i = 0; i < GetCount(); ++i) mEditor.GetPreview().RunScript(i, "", false);
}

int TLayerList::FindPath(const std::string& path) const {
  for (int i = 0; i < GetCount(); ++i)
    if (Get(i).path == path) return i;
  // A link or another spelling of the folder reaches the same file.
  const std::string identity = FileIdentity(path);
  for (int i = 0; i < GetCount(); ++i)
    if (Get(i).hasFile && Get(i).Identity() == identity) return i;
  return -1;
}

bool TLayerList::HasRealLayers() const { return GetCount() > 1 || (GetCount() == 1 && Get(0).name != "TestParticle"); }
