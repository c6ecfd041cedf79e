// The windows that show the editor's document: the layers pane's rows, the Properties
// pane's tabs and pages. The model tells them what changed.
#pragma once

#include "editor.h"

class LayersManager;
class PropertiesManager;

class TEditorWindows : public TEditorView {
 public:
  TEditorWindows(LayersManager* layers, PropertiesManager* properties) : mLayers(layers), mProperties(properties) {}
  void LayersChanged() override;
  void RebuildProperties() override;
  void LayerSelected(int index) override;

 private:
  LayersManager* mLayers;
  PropertiesManager* mProperties;
};
