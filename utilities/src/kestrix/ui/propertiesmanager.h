// The "Properties" pane: a strip of layer tabs above a notebook with the "Properties"
// page, where the selected layer's GUI_* calls build their controls, and the "Script"
// page. It is the builder the control-building script bindings call, and it empties the
// Properties page before each such run.
#pragma once

#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controlcall.h"
#include "previewenv.h"

class wxAuiManager;
class wxStyledTextCtrl;
class TEditor;
class TPropertyEdit;
class PropertiesManager;
class PropertiesPanel;
class TPropertyKind;
class TSliderProperty;
class TColorProperty;
class TTextureProperty;
class TChoiceProperty;
class TDocProperty;

// The pane's window; a lost mouse capture goes on unhandled.
class GlobalPanel : public wxPanel {
 public:
  GlobalPanel(wxWindow* parent);
};

// The layer tabs: one empty page per layer, named after it. Choosing a tab selects
// its layer.
class PropertiesTabNotebook : public wxNotebook {
 public:
  PropertiesTabNotebook(wxWindow* parent, PropertiesManager* manager);

 private:
  void OnPageChanged(wxBookCtrlEvent& event);
  PropertiesManager* mManager;
};

class PropertiesManager : public TPropertyControls {
 public:
  PropertiesManager(wxWindow* parent, wxAuiManager* docking);
  ~PropertiesManager() override;
  PropertiesManager(const PropertiesManager&) = delete;
  PropertiesManager& operator=(const PropertiesManager&) = delete;

  // Puts the Script page into the pane as its second page, in front.
  void AddScriptPage(wxStyledTextCtrl* page);
  wxNotebook* GetPages() const { return mPages; }
  wxStyledTextCtrl* GetScriptEditor() const { return mScriptEditor; }
  // The editor whose selected layer the controls edit; null: the controls edit nothing.
  void SetEditor(TEditor* editor);
  TPropertyEdit* GetEdit() const { return mEdit.get(); }
  // Who selects a layer when its tab is chosen.
  void SetLayerTabHandler(std::function<void(int)> handler);
  void LayerTabChosen(int index);

  // Selects the control's call on the Script page (from its name up to its ");") and
  // brings that page to the front; false when the call is not in the text.
  bool SelectCall(const TControlKind& kind, const std::string& label);

  // Undo and redo put the controls of the current page back to a value; an index the
  // page does not hold is skipped.
  void SetSliderControl(int control, int position, float value);
  void SetAlphaControl(int control, int alpha);
  void SetTextureControl(int control, const std::string& name);
  void SetColorControl(int control, int r, int g, int b, int a);
  void SetChoiceControl(int control, int row);

  // Empties the Properties page: a new page replaces it, every control and its id go.
  // The Script page comes to the front.
  void Rebuild();
  void ShowScriptPage();
  void ShowPropertiesPage();
  bool IsPropertiesPageShown() const;

  void AddLayerTab(const std::string& name);
  void RebuildLayerTabs(const std::vector<std::string>& names);
  // Selects a tab (and so its layer); an index out of range is ignored.
  void SelectLayerTab(int index);
  // Shows a tab as selected without selecting its layer again.
  void ShowLayerTab(int index);
  int GetLayerTabCount() const;

  // A kind of property control joins the page: it connects its events to every new
  // page and is emptied with it. The manager owns it.
  void AddKind(std::unique_ptr<TPropertyKind> kind);

  // The control-building script bindings.
  float AddSlider(float value, const char* label, float min, float max) override;
  void AddTexturePick(const char* value, const char* label) override;
  void AddColorPick(int r, int g, int b, int a, const char* label) override;
  void AddDoc(const char* text, const char* label) override;
  void BeginChoice(const char* label) override;
  void AddChoiceItem(const char* description, const char* value, bool selected) override;

  // What the kinds build on: the page, and the scrolled window and sizer their rows go in.
  PropertiesPanel* GetPanel() const { return mPanel; }
  wxScrolledWindow* GetControlWindow() const { return mControlWindow; }
  wxBoxSizer* GetControlSizer() const { return mControlSizer; }
  wxWindow* GetWindow() const { return mGlobalPanel; }

  TSliderProperty& Sliders() { return *mSliders; }
  TColorProperty& Colors() { return *mColors; }
  TTextureProperty& Textures() { return *mTextures; }
  TChoiceProperty& Choices() { return *mChoices; }
  TDocProperty& Docs() { return *mDocs; }

 private:
  void BuildPropertiesPage();

  GlobalPanel* mGlobalPanel = nullptr;
  wxStyledTextCtrl* mScriptEditor = nullptr;
  std::unique_ptr<TPropertyEdit> mEdit;
  std::function<void(int)> mLayerTabHandler;
  PropertiesTabNotebook* mLayerTabs = nullptr;
  wxNotebook* mPages = nullptr;
  PropertiesPanel* mPanel = nullptr;
  wxBoxSizer* mPanelSizer = nullptr;
  wxScrolledWindow* mControlWindow = nullptr;
  wxBoxSizer* mControlSizer = nullptr;
  std::vector<std::unique_ptr<TPropertyKind>> mKinds;
  TSliderProperty* mSliders = nullptr;
  TColorProperty* mColors = nullptr;
  TTextureProperty* mTextures = nullptr;
  TChoiceProperty* mChoices = nullptr;
  TDocProperty* mDocs = nullptr;
};
