// The graph editor without its window: the curves it owns, the value range, the
// selection, the view (offsets and scales) and what each mouse gesture and key does to
// them. The dialog forwards its events here and paints what this holds.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graphcurve.h"
#include "graphview.h"

struct GraphRgb {
  int red = 0, green = 0, blue = 0;
};

class GraphEditorModel {
 public:
  // --- curves and the caller's operations ---
  // Sets the value range; curves added from now on take it as their bounds.
  void SetValueRange(double minValue, double maxValue);
  const GraphRange& ValueRange() const { return mRange; }
  // False (and the caller keeps the curve) when a curve with `id` is held already.
  bool AddCurve(std::unique_ptr<GraphCurve>& curve, int id);
  GraphCurve* FindCurve(int id);
  // True when hiding the curve cleared the selection.
  bool SetCurveVisible(int id, bool visible);
  void SelectPoint(int curveIndex, int pointIndex);
  bool RemoveCurve(int id);
  void ClearCurves();
  const std::vector<std::unique_ptr<GraphCurve>>& Curves() const { return mCurves; }

  int SelectedCurve() const { return mSelCurve; }
  int SelectedIndex() const { return mSelPoint; }
  // The selected point, or null when none (or the indexes no longer name a point).
  GraphPoint* SelectedPoint();
  const GraphCurve* SelectedCurvePtr() const;

  // --- the view ---
  void ResetView();
  void FitView();
  // The view of a paint of a W x H plot; hit tests use it until the next paint.
  const GraphView& TakeView(int width, int height);
  const GraphView& LastView() const { return mView; }
  float TimeScale() const { return mTimeScale; }
  float ValueScale() const { return mValueScale; }
  float TimeOffset() const { return mTimeOffset; }
  float ValueOffset() const { return mValueOffset; }
  void SetScales(float timeScale, float valueScale) {
    mTimeScale = timeScale;
    mValueScale = valueScale;
  }
  void SetOffsets(float timeOffset, float valueOffset) {
    mTimeOffset = timeOffset;
    mValueOffset = valueOffset;
  }

  // --- mouse, in the graph window's client coordinates ---
  // Left press: zoom with Z held, else pick the nearest visible point within 8 pixels
  // and start dragging it. True when a point was selected.
  bool LeftDown(int x, int y, bool zoomKeyHeld);
  void LeftUp();
  // True when a double-click should open the colour picker.
  bool DoubleClickPicks() const { return mDoubleClickPicks; }
  void MiddleDown(int x, int y);
  void MiddleUp() { mPanning = false; }
  // Right release: inserts a point on the nearest segment within 8 pixels, selects it.
  bool RightUp(int x, int y);
  // True when it dragged the selected point (its value field must show the new value).
  bool Motion(int x, int y);
  void Wheel(int rotation, bool ctrlHeld);
  bool Panning() const { return mPanning; }
  bool Zooming() const { return mZooming; }
  bool Dragging() const { return mDragging; }
  int MouseX() const { return mMouseX; }
  int MouseY() const { return mMouseY; }

  // --- keys and colour operations ---
  // Delete: removes the selected point when its curve keeps at least 2 and it is not the first.
  bool DeleteSelected();
  void ClearSelection();
  bool CopyColour();
  bool PasteColour();
  // Enter or Tab in a field: the value field's number (within the curve's range, as a drag
  // keeps it) and in colour mode the colour fields' (within 0..255) into the selected
  // point. A field that is not a number changes nothing: false, with *refused saying which.
  bool CommitFields(const std::string& red, const std::string& green, const std::string& blue,
                    const std::string& value, std::string* refused = nullptr);

  double mTimeSpan = 1.0;
  bool mColourMode = false;
  // A drag keeps the first and last points' times: the graph starts at 0 and lasts its duration.
  bool mFirstTimeLocked = true;
  bool mLastTimeLocked = true;

 private:
  std::vector<std::unique_ptr<GraphCurve>> mCurves;
  GraphRange mRange;
  bool mRangeFixed = false;
  int mSelCurve = -1, mSelPoint = -1;
  bool mDragging = false, mPanning = false, mZooming = false;
  bool mDoubleClickPicks = false;
  std::optional<GraphRgb> mClipboard;
  float mTimeScale = 1, mValueScale = 1, mTimeOffset = 0, mValueOffset = 0;
  GraphView mView;
  int mAnchorX = 0, mAnchorY = 0;
  int mMouseX = 0, mMouseY = 0;
  // Where the drag's press was and the time and value its point had then: each stays exact
  // until the mouse leaves that column (time) or row (value) by more than a few pixels.
  int mDragPressX = 0, mDragPressY = 0;
  double mDragTime = 0, mDragValue = 0;
};
