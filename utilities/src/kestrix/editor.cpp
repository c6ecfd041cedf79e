/*
 * Ties the preview's drags to the undo history: each reported move is recorded without being
 * performed again, and dropped while the history replays.
 */
#include "editor.h"

#include "actions.h"

TEditor::TEditor(TAnimWindow* preview, TScriptPage* page)
    : mPreview(preview), mPage(page), mLayers(*this), mMoveRecorder(*this) {
  mPreview->SetMoveRecorder(&mMoveRecorder);
}

TEditor::~TEditor() {
  // The actions reach the layers and the preview: they go first.
  mHistory.Clear();
  // The recorder is a member, so the preview must let go of its pointer before it dies.
  mPreview->SetMoveRecorder(nullptr);
}

void TEditor::TMoveRecorder::RecordRootMove(const TVec2& from, const TVec2& to) {
  mEditor.RecordDone<MoveRootPositionAction>(from, to);
}

void TEditor::TMoveRecorder::RecordSystemMove(int index, f32 dx, f32 dy) {
  mEditor.RecordDone<MoveSystemAction>(index, TVec2(dx, dy));
}
