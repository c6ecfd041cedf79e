// The windows that show the editor's document: the layers pane's rows, the Properties
// pane's tabs and pages. The model tells them what changed.
#pragma once

#include "editor.h"

class LayersManager;
class PropertiesManager;

// The view the model talks to through TEditorView. It holds no document state of its own, only the
// two panes, so each call acts on what the panes show at that moment.
class TEditorWindows : public TEditorView {
 public:
  // Both pointers are stored as given and never deleted here. They are used without a null test,
  // so both panes must exist for as long as the model can call this view.
  TEditorWindows(LayersManager* layers, PropertiesManager* properties) : mLayers(layers), mProperties(properties) {}
  void LayersChanged() override;
  void RebuildProperties() override;
  void LayerSelected(int index) override;
  void SetSliderControl(int control, int position, float value) override;
  void SetAlphaControl(int control, int alpha) override;
  void SetTextureControl(int control, const std::string& name) override;
  void SetColorControl(int control, int r, int g, int b, int a) override;
  void SetChoiceControl(int control, int row) override;
  void ReportError(const std::string& text) override;
  void ReportWarning(const std::string& text) override;
  bool ConfirmOverwriteChanged(const std::string& path) override;
  // The implementation ignores name: what the user reads comes from question alone.
  TSaveAnswer AskSaveChanges(const std::string& name, const std::string& question) override;
  int ChooseTextToKeep(const std::string& question, const std::vector<std::string>& layers) override;
  bool SaveUnderChosenName(int index) override;
  bool ConfirmSaveOverLayers(const std::string& question) override;
  bool ConfirmReplaceFiles(const std::string& caption, const std::string& question) override;
  TReplaceAnswer AskReplaceForNewEffect(const std::string& question) override;

 private:
  LayersManager* mLayers;
  PropertiesManager* mProperties;
};
