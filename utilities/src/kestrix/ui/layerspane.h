// The "Particle Systems" pane: a check list with one row per layer (checked while its
// system is shown) and four tools to add, delete and reorder layers.
#pragma once

#include <wx/checklst.h>
#include <wx/panel.h>
#include <wx/toolbar.h>

#include <string>
#include <vector>

class wxAuiManager;
class TEditor;
class PropertiesManager;
class HistoryManager;

class LayersManager;

class LayersPanel : public wxPanel {
 public:
  LayersPanel(wxWindow* parent, LayersManager* manager);

 private:
  void OnAddTool(wxCommandEvent& event);
  void OnDeleteTool(wxCommandEvent& event);
  void OnUpTool(wxCommandEvent& event);
  void OnDownTool(wxCommandEvent& event);
  void OnCheckToggled(wxCommandEvent& event);
  void OnListSelected(wxCommandEvent& event);
  LayersManager* mManager;
  wxDECLARE_EVENT_TABLE();
};

class LayersManager {
 public:
  LayersManager(wxWindow* parent, wxAuiManager* docking, TEditor* editor);

  // The rows follow the layer list: names, check marks and the selected row. Only the
  // rows that differ from what the list shows are asked of the toolkit.
  void Sync();
  // The rows the list was asked to add, rename, check or remove since it was made.
  long GetRowCalls() const { return mRowCalls; }
  // The Add Layer tool: an effect file chosen by the user, recorded as "Add Layer".
  void OpenLayer();
  // The Delete Layer tool, with its questions; the history is cleared afterwards.
  void DeleteSelected();
  void MoveSelectedUp();
  void MoveSelectedDown();
  void ToggleVisible(int row);
  void SelectRow(int row);

  wxPanel* GetWindow() const { return mPanel; }
  wxCheckListBox* GetList() const { return mLayerList; }
  // The panes it drives once they exist.
  void SetProperties(PropertiesManager* properties) { mProperties = properties; }

 private:
  TEditor* mEditor;
  PropertiesManager* mProperties = nullptr;
  LayersPanel* mPanel;
  wxToolBar* mToolBar;
  wxCheckListBox* mLayerList;
  // What the list shows, row by row: a sync compares the layers with this, not with the
  // toolkit's rows, which cost a walk of the list each.
  struct TShownRow {
    std::string name;
    bool checked;
  };
  std::vector<TShownRow> mShown;
  long mRowCalls = 0;
};
