// The preview: the engine-side modal window in which every layer's effect plays. It keeps
// the root of the FX sprite tree (one child per layer, in layer order) around a movable
// origin, the error text the last script run left, the reports of every layer's runs, and
// lets the mouse drag the selected system or the origin.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/base/tcolor.h"
#include "core/base/tvec.h"
#include "core/graphics/sprite.h"
#include "core/graphics/texture.h"
#include "core/window/modalwindow.h"
#include "drawbound.h"
#include "outputtext.h"
#include "enginefile.h"
#include "framerate.h"
#include "fxsprite.h"
#include "previewenv.h"
#include "reportplace.h"

// Where the preview reports a finished drag; the editor's history records them as undoable
// moves. Recording does not move anything: the preview has already moved the system.
class TPreviewMoveRecorder {
 public:
  virtual ~TPreviewMoveRecorder() = default;
  virtual void RecordRootMove(const TVec2& from, const TVec2& to) = 0;
  virtual void RecordSystemMove(int index, f32 dx, f32 dy) = 0;
};

class TTextLayout;

class TAnimWindow : public TModalWindow, public TErrorSink {
 public:
  TAnimWindow(int width, int height);
  ~TAnimWindow() override;

  void Draw() override;
  bool OnMouseDown(const TPoint& point) override;
  bool OnMouseMove(const TPoint& point) override;
  bool OnMouseUp(const TPoint& point) override;

  // Loads an effect file (a name containing ".lua") as a new system; 0 for an effect,
  // -1 when the file cannot be read (reported in the output pane). Another text is
  // kept as the script text and adds a system with nothing loaded. The load runs with the
  // control-building bindings but builds no controls: the page is the selected layer's.
  int LoadParticle(const std::string& nameOrText);
  // Runs a layer's text again in a fresh state of the index-th system.
  void RunScript(int index, const std::string& script, bool editing);
  // The file name the index-th system's text runs under: its errors read "name:line:".
  // LoadParticle names a system after its file (the path it was given).
  void SetSystemSourceName(int index, const std::string& fileName);

  // Kept as printable text: control bytes and bytes that are not UTF-8 (a binary file's
  // name or contents in a message) become "?". The text is also reported (Report).
  void SetErrorText(const std::string& text, const TReportPlace& place) override;
  // What the last run said: its error, or "No Error".
  std::string GetErrorText() const { return mErrorText; }
  // Where it was raised: no layer and no place for "No Error".
  const TReportPlace& GetErrorPlace() const { return mErrorPlace; }
  // The reports of every layer's runs and steps, whichever layer is selected: each error
  // and each stop, in the order they came, one Output line each. A text a layer reported
  // already since its run began is not reported again (an Update failing on every tick
  // says so once). Past kMaxReports texts waiting to be taken, the rest are counted for
  // their layer.
  void Report(const std::string& text, const TReportPlace& place);
  // The reports not yet taken, oldest first, with a mark where a layer ran again and the
  // count each layer left out; the list is then empty.
  std::vector<TReport> TakeReports();
  // One output line the first time a run has it to say: the load run, the selected run
  // and the re-runs after them add none.
  void SayNote(const std::string& note) override;
  const std::string& GetScriptText() const { return mScriptText; }

  void SetGameSize(int width, int height);
  // A real image file drawn centred under the effects. A file that does not load (not
  // found, not an image, too large, damaged) is refused: false, one Output pane line,
  // *problem says why for a message, and the preview has no background.
  bool SetBackground(const std::string& fileName, std::string* problem = nullptr);
  bool HasBackground() const { return mBackground != nullptr; }
  const std::string& GetFrameRateText() const { return mFrameRate.GetText(); }
  // The particles the last frame drew, every system together (within the frame's bounds).
  u32 GetLastFrameParticles() const { return mLastFrameParticles; }
  void SetVisibleArea(int width, int height, int scrollX, int scrollY);
  int GetVisibleWidth() const { return mVisibleWidth; }
  int GetVisibleHeight() const { return mVisibleHeight; }
  int GetScrollX() const { return mScrollX; }
  int GetScrollY() const { return mScrollY; }

  TSpriteRef GetRoot() const { return mRoot; }
  TFxSprite* GetSystem(int index) const;
  int GetSystemCount() const { return int(mRoot->GetChildren().size()); }

  // Per-system operations by index; an index past the end does nothing.
  void SetSystemVisible(int index, bool visible);
  void RemoveSystem(int index);
  // The system becomes the last, as it is: it goes on playing where it stands.
  void MoveSystemToEnd(int index);
  // The stored position is a float pair; a move keeps integer parts only.
  void MoveSystem(int index, int dx, int dy);
  bool GetSystemPosition(int index, f32& x, f32& y) const;
  void SetSystemPosition(int index, f32 x, f32 y);

  // The editor's layer selection: the system a drag moves; -1 drags the origin.
  void SetSelected(int index) { mSelected = index; }
  int GetSelected() const { return mSelected; }
  const TVec2& GetOrigin() const { return mOrigin; }
  void SetOrigin(const TVec2& origin) { mOrigin = origin; }
  void SetShowMarkers(bool show) { mShowMarkers = show; }
  bool GetShowMarkers() const { return mShowMarkers; }
  // Null records nothing (the drags still move).
  void SetMoveRecorder(TPreviewMoveRecorder* recorder) { mRecorder = recorder; }

  // The colour under every system: the game screen's fill.
  static const TColor kBackground;

 private:
  void DrawMarkers();
  void DrawFrameRate();

  TVec2 mOrigin;
  bool mShowMarkers = true;
  TSpriteRef mRoot;
  // A layer's run begins: the error text starts clean, and its reports are new.
  void BeginRun(const std::string& layer);
  void ForgetReportsOf(const std::string& layer);
  TFxSpriteRef SystemRef(int index) const;
  // The command's time was spent before the layer's run: the command's one line names it.
  // False when the command named it already.
  bool NoteNotRun(const TFxSpriteRef& sprite);

  std::string mErrorText = "No Error";
  TReportPlace mErrorPlace;
  std::vector<TReport> mReports;
  size_t mReportTexts = 0;  // of mReports
  // (layer, text) of each report since the layer's run began, at most about kMaxReports.
  std::set<std::pair<std::string, std::string>> mReportedSinceRun;
  std::map<std::string, size_t> mReportsLeftOut;  // by layer
  // The layers the command under way left without running, and its line among the reports.
  struct TNotRun {
    u64 command = 0;
    size_t line = 0;
    std::vector<std::weak_ptr<TFxSprite>> sprites;
  };
  TNotRun mNotRun;
  static constexpr size_t kMaxReports = 1000;
  std::string mScriptText;
  std::set<std::string> mSaidNotes;
  int mGameWidth, mGameHeight;
  int mVisibleWidth, mVisibleHeight;
  int mScrollX = 0, mScrollY = 0;
  // Drag state: -2 nothing dragged, -1 the origin, otherwise the system's index.
  int mDragState = -2;
  bool mMouseDown = false;
  TPoint mLastMouse;
  TVec2 mDragStart;
  int mSelected = -1;
  TPreviewMoveRecorder* mRecorder = nullptr;
  TTextureRef mBackground;
  TTextLayout* mRootMarker;  // the origin's "R"
  TTextLayout* mFpsText;
  TFrameRate mFrameRate;
  u32 mLastFrameParticles = 0;
  TFrameBoundNotice mFrameBoundNotice;
};

