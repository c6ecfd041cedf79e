// Painting the graph editor's graph: grid, labels, reference lines, curves, the selected
// point and the cross-hair of a drag. The maths is the model's (graphview.h).
#include <wx/dcbuffer.h>
#include <wx/stattext.h>

#include "grapheditordlg.h"
#include "numbertext.h"
#include "scripttext.h"

namespace {

// Only the low 8 bits of a channel count: 300 would become 44.
wxColour ToWxColour(const GraphColour& c) { return wxColour(c.red & 255, c.green & 255, c.blue & 255); }

// A point's own colour, each channel taken as its low 8 bits.
wxColour PointColour(const GraphPoint& p) { return wxColour(p.mRed & 255, p.mGreen & 255, p.mBlue & 255); }

// Lines go first and the squares after them, so the handles lie on top. Testing i + 1 against the
// size keeps an empty curve out of the loop, where size() - 1 would wrap round; a single point
// draws just its square.
void DrawCurve(wxDC& dc, const GraphCurve& curve, const GraphView& v, const GraphRange& range) {
  const int H = v.mHeight;
  dc.SetPen(wxPen(ToWxColour(curve.mColour), 1, wxPENSTYLE_SOLID));
  for (size_t i = 0; i + 1 < curve.mPoints.size(); ++i) {
    const GraphPoint& a = curve.mPoints[i];
    // Heights count up from the plot's bottom and rows down from its top: with H 200, height 0 is
    // row 199 and height 199 is row 0.
    const GraphPoint& b = curve.mPoints[i + 1];
    dc.DrawLine(GraphX(v, a.mTime, curve.mTimeSpan), H - GraphH(v, a.mValue, range) - 1,
                GraphX(v, b.mTime, curve.mTimeSpan), H - GraphH(v, b.mValue, range) - 1);
  }
  dc.SetPen(*wxBLACK_PEN);
  dc.SetBrush(wxBrush(ToWxColour(curve.mColour)));
  for (const GraphPoint& p : curve.mPoints) {
    if (v.mColourMode) dc.SetBrush(wxBrush(PointColour(p)));
    dc.DrawRectangle(GraphX(v, p.mTime, curve.mTimeSpan) - 4, H - GraphH(v, p.mValue, range) - 5, 8, 8);
  }
}

// Ten pixels starting 6 left of and above the point cover the 8-pixel square of DrawCurve
// completely, so this has to be painted after the curves.
void DrawSelectedPoint(wxDC& dc, const GraphCurve& curve, const GraphPoint& p, const GraphView& v,
                       const GraphRange& range) {
  dc.SetPen(*wxWHITE_PEN);
  dc.SetBrush(v.mColourMode ? wxBrush(PointColour(p)) : *wxBLUE_BRUSH);
  dc.DrawRectangle(GraphX(v, p.mTime, curve.mTimeSpan) - 6, v.mHeight - GraphH(v, p.mValue, range) - 7, 10, 10);
}

}  // namespace

void CGraphEditorDlg::OnPlotSize(wxSizeEvent& event) {
  mPlot->Refresh();
  event.Skip();
}

void CGraphEditorDlg::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(mPlot);
  const wxSize client = mPlot->GetClientSize();
  // The plot leaves 50 pixels on the left for the value labels and 30 below it for the
  // time labels.
  const int W = std::max(0, client.GetWidth() - 60);
  // Clamped so that a tiny window gives an empty plot, not a negative size: 500 by 330 pixels
  // leave 440 by 300, and 40 by 20 leave 0 by 0.
  const int H = std::max(0, client.GetHeight() - 30);
  // The view is taken at this size first, since the grid, curves and reference lines below are
  // computed from it.
  const GraphView& v = mModel.TakeView(W, H);
  const GraphRange& range = mModel.ValueRange();
  const wxColour background = mRedLabel->GetBackgroundColour();

  dc.SetBackground(wxBrush(background));
  dc.Clear();
  dc.SetTextForeground(*wxBLACK);
  dc.SetFont(GetFont());

  const std::vector<GraphGridLine> valueLines = ValueGridLines(v, range);
  const std::vector<GraphGridLine> timeLines = TimeGridLines(v, mModel.mTimeSpan);
  // Labels are drawn while the origin is still the window's corner, hence the added offsets, and
  // before the clipping that would cut them off.
  for (const GraphGridLine& line : valueLines) dc.DrawText(ToWx(line.mLabel), 2, line.mPixel);
  for (const GraphGridLine& line : timeLines) dc.DrawText(ToWx(line.mLabel), line.mPixel + 45, H + 10);
  // Time labels that fall left of the plot are covered.
  dc.SetPen(wxPen(background));
  dc.SetBrush(wxBrush(background));
  dc.DrawRectangle(0, H + 10, 50, 100);

  // The plot, drawn in its own coordinates and clipped to it.
  dc.SetDeviceOrigin(kGraphPlotLeft, kGraphPlotTop);
  dc.SetClippingRegion(0, 0, W, H);
  dc.SetPen(*wxBLACK_PEN);
  dc.SetBrush(wxBrush(wxColour(80, 80, 80)));
  dc.DrawRectangle(0, 0, W, H);
  dc.SetPen(wxPen(wxColour(108, 108, 108), 1, wxPENSTYLE_SOLID));
  for (const GraphGridLine& line : valueLines) dc.DrawLine(0, line.mPixel, W - 1, line.mPixel);
  auto reference = [&](double value, const wxPen& pen) {
    const double h = GraphHeightExact(v, value, range);
    // Negating the comparison also turns away NaN, and the limit keeps the conversion to int in
    // range: 1e9 is skipped, while -50 passes and is simply clipped.
    if (!(std::fabs(h) < 1e6)) return;
    const int row = H - int(h) - 1;
    dc.SetPen(pen);
    dc.DrawLine(0, row, W - 1, row);
  };
  reference(0, wxPen(wxColour(100, 8, 8), 1, wxPENSTYLE_SHORT_DASH));
  reference(range.mMin, wxPen(wxColour(200, 108, 108), 1, wxPENSTYLE_SOLID));
  reference(range.mMax, wxPen(wxColour(200, 108, 108), 1, wxPENSTYLE_SOLID));
  dc.SetPen(wxPen(wxColour(108, 108, 108), 1, wxPENSTYLE_SOLID));
  for (const GraphGridLine& line : timeLines) dc.DrawLine(line.mPixel, 0, line.mPixel, H);
  dc.SetPen(wxPen(wxColour(100, 0, 0), 1, wxPENSTYLE_SOLID));
  const int x0 = GraphX(v, 0, mModel.mTimeSpan);
  dc.DrawLine(x0, 0, x0, H);

  for (const auto& curve : mModel.Curves())
    if (curve->mVisible) DrawCurve(dc, *curve, v, range);
  if (const GraphPoint* selected = mModel.SelectedPoint())
    DrawSelectedPoint(dc, *mModel.SelectedCurvePtr(), *selected, v, range);
  if (mModel.Dragging()) {
    const GraphPoint* point = mModel.SelectedPoint();
    const int mx = mModel.MouseX(), my = mModel.MouseY();
    dc.SetTextForeground(*wxBLACK);
    dc.SetPen(wxPen(wxColour(38, 38, 38), 1, wxPENSTYLE_DOT));
    // Mouse positions count from the window's corner, so the plot's offsets come off before
    // drawing in plot coordinates.
    dc.DrawLine(0, my - kGraphPlotTop, W, my - kGraphPlotTop);
    dc.DrawLine(mx - kGraphPlotLeft, 0, mx - kGraphPlotLeft, H);
    if (point)
      dc.DrawText(ToWx(FormatTwoDecimals(point->mTime) + "," + FormatTwoDecimals(point->mValue)), mx - 30,
                  my - kGraphPlotTop);
  }
  // Clipping and origin go back to the whole window before dc is destroyed, which is when its
  // buffer is copied to the window.
  dc.DestroyClippingRegion();
  dc.SetDeviceOrigin(0, 0);
}
