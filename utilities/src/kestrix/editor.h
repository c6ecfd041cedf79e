// The editor's document and its undo machinery without any window: the layers, the
// history, the Script page's text, the preview the layers play in, history recording and
// the delayed re-run. The main frame owns one and lets its panes show it (TEditorView);
// tests drive it directly.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/base/tvec.h"
#include "history.h"
#include "layers.h"
#include "preview.h"
#include "replaytexts.h"
#include "scriptpage.h"
#include "ticklogic.h"
#include "unclockedwindows.h"

class TEditor {
 public:
  // Installs itself as the preview's drag recorder: finished drags become undoable moves.
  TEditor(TAnimWindow* preview, TScriptPage* page);
  ~TEditor();
  TEditor(const TEditor&) = delete;
  TEditor& operator=(const TEditor&) = delete;

  THistory& GetHistory() { return mHistory; }
  TLayerList& GetLayers() { return mLayers; }
  // The page and the panes, each call outside the command's time for scripts.
  TScriptPage& GetPage() { return mPage; }
  TAnimWindow& GetPreview() { return *mPreview; }
  TTickLogic& GetTick() { return mTick; }
  TEditorView& GetView() { return mView; }
  TReplayTexts& GetReplayTexts() { return mReplayTexts; }
  void SetView(TEditorView* view) { mView.SetTarget(view ? view : &mNoView); }

  // The Script page's own edits become text actions only while this is on.
  bool IsRecording() const { return mRecording; }
  void SetRecording(bool on) { mRecording = on; }
  // The Script page's command under way (a key, a paste, a drop): the bytes it deleted
  // and where, which a refused insertion of the same command puts back (scripthook.h).
  struct TPageCommand {
    int position = -1;
    std::string deleted;     // its "delete text" row is the history's newest
    bool restoring = false;  // the page is putting the bytes back
  };
  TPageCommand& GetPageCommand() { return mPageCommand; }
  // Re-run the selected layer five timer ticks from now.
  void RequestRerun() { mTick.RequestRerun(); }

  // Records a new action and performs it. While the history replays a row, nothing is
  // recorded or performed (the later rows hold those changes) and null comes back.
  template <class A, class... Args>
  A* Record(Args&&... args) {
    if (mHistory.IsReplaying()) return nullptr;
    A* action = new A(*this, std::forward<Args>(args)...);
    mHistory.Add(A::kLabel, std::unique_ptr<ActionItem>(action));
    action->Do();
    return action;
  }
  // Records an action whose change has already happened (a typed key, a finished drag).
  template <class A, class... Args>
  A* RecordDone(Args&&... args) {
    if (mHistory.IsReplaying()) return nullptr;
    A* action = new A(*this, std::forward<Args>(args)...);
    mHistory.Add(A::kLabel, std::unique_ptr<ActionItem>(action));
    return action;
  }

 private:
  class TMoveRecorder : public TPreviewMoveRecorder {
   public:
    explicit TMoveRecorder(TEditor& editor) : mEditor(editor) {}
    void RecordRootMove(const TVec2& from, const TVec2& to) override;
    void RecordSystemMove(int index, f32 dx, f32 dy) override;

   private:
    TEditor& mEditor;
  };

  TAnimWindow* mPreview;
  TUnclockedPage mPage;
  TEditorView mNoView;
  TUnclockedView mView{&mNoView};
  THistory mHistory;
  TTickLogic mTick;
  bool mRecording = true;
  TPageCommand mPageCommand;
  TLayerList mLayers;
  TReplayTexts mReplayTexts{*this};
  TMoveRecorder mMoveRecorder;
};

// Turns history recording off for a scope and back to what it was.
class TRecordingPause {
 public:
  explicit TRecordingPause(TEditor& editor) : mEditor(editor), mWas(editor.IsRecording()) { editor.SetRecording(false); }
  ~TRecordingPause() { mEditor.SetRecording(mWas); }

 private:
  TEditor& mEditor;
  bool mWas;
};
