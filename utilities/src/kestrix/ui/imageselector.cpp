#include "imageselector.h"

#include <wx/artprov.h>
#include <wx/config.h>
#include <wx/imaglist.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/log.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "messagebox.h"
#include "dialoglayout.h"
#include "numbertext.h"
#include "scripttext.h"
#include "toolbarimages.h"

wxIMPLEMENT_DYNAMIC_CLASS(ImageSelector, wxDialog);

wxBEGIN_EVENT_TABLE(ImageSelector, wxDialog)
  EVT_INIT_DIALOG(ImageSelector::OnInitDialog)
  EVT_TREE_SEL_CHANGED(10004, ImageSelector::OnFolderSelected)
  EVT_BUTTON(10002, ImageSelector::OnListView)
  EVT_BUTTON(10003, ImageSelector::OnFlowView)
  EVT_SIZE(ImageSelector::OnSize)
  EVT_SPLITTER_SASH_POS_CHANGED(10007, ImageSelector::OnSashChanged)
  EVT_BUTTON(wxID_OK, ImageSelector::OnOk)
wxEND_EVENT_TABLE()

namespace {

const char* const kKeys[] = {"TNViewer_PosX", "TNViewer_PosY", "TNViewer_PosW", "TNViewer_PosH", "TNViewer_SashPos"};
const char* const kDefaults[] = {"-1", "-1", "700", "500", "300"};

int ReadGeometryKey(int index) {
  wxString text = kDefaults[index];
  wxConfigBase::Get()->Read(kKeys[index], &text);
  return ReadLeadingInt(FromWx(text));  // leading digits only; anything else reads as 0
}

}  // namespace

bool ImageSelector::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                           const wxSize& size, long style) {
  CreateDialogWindow(this, parent, id, caption, pos, size, style);
  CreateControls();
  FinishDialogLayout(this);
  return true;
}

ImageSelector::~ImageSelector() {
  mWorker.Stop();  // nothing of this dialog is reached from the worker's thread after it
  if (!mStarted) return;
  const int values[] = {mPosX, mPosY, mWidth, mHeight, mSashPos};
  for (int i = 0; i < 5; ++i) wxConfigBase::Get()->Write(kKeys[i], wxString::Format("%d", values[i]));
  wxConfigBase::Get()->Flush();
}

void ImageSelector::CreateControls() {
  auto* outer = new wxBoxSizer(wxVERTICAL);
  SetSizer(outer);
  auto* column = new wxBoxSizer(wxVERTICAL);
  outer->Add(column, 1, wxEXPAND | wxALL, 5);
  column->Add(new wxStaticText(this, wxID_STATIC, _("Select an image from the list...")), 0, wxALIGN_LEFT | wxALL, 5);

  auto* row = new wxBoxSizer(wxHORIZONTAL);
  column->Add(row, 0, wxEXPAND | wxALL, 5);
  row->Add(new wxStaticText(this, wxID_STATIC, _("File Name")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  mFileNameCtrl = new wxTextCtrl(this, 10001, wxEmptyString, wxDefaultPosition, wxSize(200, -1));
  row->Add(mFileNameCtrl, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  row->Add(80, 5, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

  row = new wxBoxSizer(wxHORIZONTAL);
  column->Add(row, 0, wxALIGN_RIGHT | wxALL, 5);
  row->Add(new wxBitmapButton(this, 10002, PictureBitmap("selectorlist")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  row->Add(new wxBitmapButton(this, 10003, PictureBitmap("selectorflow")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

  mSplitter = new wxSplitterWindow(this, 10007, wxDefaultPosition, wxSize(100, 100), wxSP_3DBORDER | wxSP_3DSASH);
  mSplitter->SetMinimumPaneSize(0);
  mFolderTree = new wxTreeCtrl(mSplitter, 10004, wxDefaultPosition, wxSize(100, 100), wxTR_HAS_BUTTONS | wxTR_SINGLE);
  mThumbnailView = new ThumbnailView(mSplitter, 10005, wxSize(200, 150));
  mSplitter->SplitVertically(mFolderTree, mThumbnailView, 50);
  column->Add(mSplitter, 1, wxEXPAND, 0);

  row = new wxBoxSizer(wxHORIZONTAL);
  column->Add(row, 0, wxALIGN_RIGHT | wxALL, 5);
  row->Add(new wxStaticBitmap(this, wxID_STATIC, PictureBitmap("selectorsmall")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  mSizeSlider = new wxSlider(this, 10006, 100, 10, 200, wxDefaultPosition, wxSize(130, -1), wxSL_HORIZONTAL);
  mSizeSlider->SetToolTip(_("Thumbnail size"));
  row->Add(mSizeSlider, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  row->Add(new wxStaticBitmap(this, wxID_STATIC, PictureBitmap("selectorlarge")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  AddButtonRow(this, column);

  mSizeSlider->Bind(wxEVT_LEFT_UP, &ImageSelector::OnSliderReleased, this);
  mThumbnailView->Bind(wxEVT_LEFT_DOWN, &ImageSelector::OnThumbnailDown, this);
  mThumbnailView->Bind(wxEVT_LEFT_DCLICK, &ImageSelector::OnThumbnailDoubleClick, this);
  mThumbnailView->Bind(wxEVT_LEFT_UP, &ImageSelector::OnThumbnailUp, this);
}

void ImageSelector::OnInitDialog(wxInitDialogEvent& event) {
  event.Skip();
  mThumbnailView->ShowMessage(_("No folder selected."));
  mDoubleClicked = false;
  mFlowView = false;
  mFolderTree->DeleteAllItems();
  auto* images = new wxImageList(16, 16, true, 2);
  images->Add(wxArtProvider::GetBitmap(wxART_FOLDER, wxART_OTHER, wxSize(16, 16)));
  images->Add(wxArtProvider::GetBitmap(wxART_FOLDER_OPEN, wxART_OTHER, wxSize(16, 16)));
  mFolderTree->AssignImageList(images);
  mFolderTree->SetIndent(0);
  const wxTreeItemId root = mFolderTree->AddRoot(_("Game Folder"), 0, 1);
  AddSubFolders(mRootFolder, mFolderTree, root);
  mFolderTree->Expand(root);
  // Images added to the game folder since it was chosen are found by their names too.
  MountGameRoot(mRootFolder);

  int x = ReadGeometryKey(0), y = ReadGeometryKey(1), w = ReadGeometryKey(2), h = ReadGeometryKey(3);
  int sash = ReadGeometryKey(4);
  if (sash > w / 2) sash = w / 2;
  mSplitter->SetSashPosition(sash, true);
  mSashPos = sash;
  mStarted = true;
  SetSize(-1, -1, w, h, wxSIZE_USE_EXISTING);
  // Centred at the size it opens with, on the main window (a texture control's parent is
  // a pane); a stored place is kept, on the screen.
  if (x == -1 && y == -1) CentreOnParentWindow(this);
  else KeepOnScreen(this, wxPoint(x == -1 ? GetPosition().x : x, y == -1 ? GetPosition().y : y));
  // The sizes on the way here were seen before the dialog took its place: the place
  // recorded is where it opens.
  mPlaced = true;
  mPosX = GetPosition().x;
  mPosY = GetPosition().y;
}

void ImageSelector::AddSubFolders(const std::string& folder, wxTreeCtrl* tree, const wxTreeItemId& parent) {
  const TFolderNode node = ReadFolderTree(folder);
  std::function<void(const TFolderNode&, const wxTreeItemId&)> add = [&](const TFolderNode& n, const wxTreeItemId& at) {
    for (const TFolderNode& child : n.children) add(child, tree->AppendItem(at, ToWx(child.name), 0, 1));
  };
  add(node, parent);
}

std::string ImageSelector::RelativePathOf(const wxTreeItemId& item) const {
  std::vector<std::string> labels;
  const wxTreeItemId root = mFolderTree->GetRootItem();
  for (wxTreeItemId at = item; at.IsOk() && at != root; at = mFolderTree->GetItemParent(at))
    labels.insert(labels.begin(), FromWx(mFolderTree->GetItemText(at)));
  return ItemRelativePath(labels);
}

void ImageSelector::BuildThumbnailPage() {
  mWorker.Stop();  // returns at once: the page left gives up its image at the next row
  const std::string relative = RelativePathOf(mFolderTree->GetSelection());
  // The cells are placed from the folder's names alone: the headers are read and the
  // thumbnails made beside the window's thread, each shown in its cell as it comes.
  if (!mPage.Build(mRootFolder, relative, mFlowView, mSizeSlider->GetValue())) {
    mThumbnailView->ShowMessage(_("The thumbnail page could not be made: no temporary folder for its pictures."));
    return;
  }
  mThumbnailView->ShowPage(mPage);
  mWorker.Start(this, mPage.GetListing(), [this](std::vector<TThumbnailResult> results) { ShowResults(results); });
}

void ImageSelector::ShowResults(const std::vector<TThumbnailResult>& results) {
  const TPageChanges changes = mPage.ShowHeaders(results);
  if (!changes.removed.empty() || !changes.changed.empty()) mThumbnailView->UpdateCells(changes.removed, changes.changed);
  for (const TThumbnailResult& result : results) {
    size_t cell = 0;
    if (result.what == TThumbnailResult::kPicture && mPage.ShowThumbnail(result.job, result.made, &cell))
      mThumbnailView->ShowCell(cell);
  }
}

std::string ImageSelector::GetImageName() const { return ::GetImageName(FromWx(mFileNameCtrl->GetValue())); }

void ImageSelector::OnOk(wxCommandEvent& event) {
  // A typed name of no image would be written into the script as a texture nobody finds.
  const std::string problem = ImageFieldProblem(mRootFolder, FromWx(mFileNameCtrl->GetValue()));
  if (problem.empty()) return event.Skip();
  ShowMessageBox(ToWx(problem), _("Image Selector"), wxOK | wxICON_ERROR | wxCENTRE, this);
  mFileNameCtrl->SetFocus();
}

void ImageSelector::OnFolderSelected(wxTreeEvent&) { BuildThumbnailPage(); }

void ImageSelector::OnListView(wxCommandEvent&) {
  mFlowView = false;
  BuildThumbnailPage();
}

void ImageSelector::OnFlowView(wxCommandEvent&) {
  mFlowView = true;
  BuildThumbnailPage();
}

void ImageSelector::OnSliderReleased(wxMouseEvent& event) {
  event.Skip();
  CallAfter([this] { BuildThumbnailPage(); });  // after the slider took its new value
}

void ImageSelector::OnThumbnailDown(wxMouseEvent& event) {
  event.Skip();  // the view takes the focus, and its keys scroll it
  const int cell = mThumbnailView->CellAt(event.GetPosition());
  if (cell < 0 || size_t(cell) >= mPage.CellCount()) return;
  mThumbnailView->Select(cell);
  mFileNameCtrl->SetValue(ToWx(mPage.CellAt(size_t(cell)).field));
}

// Anywhere in the view: on a cell, its press has put the cell's name into the field.
void ImageSelector::OnThumbnailDoubleClick(wxMouseEvent& event) {
  event.Skip();
  if (!mFileNameCtrl->GetValue().empty()) mDoubleClicked = true;
}

// Acts on the button's release: the release would otherwise reach the window below once
// the dialog is gone.
void ImageSelector::OnThumbnailUp(wxMouseEvent& event) {
  event.Skip();
  if (!mDoubleClicked) return;
  mDoubleClicked = false;
  CallAfter([this] { PressOk(); });
}

// OK's own road: a File Name it refuses is refused with its reason, and the dialog stays.
void ImageSelector::PressOk() {
  wxCommandEvent press(wxEVT_BUTTON, wxID_OK);
  press.SetEventObject(FindWindow(wxID_OK));
  ProcessWindowEvent(press);
}

void ImageSelector::OnSize(wxSizeEvent& event) {
  event.Skip();
  if (mPlaced) {
    const wxPoint at = GetPosition();
    mPosX = at.x;
    mPosY = at.y;
  }
  mWidth = event.GetSize().x;
  mHeight = event.GetSize().y;
}

void ImageSelector::OnSashChanged(wxSplitterEvent& event) {
  event.Skip();
  mSashPos = event.GetSashPosition();
}
