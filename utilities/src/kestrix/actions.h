// The undoable changes. Each holds what it needs to apply and to revert itself; the
// editor records it (TEditor::Record) and the history alone calls Do and Undo after that.
// Every action that touches a script names its layer, and changes that layer only: when
// another layer is shown on the Script page, the layer's stored text is edited instead.
#pragma once

#include <string>
#include <vector>

#include "core/base/tvec.h"
#include "history.h"

class TEditor;

class TEditorAction : public ActionItem {
 protected:
  explicit TEditorAction(TEditor& editor) : mEditor(editor) {}
  TEditor& mEditor;
};

// --- the Script page's own edits; positions and lengths count bytes ---

// What an undone or redone text edit does besides the edit. Typing leaves the preview
// alone; an edit that added a control call (or put its variable in place) runs the
// layer again, and the selected layer builds its controls again, as a property action
// brings its layer up to date.
enum class TTextEditRefresh { kNone, kRerunLayer };

class AddScriptTextAction : public TEditorAction {
 public:
  static constexpr const char* kLabel = "Add text";
  AddScriptTextAction(TEditor& editor, int layer, int position, std::string text,
                      TTextEditRefresh refresh = TTextEditRefresh::kNone);
  void Do() override;
  void Undo() override;
  size_t HeldBytes() const override { return sizeof(*this) + mText.size(); }

 private:
  int mLayer, mPosition;
  std::string mText;
  TTextEditRefresh mRefresh;
};

class RemoveScriptTextAction : public TEditorAction {
 public:
  static constexpr const char* kLabel = "delete text";
  // Keeps the bytes about to be removed, read from the layer's text as it stands.
  RemoveScriptTextAction(TEditor& editor, int layer, int position, int length,
                         TTextEditRefresh refresh = TTextEditRefresh::kNone);
  void Do() override;
  void Undo() override;
  size_t HeldBytes() const override { return sizeof(*this) + mText.size(); }
  const std::string& GetText() const { return mText; }

 private:
  int mLayer, mPosition, mLength;
  std::string mText;
  TTextEditRefresh mRefresh;
};

// --- property changes: the whole script before and after, and the control to set ---

class TPropertyAction : public TEditorAction {
 public:
  void Do() override { Apply(true); }
  void Undo() override { Apply(false); }
  // The two scripts outweigh the few numbers a kind of change keeps besides.
  size_t HeldBytes() const override { return sizeof(TPropertyAction) + mOldScript.size() + mNewScript.size(); }
  // Sets the action's control to its values after (`forward`) or before the change.
  void ShowControl(bool forward) { SetControl(forward); }

 protected:
  TPropertyAction(TEditor& editor, int control, int layer, std::string oldScript, std::string newScript);
  // The sliders leave the preview run of a redo to the delayed re-run and put the caret
  // one byte back on undo.
  virtual bool RunsOnDo() const { return true; }
  virtual int UndoCaretShift() const { return 0; }
  virtual void SetControl(bool newValues) = 0;

  int mControl, mLayer;
  std::string mOldScript, mNewScript;
  int mCaret;

 private:
  void Apply(bool forward);
};

class ChangeSliderAction : public TPropertyAction {
 public:
  static constexpr const char* kLabel = "Change slider";
  ChangeSliderAction(TEditor& editor, int control, int oldPosition, int newPosition, float oldValue, float newValue,
                     int layer, std::string oldScript, std::string newScript);

 private:
  bool RunsOnDo() const override { return false; }
  int UndoCaretShift() const override { return -1; }
  void SetControl(bool newValues) override;
  int mOldPosition, mNewPosition;
  float mOldValue, mNewValue;
};

class ChangeAlphaSliderAction : public TPropertyAction {
 public:
  static constexpr const char* kLabel = "Change alpha slider";
  ChangeAlphaSliderAction(TEditor& editor, int control, int oldAlpha, int newAlpha, int layer, std::string oldScript,
                          std::string newScript);

 private:
  bool RunsOnDo() const override { return false; }
  int UndoCaretShift() const override { return -1; }
  void SetControl(bool newValues) override;
  int mOldAlpha, mNewAlpha;
};

class ChangeTexturePickAction : public TPropertyAction {
 public:
  static constexpr const char* kLabel = "Change texture picker";
  ChangeTexturePickAction(TEditor& editor, int control, int layer, std::string oldTexture, std::string newTexture,
                          std::string oldScript, std::string newScript);

 private:
  void SetControl(bool newValues) override;
  size_t HeldBytes() const override {
    return sizeof(*this) + mOldScript.size() + mNewScript.size() + mOldTexture.size() + mNewTexture.size();
  }
  std::string mOldTexture, mNewTexture;
};

class ChangeColorPickAction : public TPropertyAction {
 public:
  static constexpr const char* kLabel = "Change color picker";
  ChangeColorPickAction(TEditor& editor, int control, int layer, int oldR, int oldG, int oldB, int oldA, int newR,
                        int newG, int newB, int newA, std::string oldScript, std::string newScript);

 private:
  void SetControl(bool newValues) override;
  int mOldColor[4], mNewColor[4];
};

class ChangeChoicePickAction : public TPropertyAction {
 public:
  // The history has always shown choice changes under this name.
  static constexpr const char* kLabel = "Change texture picker";
  ChangeChoicePickAction(TEditor& editor, int control, int layer, int oldRow, int newRow, std::string oldScript,
                         std::string newScript);

 private:
  void SetControl(bool newValues) override;
  int mOldSelection, mNewSelection;
};

class ChangeGraphEditAction : public TPropertyAction {
 public:
  static constexpr const char* kLabel = "Change graph";
  ChangeGraphEditAction(TEditor& editor, int control, int layer, std::string oldScript, std::string newScript);

 private:
  void SetControl(bool) override {}
};

// --- the preview and the layer list ---

class MoveRootPositionAction : public TEditorAction {
 public:
  static constexpr const char* kLabel = "Move Root System";
  MoveRootPositionAction(TEditor& editor, TVec2 from, TVec2 to) : TEditorAction(editor), mFrom(from), mTo(to) {}
  void Do() override;
  void Undo() override;
  size_t HeldBytes() const override { return sizeof(*this); }

 private:
  TVec2 mFrom, mTo;
};

class MoveSystemAction : public TEditorAction {
 public:
  static constexpr const char* kLabel = "Move Root System";
  MoveSystemAction(TEditor& editor, int layer, TVec2 offset) : TEditorAction(editor), mLayer(layer), mOffset(offset) {}
  void Do() override;
  void Undo() override;
  size_t HeldBytes() const override { return sizeof(*this); }

 private:
  int mLayer;
  TVec2 mOffset;
};

class MoveLayerOrderAction : public TEditorAction {
 public:
  static constexpr const char* kLabel = "Move Layer Order";
  MoveLayerOrderAction(TEditor& editor, int from, int to) : TEditorAction(editor), mFrom(from), mTo(to) {}
  void Do() override;
  void Undo() override;
  size_t HeldBytes() const override { return sizeof(*this); }

 private:
  int mFrom, mTo;
};

class CreateNewLayerAction : public TEditorAction {
 public:
  static constexpr const char* kLabel = "Add Layer";
  CreateNewLayerAction(TEditor& editor, std::string name);
  void Do() override;
  void Undo() override;
  size_t HeldBytes() const override { return sizeof(*this) + mName.size(); }

 private:
  std::string mName;
  int mIndex;
};

// Adds the layers an effect file holds. A container's own row adds no layer: its
// CreateFx lines record rows of their own, each with the position the line gives.
class AddLayerAction : public TEditorAction {
 public:
  static constexpr const char* kLabel = "Add Layer";
  AddLayerAction(TEditor& editor, std::string path);
  // A container's line: the position and the layer field it gives.
  AddLayerAction(TEditor& editor, std::string path, TVec2 position, int containerLayer);
  void Do() override;
  void Undo() override;
  size_t HeldBytes() const override { return sizeof(*this) + mPath.size(); }
  // True while the layer this action loaded is in the list.
  bool AddedLayer() const { return mAdded; }

 private:
  std::string mPath;
  int mIndex;
  bool mHasPosition = false;
  TVec2 mPosition;
  int mContainerLayer = 0;
  u64 mContainerPlace = 0;
  // The containers loading when the action was made: a redo places the layer in them again.
  std::vector<std::string> mContainers;
  bool mAdded = false;
};
