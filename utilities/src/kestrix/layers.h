// The document's layers: one per effect system of the preview, in the same order, each
// with its file path, the text as last saved, the current text and whether its system
// is shown. Layer i is always system i of the preview: every operation that adds,
// removes or reorders layers keeps the two in step. The layers pane shows this list.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "containercheck.h"
#include "core/base/qotypes.h"
#include "fileidentity.h"

// How the save question reads: naming the layer, or the Layers pane's delete tool's own
// question about the row the user has just picked.
enum class TSaveQuestion { kNamed, kSystemModified };

class TEditor;

struct TLayer {
  std::string name;  // the file name without folder and extension
  std::string path;
  // The text as last loaded or saved: with savedOnDisk, the file's bytes as the layer
  // last loaded or saved them (one copy for both).
  std::string savedText;
  std::string text;
  // False for a layer that never had its file's bytes.
  bool savedOnDisk = false;
  bool visible = true;
  // The layer field of the container line that placed it (the order a game draws it in
  // among its siblings); none for other layers. Save Container writes it back while the
  // numbers follow the list's order (ContainerLayerNumbers).
  std::optional<int> containerLayer;
  // Where its container line came among every line the editor placed (rising in file
  // order), 0 for other layers: layers out of that order were moved by the user.
  u64 containerPlace = 0;
  // False for the built-in effect, which lives in memory: saving it asks for a name.
  bool hasFile = true;
  // The containers that placed it as they loaded (outermost first) or that Save Container
  // wrote it into: while it is open, those files hold its place.
  std::vector<std::string> containers;
  bool IsModified() const { return text != savedText; }
  // The text is not what the file held when the layer last loaded or saved it (or the
  // layer never had its file's bytes).
  bool DiffersFromDisk() const { return !savedOnDisk || text != savedText; }
  // Which file the path names (FileIdentity), worked out once per path.
  const std::string& Identity() const { return identity.Of(path); }

 private:
  TFileIdentityCache identity;
};

class TLayerList {
 public:
  enum TLoadResult { kLoadFailed = -1, kLoadedEffect = 0, kLoadedOther = 1 };

  explicit TLayerList(TEditor& editor) : mEditor(editor) {}

  // Adds the layers a file holds: an effect becomes one new selected layer; a container
  // (a text holding "CreateFx") records one "Add Layer" per line and selects layer 0.
  // A file that is empty, not script text or longer than kMaxScriptFileBytes, a
  // container that names itself (directly or through others) or nests too deep, or a
  // file whose layers would leave the editor with more than kMaxOpenLayers, is reported
  // and adds nothing. With newEmpty a new layer named `path` without text is added.
  TLoadResult LoadLayer(const std::string& path, bool newEmpty);
  // The Add Layer command once a file is chosen: a file that is already a layer selects
  // it; one that cannot be loaded is reported and records nothing; any other is loaded
  // as a recorded "Add Layer".
  void AddLayerFile(const std::string& path);
  // Selects the layer that holds the file and says so; the layer, or -1 when none does.
  int SelectOpenFile(const std::string& path);
  // Whether the file on disk can become layers, containers it names included: a
  // container must also compile and run. When not, the reason is reported as a failed
  // load is, and nothing else changes.
  bool CheckLoadable(const std::string& path);
  // One command's CheckLoadable of the file it is about to load (File > Open, a recent
  // file, Add Layer), kept while this lives: the command's load of that file, while it
  // still holds the bytes checked, places what the check's runs placed and runs no
  // container again.
  class TOpenCheck {
   public:
    TOpenCheck(TLayerList& layers, const std::string& path);
    ~TOpenCheck();
    TOpenCheck(const TOpenCheck&) = delete;
    TOpenCheck& operator=(const TOpenCheck&) = delete;
    bool IsLoadable() const { return mLoadable; }

   private:
    TLayerList& mLayers;
    bool mLoadable;
  };
  // Inside a container's load, before its next entry loads: false once the editor holds
  // kMaxOpenLayers layers (the check before the load counted them, so only a file that
  // changed since gets here), the layers' scripts hold all the memory the editor gives
  // scripts, or a layer's text found no room; the first time, the open is reported as
  // refused for the rest. The layers loaded so far stay. Whatever else must stop an open
  // between two of its layers belongs here.
  bool HasRoomInOpen();
  // Records a new empty layer named `name` ("Add Layer").
  void NewLayer(const std::string& name);
  // Puts the layer's text on the Script page and runs it with the control-building
  // bindings; the layer becomes the selected one. While the history replays rows, the
  // layer only becomes the selected one: the last selection is said and shown (page,
  // run, panes) once the replay ends.
  void SelectLayer(int index);
  // Removes the layer and its system; layer 0 is selected when any remain.
  void DeleteLayer(int index);
  // Removes every layer and system; none is selected on the way.
  void DeleteAll();
  // Before layers close: asks about each modified one in order (Yes, No or Cancel), then
  // saves those answered Yes. Two layers of one file answered Yes with different texts
  // are one question more: which text the file keeps (the other's changes are reported
  // as not saved). False at a Cancel or a save that fails: the command stops, no layer
  // closes and no change is dropped (saves already made stay).
  bool ConfirmClosingAll();
  // ConfirmClosingAll but for the layers given: a command replaces their files, and its
  // own question told the user their changes go with them.
  bool ConfirmClosingAllBut(const std::vector<int>& replaced);
  // Closes the layer, or every layer, once the user agreed; the undo history goes with
  // them (its layer indices no longer hold). False when every layer stays.
  bool CloseLayer(int index, TSaveQuestion question = TSaveQuestion::kNamed);
  bool CloseAll();
  // The layers given (in row order) close without a question, the undo history with them,
  // and the file at `path` loads in the place of the first of them: its layers stand in
  // that row and after it, and the first of them is selected. The other layers' systems
  // play on as they were.
  void LoadInPlaceOf(const std::vector<int>& indices, const std::string& path);
  // Moves a layer; every system restarts from its file, the moved layer runs its text
  // (not when its reload was stopped for running too long).
  void MoveLayer(int from, int to);
  // Record a "Move Layer Order"; nothing at either end of the list.
  void MoveSelectedUp();
  void MoveSelectedDown();
  void SetVisible(int index, bool visible);

  // Writes the layer's text to its path (replacing the file as a whole, through a link to
  // its target); "Saved file [%s]" or "Error: Couldn't write to file [%s]" in the output
  // pane, and a failure is reported with its reason. When another program changed the
  // file since the layer loaded or saved it, the user is asked first. One file may be
  // shown by several layers (a container may place one effect twice): a save asks first
  // when another of them has changes of its own, which it then keeps, unsaved; the others
  // take the saved text. True only when the bytes were written: a failed or cancelled
  // save leaves the layers and the file as they were. A layer without a file of its own
  // is refused: it needs a name (SaveLayerAs).
  bool SaveLayer(int index);
  // Saves under a new path (SaveAsPath) and renames the layer after it. An open
  // container's file, and a file the save could not write, are refused at once with the
  // reason (Save Container could not write a container back once a layer's script stood
  // there). A path that other layers show is asked about first, naming them; they then
  // follow as above. Any other existing file but the layer's own is asked about too.
  bool SaveLayerAs(int index, const std::string& path);
  // Takes the Script page's text into the selected layer first.
  bool SaveCurrent();
  // SaveCurrent for the selected layer, SaveLayer for any other.
  bool SaveWithPage(int index);
  // SaveWithPage for a layer with a file of its own; one without is saved under a name
  // the user chooses.
  bool SaveAskingName(int index);
  // Saves every layer whose text is not what its file holds from it (or whose file is
  // gone); a file another layer holds its own text in is not touched. A layer whose file
  // an earlier one wrote in the same run keeps its own changes, unsaved (that save
  // asked). True when no layer was left unsaved.
  bool SaveAll();

  // Why the layer's text may not become `length` bytes long: its file could not be opened
  // again (kMaxScriptFileBytes), or all layers' texts would pass kMaxLayerTextBytes. Empty
  // when it may. With no layer (-1) the text counts beside all the layers'.
  std::string TextChangeProblem(int index, size_t length) const;
  // A change that would leave the layer's text `length` bytes long is refused when
  // TextChangeProblem finds one: the Output pane says so and the user is told why, or,
  // when `tellLater` is given, the reason goes there for the caller to show.
  bool RefuseTextChange(int index, size_t length, std::string* tellLater = nullptr);

  // Runs the selected layer's text again; nothing when no layer is selected.
  void RerunSelected(bool editing);
  // Every layer with the plain bindings in order, then the selected one again with the
  // control-building bindings (not when its first run was stopped for running too long).
  // A layer's folder the file name space no longer holds (a move to another game clears
  // it) is mounted again first: the files beside a script resolve through it.
  void RerunAll();
  // Every system emptied until it runs again.
  void ResetAll();

  int GetCount() const { return int(mLayers.size()); }
  int GetSelected() const { return mSelected; }
  // Shows now a selection a replay put off to its end: a replayed row that edits a script
  // sees the pages as undoing or redoing each row in turn leaves them.
  void ShowWaitingSelection();
  TLayer& Get(int index) { return mLayers[size_t(index)]; }
  const TLayer& Get(int index) const { return mLayers[size_t(index)]; }
  // The layer loaded from this path, or from another name of the same file; -1 if none.
  int FindPath(const std::string& path) const;
  // The layers that show the file at `path` (by whatever name).
  std::vector<int> LayersOf(const std::string& path) const { return OtherLayersOf(-1, path); }
  // "layer <name> (row <n>)": two layers of one file share their name.
  std::string LayerTitle(int index) const;
  // The question of the Layers pane's delete tool, naming the layer (and its row when
  // another layer has the same name).
  std::string DeleteQuestion(int index) const;
  // More than the built-in test effect's single layer.
  bool HasRealLayers() const;
  // The container Save Container writes: the last one loaded whole or saved.
  const std::string& GetContainerPath() const { return mContainerPath; }
  // Save Container wrote every open layer into the container at `path`.
  void ContainerSaved(const std::string& path);
  // The file is one of the containers whose layers are open: opened, appended or saved.
  bool IsOpenContainer(const std::string& path) const;
  // The containers whose lines are loading now, outermost first.
  const std::vector<std::string>& GetLoadingContainers() const { return mLoadingContainers; }
  // After a command wrote `text` to `path` (the user agreed to replace it): every layer
  // of that file shows and runs what was written.
  void ShowWrittenFile(const std::string& path, const std::string& text);

  static std::string NameOf(const std::string& path);
  // The file name without its folder.
  static std::string FileNameOf(const std::string& path);
  // ".lua" appended unless the path holds ".lua" in any letter case.
  static std::string SaveAsPath(const std::string& path);

 private:
  void AppendLayer(const std::string& name, const std::string& path, const std::string& text);
  // "<name> particle system selected" in the output pane.
  void SaySelected(int index);
  bool WriteLayerFile(int index, const std::string& path);
  // "Error: Couldn't write to file [%s]" in the output pane, and the reason to the user.
  void ReportWriteFailure(const std::string& path, const std::string& reason);
  // Whether the layer shows the file at `path`, whose FileIdentity is `identity`: the
  // same path or another name of it.
  bool ShowsFile(int index, const std::string& path, const std::string& identity) const;
  // The layers but `index` that show the file at `path`.
  std::vector<int> OtherLayersOf(int index, const std::string& path) const;
  // The layer's name, or its LayerTitle when another layer has the same name.
  std::string NameOrTitle(int index) const;
  // The layer takes `text` as what its file holds, shows it and runs it.
  void ShowFileText(int index, const std::string& text);
  // The question before a modified layer closes; it names the row when another layer
  // has the same name.
  std::string SaveChangesQuestion(int index, TSaveQuestion question) const;
  // Layers of one file that are each to be saved with a text of their own: the file can
  // keep one, so the user chooses which once; the others leave `saving` and are named
  // in *notSaved. False at a Cancel.
  bool ChooseOneSavePerFile(std::vector<int>& saving, std::vector<std::string>* notSaved);
  // Before layer `index` writes `path`: the question about the other layers that show it
  // (on Save As onto another layer's file, any of them; on its own file, those with
  // changes of their own). True to go on.
  bool ConfirmOtherLayers(int index, const std::string& path, bool ownFile);
  // After layer `index` wrote `path`: every other layer of that file knows the new bytes;
  // those without changes of their own show and run them.
  void FollowSavedFile(int index, const std::string& path);
  void ReportUnloadable(const std::string& path, const std::string& problem);
  // A file that cannot load: reported as a failed open is, or, as a line of a container
  // being loaded, in the output pane alone (a container may name it hundreds of times).
  void RefuseLoad(const std::string& path, const std::string& problem);
  // Adding `adding` layers would leave the editor with more than kMaxOpenLayers: the
  // file is refused, with the bound's message, and true comes back.
  bool RefuseOverBound(const std::string& path, size_t adding);
  // The bytes of all layers' texts together, which kMaxLayerTextBytes bounds.
  size_t TextBytes() const;
  // A file of `length` bytes would take the layers' texts past kMaxLayerTextBytes: it is
  // refused, and inside a container the rest of the open with it, said once.
  void RefuseTextsFull(const std::string& path, size_t length);
  // The container's checked entries placed as layers, while it counts as loading.
  TLoadResult LoadContainer(const std::string& path, const TCheckedContainer& placed, const std::string& folder);
  struct TCheckedFile;
  // CheckLoadable; *checked gets what the check of a container that passed found.
  bool CheckFile(const std::string& path, std::optional<TCheckedFile>* checked);
  bool ConfirmClosing(const std::vector<int>& indices, TSaveQuestion question);
  // With no layer left: nothing selected, an empty Script page (at a replay's end while
  // the history replays).
  void ShowNoLayer();
  void ShowEmptyPage();
  // The selected layer's text on the page, its run building the controls, the panes told;
  // `say`: its line in the output pane.
  void ShowSelected(bool say);
  // The panes follow the layers now, or with the selection at a replay's end.
  void TellPanes();
  // A replay crosses rows that each select or change the layers: the last selection is
  // shown once, when the replay ends.
  void ShowAtReplayEnd();
  // The selection a replay put off, shown now; at the replay's end also said.
  void ShowWaiting(bool replayEnd);
  // Whether a load should mount the folder: once per open or replay, else every time.
  bool FirstMountOf(const std::string& folder);
  // Says in the Output pane what the mounts said of packs (the log is no file a user sees).
  void SayMountNotes();
  // Loads the layer's file as a new last system; an empty system when that fails.
  void LoadSystem(const TLayer& layer);
  // The index-th system's text runs under the layer's path: its reports name it whole.
  void NameSystem(int index);

  TEditor& mEditor;
  std::vector<TLayer> mLayers;
  int mSelected = -1;
  bool mShowPending = false;  // a replay's selection waits to be shown
  bool mShowQueued = false;   // the history will show it at the replay's end
  bool mSayPending = false;   // a replay's selection waits to be said
  std::string mContainerPath;
  // The layers a closing command has asked about while it saves: their answers stand,
  // so a save of their file does not ask about them again.
  std::vector<int> mAnsweredForClosing;
  // The containers whose lines are loading now, outermost first.
  std::vector<std::string> mLoadingContainers;
  // The container a live TOpenCheck found loadable, the fingerprint of the bytes it
  // checked, and what the check's runs placed.
  struct TCheckedFile {
    std::string path;
    size_t textKey = 0;
    TContainerCheck check;
  };
  std::optional<TCheckedFile> mChecked;
  // The open of the outermost loading container: the layers it has loaded, whether the
  // rest were refused, the check whose runs the load places, and the folders it mounted.
  struct TContainerOpen {
    size_t layers = 0;
    bool refused = false;
    TContainerCheck check;
    std::set<std::string> mounted;
  };
  TContainerOpen mOpen;
  // The folders the history's replay in progress has mounted.
  std::set<std::string> mReplayMounted;
};
