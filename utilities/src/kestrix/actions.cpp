#include "actions.h"

#include <algorithm>
#include <utility>

#include "editor.h"

namespace {

bool ShownOnPage(TEditor& editor, int layer) { return layer == editor.GetLayers().GetSelected(); }

bool IsLayer(TEditor& editor, int layer) { return layer >= 0 && layer < editor.GetLayers().GetCount(); }

// Removes `length` bytes at `position` and inserts `insert` there, in the layer's text.
// The Script page takes the edit when it shows that layer, and the layer then copies the
// page; otherwise only the stored text changes. An undo or redo leaves the copy, and the
// re-run `refresh` asks for, to the replay's end (the first performing belongs to the
// command that records the edit, which runs what it needs itself).
void EditScript(TEditor& editor, int layer, int position, int length, const std::string& insert,
                TTextEditRefresh refresh) {
  if (editor.GetHistory().IsReplaying()) {
    editor.GetReplayTexts().Edit(layer, position, length, insert, refresh == TTextEditRefresh::kRerunLayer);
    return;
  }
  TRecordingPause pause(editor);
  if (ShownOnPage(editor, layer)) {
    TScriptPage& page = editor.GetPage();
    if (length > 0) page.DeleteRange(position, length);
    if (!insert.empty()) page.InsertText(position, insert);
    if (IsLayer(editor, layer)) editor.GetLayers().Get(layer).text = page.GetText();
  } else if (IsLayer(editor, layer)) {
    std::string& text = editor.GetLayers().Get(layer).text;
    const size_t at = size_t(std::clamp(position, 0, int(text.size())));
    text.erase(at, std::min(size_t(std::max(length, 0)), text.size() - at));
    text.insert(at, insert);
  }
}

// The bytes a removal at the position would take from the layer as it stands.
std::string TextOf(TEditor& editor, int layer, int position, int length) {
  if (ShownOnPage(editor, layer)) return editor.GetPage().GetRange(position, length);
  if (!IsLayer(editor, layer)) return "";
  const std::string& text = editor.GetLayers().Get(layer).text;
  const size_t at = size_t(std::clamp(position, 0, int(text.size())));
  return text.substr(at, size_t(std::max(length, 0)));
}

// A row that changes more than a script's text: the texts a replay holds apart reach
// their layers first, so the row sees the state it was made in.
void SettleTexts(TEditor& editor) { editor.GetReplayTexts().Settle(); }

}  // namespace

AddScriptTextAction::AddScriptTextAction(TEditor& editor, int layer, int position, std::string text,
                                         TTextEditRefresh refresh)
    : TEditorAction(editor), mLayer(layer), mPosition(position), mText(std::move(text)), mRefresh(refresh) {}

void AddScriptTextAction::Do() { EditScript(mEditor, mLayer, mPosition, 0, mText, mRefresh); }
void AddScriptTextAction::Undo() { EditScript(mEditor, mLayer, mPosition, int(mText.size()), "", mRefresh); }

RemoveScriptTextAction::RemoveScriptTextAction(TEditor& editor, int layer, int position, int length,
                                               TTextEditRefresh refresh)
    : TEditorAction(editor),
      mLayer(layer),
      mPosition(position),
      mText(TextOf(editor, layer, position, length)),
      mRefresh(refresh) {
  mLength = int(mText.size());
}

void RemoveScriptTextAction::Do() { EditScript(mEditor, mLayer, mPosition, mLength, "", mRefresh); }
void RemoveScriptTextAction::Undo() { EditScript(mEditor, mLayer, mPosition, 0, mText, mRefresh); }

TPropertyAction::TPropertyAction(TEditor& editor, int control, int layer, std::string oldScript, std::string newScript)
    : TEditorAction(editor),
      mControl(control),
      mLayer(layer),
      mOldScript(std::move(oldScript)),
      mNewScript(std::move(newScript)),
      mCaret(editor.GetPage().GetCurrentPos()) {}

void TPropertyAction::Apply(bool forward) {
  // A replay holds the script until its end, so a jump across many such rows copies and
  // runs it once; a single step settles at once.
  const int caret = forward ? mCaret : mCaret + UndoCaretShift();
  mEditor.GetReplayTexts().Replace(mLayer, forward ? mNewScript : mOldScript, forward ? mOldScript : mNewScript,
                                   caret, *this, forward, !forward || RunsOnDo());
  mEditor.RequestRerun();
}

ChangeSliderAction::ChangeSliderAction(TEditor& editor, int control, int oldPosition, int newPosition, float oldValue,
                                       float newValue, int layer, std::string oldScript, std::string newScript)
    : TPropertyAction(editor, control, layer, std::move(oldScript), std::move(newScript)),
      mOldPosition(oldPosition),
      mNewPosition(newPosition),
      mOldValue(oldValue),
      mNewValue(newValue) {}

void ChangeSliderAction::SetControl(bool newValues) {
  mEditor.GetView().SetSliderControl(mControl, newValues ? mNewPosition : mOldPosition, newValues ? mNewValue : mOldValue);
}

ChangeAlphaSliderAction::ChangeAlphaSliderAction(TEditor& editor, int control, int oldAlpha, int newAlpha, int layer,
                                                 std::string oldScript, std::string newScript)
    : TPropertyAction(editor, control, layer, std::move(oldScript), std::move(newScript)),
      mOldAlpha(oldAlpha),
      mNewAlpha(newAlpha) {}

void ChangeAlphaSliderAction::SetControl(bool newValues) {
  mEditor.GetView().SetAlphaControl(mControl, newValues ? mNewAlpha : mOldAlpha);
}

ChangeTexturePickAction::ChangeTexturePickAction(TEditor& editor, int control, int layer, std::string oldTexture,
                                                 std::string newTexture, std::string oldScript, std::string newScript)
    : TPropertyAction(editor, control, layer, std::move(oldScript), std::move(newScript)),
      mOldTexture(std::move(oldTexture)),
      mNewTexture(std::move(newTexture)) {}

void ChangeTexturePickAction::SetControl(bool newValues) {
  mEditor.GetView().SetTextureControl(mControl, newValues ? mNewTexture : mOldTexture);
}

ChangeColorPickAction::ChangeColorPickAction(TEditor& editor, int control, int layer, int oldR, int oldG, int oldB,
                                             int oldA, int newR, int newG, int newB, int newA, std::string oldScript,
                                             std::string newScript)
    : TPropertyAction(editor, control, layer, std::move(oldScript), std::move(newScript)),
      mOldColor{oldR, oldG, oldB, oldA},
      mNewColor{newR, newG, newB, newA} {}

void ChangeColorPickAction::SetControl(bool newValues) {
  const int* c = newValues ? mNewColor : mOldColor;
  // Only the low byte of a component makes the colour.
  mEditor.GetView().SetColorControl(mControl, c[0] & 0xFF, c[1] & 0xFF, c[2] & 0xFF, c[3] & 0xFF);
}

ChangeChoicePickAction::ChangeChoicePickAction(TEditor& editor, int control, int layer, int oldRow, int newRow,
                                               std::string oldScript, std::string newScript)
    : TPropertyAction(editor, control, layer, std::move(oldScript), std::move(newScript)),
      mOldSelection(oldRow),
      mNewSelection(newRow) {}

void ChangeChoicePickAction::SetControl(bool newValues) {
  mEditor.GetView().SetChoiceControl(mControl, newValues ? mNewSelection : mOldSelection);
}

ChangeGraphEditAction::ChangeGraphEditAction(TEditor& editor, int control, int layer, std::string oldScript,
                                             std::string newScript)
    : TPropertyAction(editor, control, layer, std::move(oldScript), std::move(newScript)) {}

void MoveRootPositionAction::Do() {
  SettleTexts(mEditor);
  mEditor.GetPreview().SetOrigin(mTo);
}
void MoveRootPositionAction::Undo() {
  SettleTexts(mEditor);
  mEditor.GetPreview().SetOrigin(mFrom);
}

void MoveSystemAction::Do() {
  SettleTexts(mEditor);
  mEditor.GetPreview().MoveSystem(mLayer, int(mOffset.x), int(mOffset.y));
}
void MoveSystemAction::Undo() {
  SettleTexts(mEditor);
  mEditor.GetPreview().MoveSystem(mLayer, int(-mOffset.x), int(-mOffset.y));
}

void MoveLayerOrderAction::Do() {
  SettleTexts(mEditor);
  mEditor.GetLayers().MoveLayer(mFrom, mTo);
}
void MoveLayerOrderAction::Undo() {
  SettleTexts(mEditor);
  mEditor.GetLayers().MoveLayer(mTo, mFrom);
}

CreateNewLayerAction::CreateNewLayerAction(TEditor& editor, std::string name)
    : TEditorAction(editor), mName(std::move(name)), mIndex(editor.GetLayers().GetCount()) {}

void CreateNewLayerAction::Do() {
  SettleTexts(mEditor);
  mEditor.GetLayers().LoadLayer(mName, true);
}
void CreateNewLayerAction::Undo() {
  SettleTexts(mEditor);
  if (mIndex < mEditor.GetLayers().GetCount()) mEditor.GetLayers().DeleteLayer(mIndex);
}

AddLayerAction::AddLayerAction(TEditor& editor, std::string path)
    : TEditorAction(editor),
      mPath(std::move(path)),
      mIndex(editor.GetLayers().GetCount()),
      mContainers(editor.GetLayers().GetLoadingContainers()) {}

AddLayerAction::AddLayerAction(TEditor& editor, std::string path, TVec2 position, int containerLayer)
    : AddLayerAction(editor, std::move(path)) {
  mHasPosition = true;
  mPosition = position;
  mContainerLayer = containerLayer;
  static u64 sPlaces = 0;
  mContainerPlace = ++sPlaces;
}

void AddLayerAction::Do() {
  SettleTexts(mEditor);
  // Read again from disk on every redo.
  mAdded = mEditor.GetLayers().LoadLayer(mPath, false) == TLayerList::kLoadedEffect;
  if (mAdded && mIndex < mEditor.GetLayers().GetCount()) mEditor.GetLayers().Get(mIndex).containers = mContainers;
  if (mAdded && mHasPosition) {
    mEditor.GetPreview().SetSystemPosition(mIndex, mPosition.x, mPosition.y);
    if (mIndex < mEditor.GetLayers().GetCount()) {
      mEditor.GetLayers().Get(mIndex).containerLayer = mContainerLayer;
      mEditor.GetLayers().Get(mIndex).containerPlace = mContainerPlace;
    }
  }
}

void AddLayerAction::Undo() {
  SettleTexts(mEditor);
  // A file that did not load added nothing, and a container's layers are rows of their own.
  if (mAdded && mIndex < mEditor.GetLayers().GetCount()) mEditor.GetLayers().DeleteLayer(mIndex);
  mAdded = false;
}
