#include "thumbnailview.h"

#include <algorithm>

#include <wx/dcbuffer.h>
#include <wx/image.h>
#include <wx/settings.h>

#include "scripttext.h"

namespace {

constexpr int kMargin = 8;
constexpr int kGap = 6;
// Pictures kept drawn beyond this are read again when next drawn: a large folder
// scrolled through at the largest size would otherwise keep every one of them.
constexpr size_t kKeptPictureBytes = size_t(64) << 20;

}  // namespace

ThumbnailView::ThumbnailView(wxWindow* parent, wxWindowID id, const wxSize& size)
    : wxScrolledCanvas(parent, id, wxDefaultPosition, size, wxHSCROLL | wxVSCROLL | wxSUNKEN_BORDER) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetScrollRate(16, 16);
  mLineHeight = GetCharHeight();
  mAsciiWidths.fill(-1);
  Bind(wxEVT_PAINT, &ThumbnailView::OnPaint, this);
  Bind(wxEVT_SIZE, &ThumbnailView::OnSize, this);
}

void ThumbnailView::ShowMessage(const wxString& text) {
  mPage = nullptr;
  mSizes.clear();
  mPlaces.clear();
  mCaptionWidths.clear();
  mPictures.clear();
  mKeptBytes = 0;
  mSelected = -1;
  mMessage = text;
  Arrange();
  Scroll(0, 0);
  Refresh();
}

ThumbnailView::~ThumbnailView() = default;

void ThumbnailView::ShowPage(const TThumbnailPage& page) {
  mPage = &page;
  mFlowView = page.HasFlowView();
  mCharWidths.clear();  // measured again in the font the view has now
  mAsciiWidths.fill(-1);
  // Laid out from each cell's size and bare name: no cell is made until it is drawn.
  mSizes.resize(page.CellCount());
  mCaptionWidths.resize(page.CellCount());
  for (size_t i = 0; i < mSizes.size(); ++i) {
    page.CellSize(i, &mSizes[i].x, &mSizes[i].y);
    mCaptionWidths[i] = CaptionWidth(page.BareCaption(i));
  }
  mPictures.clear();
  mKeptBytes = 0;
  mMessage.clear();
  mSelected = -1;
  Arrange();
  Scroll(0, 0);
  Refresh();
}

void ThumbnailView::ShowCell(size_t index) {
  if (!mPage || index >= mSizes.size() || index >= mPage->CellCount()) return;
  const wxRect before = CellRect(index);
  const TThumbnailCell cell = mPage->CellAt(index);
  const bool moved = cell.width != mSizes[index].x || cell.height != mSizes[index].y;
  mSizes[index] = wxSize(cell.width, cell.height);
  const int captionWidth = WholeCaptionWidth(cell.caption);
  const bool widthChanged = captionWidth != mCaptionWidths[index];
  mCaptionWidths[index] = captionWidth;
  if (moved) {
    Arrange();
    Refresh();
    return;
  }
  // A caption of another width may make the page wider or narrower; what the old caption
  // covered and what the new one covers are drawn again.
  if (widthChanged) Arrange();
  wxRect rect = before.Union(CellRect(index));
  rect.SetPosition(CalcScrolledPosition(rect.GetPosition()));
  RefreshRect(rect.Inflate(2));
}

void ThumbnailView::UpdateCells(const std::vector<size_t>& removed, const std::vector<size_t>& changed) {
  if (!mPage) return;
  bool arrange = false;
  if (!removed.empty()) {
    std::vector<bool> gone(mSizes.size(), false);
    for (const size_t index : removed)
      if (index < gone.size()) gone[index] = true;
    size_t kept = 0;
    int selected = -1;
    for (size_t i = 0; i < mSizes.size(); ++i) {
      if (gone[i]) continue;
      if (int(i) == mSelected) selected = int(kept);
      mCaptionWidths[kept] = mCaptionWidths[i];
      mSizes[kept++] = mSizes[i];
    }
    mSizes.resize(kept);
    mCaptionWidths.resize(kept);
    mSelected = selected;
    arrange = true;
  }
  int widest = GetVirtualSize().x;
  std::vector<wxRect> dirty;
  for (const size_t index : changed) {
    if (index >= mSizes.size() || index >= mPage->CellCount()) continue;
    const TThumbnailCell cell = mPage->CellAt(index);
    arrange = arrange || cell.width != mSizes[index].x || cell.height != mSizes[index].y;
    const int caption = CaptionWidth(cell.caption);
    if (!arrange) dirty.push_back(CellRect(index));  // what the old caption covered
    mCaptionWidths[index] = caption;
    // A caption longer than any before widens the page: it is drawn whole.
    if (!mFlowView && !arrange) widest = std::max(widest, 2 * kMargin + std::max(cell.width, caption));
    mSizes[index] = wxSize(cell.width, cell.height);
    if (!arrange) dirty.back().Union(CellRect(index));
  }
  if (arrange) {
    Arrange();
    Refresh();
    return;
  }
  if (widest > GetVirtualSize().x) SetVirtualSize(widest, GetVirtualSize().y);
  for (wxRect rect : dirty) {
    rect.SetPosition(CalcScrolledPosition(rect.GetPosition()));
    RefreshRect(rect.Inflate(2));
  }
}

int ThumbnailView::CellAt(const wxPoint& windowPoint) const {
  const wxPoint at = CalcUnscrolledPosition(windowPoint);
  for (size_t i = 0; i < mSizes.size(); ++i)
    if (CellRect(i).Contains(at)) return int(i);
  return -1;
}

void ThumbnailView::Select(int index) {
  if (index == mSelected) return;
  for (const int cell : {mSelected, index})
    if (cell >= 0 && size_t(cell) < mSizes.size()) {
      wxRect rect = CellRect(size_t(cell));
      rect.SetPosition(CalcScrolledPosition(rect.GetPosition()));
      RefreshRect(rect.Inflate(4));
    }
  mSelected = index;
}

// The list view stacks a picture over its caption; the flow view wraps pictures in rows
// as wide as the window, each row as high as its highest picture.
void ThumbnailView::Arrange() {
  mPlaces.assign(mSizes.size(), wxPoint());
  const int width = std::max(GetClientSize().x, 1);
  int x = kMargin, y = kMargin, rowHeight = 0, widest = 0, widestCaption = 0;
  size_t widestAt = 0;
  for (size_t i = 0; i < mSizes.size(); ++i) {
    const wxSize cell = mSizes[i];
    if (!mFlowView) {
      mPlaces[i] = {kMargin, y};
      y += cell.y + mLineHeight + 2 * kGap;
      const int caption = mCaptionWidths[i];
      if (caption > widestCaption) widestCaption = caption, widestAt = i;
      widest = std::max(widest, kMargin + std::max(cell.x, caption));
      continue;
    }
    if (x > kMargin && x + cell.x + kMargin > width) {
      x = kMargin;
      y += rowHeight + kGap;
      rowHeight = 0;
    }
    mPlaces[i] = {x, y};
    x += cell.x + kGap;
    rowHeight = std::max(rowHeight, cell.y);
    widest = std::max(widest, x);
  }
  if (mFlowView) y += rowHeight;
  // The widest caption measured whole too, should its characters together draw wider.
  if (!mFlowView && widestCaption > 0 && mPage)
    widest = std::max(widest, kMargin + MeasuredWidth(ToWx(mPage->CellAt(widestAt).caption)));
  SetVirtualSize(widest + kMargin, y + kMargin);
}

wxRect ThumbnailView::PictureRect(size_t index) const {
  return {mPlaces[index], mSizes[index]};
}

wxRect ThumbnailView::CellRect(size_t index) const {
  wxRect rect = PictureRect(index);
  if (!mFlowView) {
    rect.width = std::max(rect.width, mCaptionWidths[index]);
    rect.height += kGap / 2 + mLineHeight;
  }
  return rect;
}

int ThumbnailView::MeasuredWidth(const wxString& text) {
  ++mTextsMeasured;
  return GetTextExtent(text).x;
}

int ThumbnailView::WholeCaptionWidth(const std::string& caption) {
  return caption.empty() ? 0 : std::max(CaptionWidth(caption), MeasuredWidth(ToWx(caption)));
}

int ThumbnailView::CaptionWidth(std::string_view caption) {
  int width = 0;
  // Most names are ASCII: their bytes are their characters, with no conversion.
  if (std::all_of(caption.begin(), caption.end(), [](char c) { return u8(c) < 0x80; })) {
    for (const char c : caption) width += CharWidth(u8(c));
    return width;
  }
  for (const wxUniChar c : ToWx(std::string(caption))) width += CharWidth(c.GetValue());
  return width;
}

int ThumbnailView::CharWidth(wxUint32 c) {
  if (c < mAsciiWidths.size()) {
    if (mAsciiWidths[c] < 0) mAsciiWidths[c] = MeasuredWidth(wxString(wxUniChar(c)));
    return mAsciiWidths[c];
  }
  const auto [at, added] = mCharWidths.try_emplace(c, 0);
  if (added) at->second = MeasuredWidth(wxString(wxUniChar(c)));
  return at->second;
}

const wxBitmap& ThumbnailView::PictureOf(const TThumbnailCell& cell) {
  const auto key = std::make_tuple(cell.picture, cell.width, cell.height);
  if (const auto found = mPictures.find(key); found != mPictures.end()) return found->second;
  ++mPicturesLoaded;
  if (mKeptBytes > kKeptPictureBytes) {
    mPictures.clear();
    mKeptBytes = 0;
  }
  // Drawn over the page's own background, as the image would show on it; a picture that
  // does not read is drawn as an empty frame.
  const wxColour page = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
  TPictureOver over;
  wxBitmap bitmap;
  if (cell.width > 0 && cell.height > 0 &&
      ReadPictureOver(cell.picture, u32(page.Red()) << 16 | u32(page.Green()) << 8 | page.Blue(), &over)) {
    wxImage image(int(over.width), int(over.height), false);
    std::copy(over.rgb.begin(), over.rgb.end(), image.GetData());
    bitmap = wxBitmap(image.Scale(cell.width, cell.height, wxIMAGE_QUALITY_NORMAL));
  }
  mKeptBytes += size_t(cell.width) * size_t(cell.height) * 4;
  return mPictures.emplace(key, bitmap).first->second;
}

void ThumbnailView::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  DoPrepareDC(dc);
  dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
  dc.Clear();
  dc.SetFont(GetFont());
  dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
  if (!mMessage.empty()) {
    dc.DrawText(mMessage, kMargin, kMargin);
    return;
  }
  // Only cells in the damaged part are drawn, and only their pictures read.
  wxRect shown = GetUpdateRegion().GetBox();
  shown.SetPosition(CalcUnscrolledPosition(shown.GetPosition()));
  for (size_t i = 0; mPage && i < mSizes.size() && i < mPage->CellCount(); ++i) {
    const wxRect cellRect = CellRect(i);
    if (!wxRect(cellRect).Inflate(4).Intersects(shown)) continue;
    const TThumbnailCell cell = mPage->CellAt(i);
    const wxRect picture = PictureRect(i);
    const wxBitmap& bitmap = PictureOf(cell);
    if (bitmap.IsOk()) {
      dc.DrawBitmap(bitmap, picture.GetPosition());
    } else {
      dc.SetPen(*wxGREY_PEN);
      dc.SetBrush(*wxTRANSPARENT_BRUSH);
      dc.DrawRectangle(picture);
    }
    if (!cell.caption.empty()) dc.DrawText(ToWx(cell.caption), picture.x, picture.GetBottom() + 1 + kGap / 2);
    if (int(i) == mSelected) {
      dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT), 2));
      dc.SetBrush(*wxTRANSPARENT_BRUSH);
      dc.DrawRectangle(wxRect(picture).Inflate(2));
    }
  }
}

void ThumbnailView::OnSize(wxSizeEvent& event) {
  event.Skip();
  if (mFlowView) {
    Arrange();
    Refresh();
  }
}
