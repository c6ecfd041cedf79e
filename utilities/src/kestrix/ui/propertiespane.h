// The "Properties" pane: a strip of layer tabs on top, below it a notebook with the
// "Properties" page (the selected layer's controls) and the "Script" page (its text).
// The controls themselves are built onto mControlWindow by the property builders.
#pragma once

#include <wx/fdrepdlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>

#include <memory>
#include <string>
#include <vector>

#include "scripteditor.h"

class wxAuiManager;
class TLayerList;
class PropertyControls;

// The pane's notebooks. The toolkit's notebook gives the focus to each page it shows;
// while the pane is hidden that page is off the screen, and the keys would go nowhere.
class TPaneNotebook : public wxNotebook {
 public:
  TPaneNotebook(wxWindow* parent, wxWindowID id, const wxSize& size);

 protected:
  int DoSetSelection(size_t page, int flags) override;
};

// The layer tabs: selecting one selects its layer.
class PropertiesTabNotebook : public TPaneNotebook {
 public:
  explicit PropertiesTabNotebook(wxWindow* parent);
  void SetLayers(TLayerList* layers) { mLayers = layers; }
  // While set, page changes are the tabs following the layers, not the user's choice.
  void SetFollowing(bool following) { mFollowing = following; }

 private:
  void OnPageChanged(wxBookCtrlEvent& event);
  TLayerList* mLayers = nullptr;
  bool mFollowing = false;
  wxDECLARE_EVENT_TABLE();
};

class PropertiesManager {
 public:
  PropertiesManager(wxWindow* parent, wxAuiManager* docking);
  ~PropertiesManager();
  // The document the tabs show, once it exists (it needs the Script page first).
  void SetLayers(TLayerList* layers);

  // Replaces the Properties page by an empty one; the Script page comes to the front.
  void Rebuild();
  void ShowScriptPage() { mPages->ChangeSelection(1); }
  void ShowPropertiesPage() { mPages->ChangeSelection(0); }
  bool IsScriptPageShown() const { return mPages->GetSelection() == 1; }
  // The tabs follow the layer list: names, count and the selected one, without
  // selection events. Only the tabs that differ from what the strip shows are asked of
  // the toolkit. The Script page takes typing only while a layer is selected.
  void SyncLayerTabs();
  // The tabs the strip was asked to add, rename or remove since it was made.
  long GetTabCalls() const { return mTabCalls; }
  // The Properties pages built since the pane was made.
  long GetPagesBuilt() const { return mPagesBuilt; }
  // Selects a tab with its event (which selects the layer); an index out of range is ignored.
  void SelectLayerTab(int index);

  void ShowFindDialog();

  // The property controls, once the editor exists; each new page is handed to them.
  void SetControls(std::unique_ptr<PropertyControls> controls);
  PropertyControls* GetControls() const { return mControls.get(); }

  wxPanel* GetWindow() const { return mGlobalPanel; }
  ScriptEditor* GetScriptEditor() const { return mScriptEditor; }
  TScriptPage* GetScriptPage() { return mScriptPage.get(); }
  wxPanel* GetPanel() const { return mPanel; }
  wxScrolledWindow* GetControlWindow() const { return mControlWindow; }
  wxBoxSizer* GetControlSizer() const { return mControlSizer; }

 private:
  void BuildPropertiesPage();
  void OnFind(wxFindDialogEvent& event);

  TLayerList* mLayers = nullptr;
  wxPanel* mGlobalPanel;
  PropertiesTabNotebook* mLayerTabs;
  TPaneNotebook* mPages;
  ScriptEditor* mScriptEditor = nullptr;
  std::unique_ptr<TScriptEditorPage> mScriptPage;
  wxScrolledWindow* mControlWindow = nullptr;
  wxBoxSizer* mControlSizer = nullptr;
  wxPanel* mPanel = nullptr;
  wxFindReplaceDialog* mFindDialog = nullptr;
  wxFindReplaceData mFindData{wxFR_DOWN};
  bool mFindBusy = false;
  std::unique_ptr<PropertyControls> mControls;
  // The names the tab strip shows: a sync compares the layers with these.
  std::vector<std::string> mShownTabs;
  long mTabCalls = 0;
  long mPagesBuilt = 0;
};
