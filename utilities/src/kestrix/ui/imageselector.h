// The modal image chooser over the game folder: a folder tree, a thumbnail page of the
// selected folder's JPEG and PNG images, a File Name field. The caller reads the chosen
// texture name (relative, "/" separators, no extension) after OK.
#pragma once

#include <wx/bmpbuttn.h>
#include <wx/dialog.h>
#include <wx/slider.h>
#include <wx/splitter.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include <functional>
#include <string>

#include "imageselection.h"
#include "thumbnailview.h"
#include "thumbnailworker.h"

class ImageSelector : public wxDialog {
  wxDECLARE_DYNAMIC_CLASS(ImageSelector);

 public:
  ImageSelector() = default;
  ImageSelector(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos, const wxSize& size,
                long style) {
    Create(parent, id, caption, pos, size, style);
  }
  ~ImageSelector() override;
  bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos, const wxSize& size,
              long style);

  std::string GetImageName() const;
  // Fills the tree with the sub-folders of folder under parent, to any depth.
  void AddSubFolders(const std::string& folder, wxTreeCtrl* tree, const wxTreeItemId& parent);
  void BuildThumbnailPage();
  // The page shown, its thumbnails filled in as they are made.
  const TThumbnailPage& GetThumbnailPage() const { return mPage; }
  // Header and thumbnail results made beside the window and not yet taken on its thread.
  size_t ThumbnailResultsQueued() const { return mWorker.ResultsQueued(); }

  std::string mRootFolder;  // set by the caller before the dialog is shown

  wxTextCtrl* mFileNameCtrl = nullptr;
  wxSplitterWindow* mSplitter = nullptr;
  wxTreeCtrl* mFolderTree = nullptr;
  ThumbnailView* mThumbnailView = nullptr;
  wxSlider* mSizeSlider = nullptr;

 private:
  void CreateControls();
  // The relative path ("\" separated) of a tree item; the root item has the empty one.
  std::string RelativePathOf(const wxTreeItemId& item) const;
  // Headers and thumbnails the worker made, shown in their cells.
  void ShowResults(const std::vector<TThumbnailResult>& results);

  void OnInitDialog(wxInitDialogEvent& event);
  void OnFolderSelected(wxTreeEvent& event);
  void OnListView(wxCommandEvent& event);
  void OnFlowView(wxCommandEvent& event);
  void OnSliderReleased(wxMouseEvent& event);
  void OnThumbnailDown(wxMouseEvent& event);
  void OnThumbnailDoubleClick(wxMouseEvent& event);
  void OnThumbnailUp(wxMouseEvent& event);
  void OnSize(wxSizeEvent& event);
  void OnSashChanged(wxSplitterEvent& event);
  // OK takes only a File Name that names an image of the game folder.
  void OnOk(wxCommandEvent& event);
  // What the OK button does, for a double-click in the view.
  void PressOk();

  bool mFlowView = false;
  bool mDoubleClicked = false;
  bool mStarted = false;
  bool mPlaced = false;  // shown at its place: from now on a size event records that place
  int mPosX = -1, mPosY = -1, mWidth = 700, mHeight = 500, mSashPos = 300;
  TThumbnailPage mPage;
  TThumbnailWorker mWorker;  // after the page: told to stop before the page is removed

  wxDECLARE_EVENT_TABLE();
};
