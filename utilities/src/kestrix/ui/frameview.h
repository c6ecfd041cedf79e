// How the editor's model reaches the main frame's panes: the layer list and the
// selected layer show in the Properties pane's tabs and page, and undo and redo put the
// property controls back.
#pragma once

#include "editor.h"

class PropertiesManager;

class TFrameView : public TEditorView {
 public:
  TFrameView(TEditor& editor, PropertiesManager& properties) : mEditor(editor), mProperties(properties) {}

  void LayersChanged() override;
  void RebuildProperties() override;
  void LayerSelected(int index) override;
  void SetSliderControl(int control, int position, float value) override;
  void SetAlphaControl(int control, int alpha) override;
  void SetTextureControl(int control, const std::string& name) override;
  void SetColorControl(int control, int r, int g, int b, int a) override;
  void SetChoiceControl(int control, int row) override;

 private:
  TEditor& mEditor;
  PropertiesManager& mProperties;
};
