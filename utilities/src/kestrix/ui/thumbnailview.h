// The Image Selector's thumbnail page: its cells drawn in a scrolled window, each
// picture read from disk only when its cell is first drawn and again only when that
// cell's picture changes, so a finished thumbnail redraws its own cell alone.
#pragma once

#include <wx/bitmap.h>
#include <wx/scrolwin.h>

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "imageselection.h"

class ThumbnailView : public wxScrolledCanvas {
 public:
  ThumbnailView(wxWindow* parent, wxWindowID id, const wxSize& size);
  ~ThumbnailView() override;

  // A text in place of a page ("No folder selected.").
  void ShowMessage(const wxString& text);
  // A new page, shown from its top; a flow view page wraps the pictures in rows without
  // captions. The view draws the page's cells from it, making only those it draws; the
  // page stays the owner's and lives as long as the view shows it.
  void ShowPage(const TThumbnailPage& page);
  // One cell of the page changed (its thumbnail made or failed): only its place is drawn
  // again, its caption whole, and the page laid out again when the cell's size changed.
  void ShowCell(size_t index);
  // Headers read: the cells removed (numbered as before, ascending) left the page, then
  // each changed cell (numbered as after) took its new caption and size. The page is
  // arranged again only when a cell left or a size moved; else the changed cells alone
  // are drawn again.
  void UpdateCells(const std::vector<size_t>& removed, const std::vector<size_t>& changed);
  // The cell under a point of the window, or -1.
  int CellAt(const wxPoint& windowPoint) const;
  // Frames the cell a click chose; -1 frames none.
  void Select(int index);
  // Cells laid out: the page's, or none for a message.
  size_t CellCount() const { return mSizes.size(); }
  // Pictures read from disk since the view was made: one per cell drawn, and one more
  // each time a cell's picture changes.
  size_t PicturesLoaded() const { return mPicturesLoaded; }
  // Texts measured since the view was made (a caption, or one character of one).
  size_t TextsMeasured() const { return mTextsMeasured; }

 private:
  void Arrange();
  wxRect PictureRect(size_t index) const;
  // Picture and caption: what a click on the cell hits and a change draws again.
  wxRect CellRect(size_t index) const;
  const wxBitmap& PictureOf(const TThumbnailCell& cell);
  // A caption's width, at least as wide as it is drawn: the sum of its characters' own
  // widths, each character measured once. Measuring every caption of a page of thousands
  // whole would hold the window.
  int CaptionWidth(std::string_view caption);
  int CharWidth(wxUint32 c);
  int MeasuredWidth(const wxString& text);
  // One caption measured whole as well: a cell's caption that changes is drawn in full.
  int WholeCaptionWidth(const std::string& caption);
  void OnPaint(wxPaintEvent& event);
  void OnSize(wxSizeEvent& event);

  const TThumbnailPage* mPage = nullptr;
  std::vector<wxSize> mSizes;    // each picture's, as last laid out
  std::vector<wxPoint> mPlaces;  // each picture's top left, in the page's coordinates
  std::vector<int> mCaptionWidths;  // as drawn in the view's font; 0 for none
  bool mFlowView = false;
  int mSelected = -1;
  int mLineHeight = 0;
  wxString mMessage;
  std::map<std::tuple<std::string, int, int>, wxBitmap> mPictures;  // by file and drawn size
  size_t mKeptBytes = 0;
  size_t mPicturesLoaded = 0;
  std::array<int, 128> mAsciiWidths;  // -1: not measured yet
  std::unordered_map<wxUint32, int> mCharWidths;  // the others
  size_t mTextsMeasured = 0;
};
