/*
 * Passes the model's changes on to the Properties pane. The tabs are rebuilt from the whole layer
 * list in its own order, so a layer's index is also its tab's; changes to single controls are
 * forwarded unaltered.
 */
#include "frameview.h"

#include <vector>

#include "propertiesmanager.h"

void TFrameView::LayersChanged() {
  const TLayerList& layers = mEditor.GetLayers();
  std::vector<std::string> names;
  for (int i = 0; i < layers.GetCount(); ++i) names.push_back(layers.Get(i).name);
  mProperties.RebuildLayerTabs(names);
  // Must follow the rebuild, as the index refers to the new tabs; it is negative when no layer is
  // selected.
  mProperties.ShowLayerTab(layers.GetSelected());
}

void TFrameView::RebuildProperties() { mProperties.Rebuild(); }

void TFrameView::LayerSelected(int index) {
  mProperties.ShowLayerTab(index);
  mProperties.ShowPropertiesPage();
}

void TFrameView::SetSliderControl(int control, int position, float value) {
  mProperties.SetSliderControl(control, position, value);
}
void TFrameView::SetAlphaControl(int control, int alpha) { mProperties.SetAlphaControl(control, alpha); }
void TFrameView::SetTextureControl(int control, const std::string& name) { mProperties.SetTextureControl(control, name); }
void TFrameView::SetColorControl(int control, int r, int g, int b, int a) {
  mProperties.SetColorControl(control, r, g, b, a);
}
void TFrameView::SetChoiceControl(int control, int row) { mProperties.SetChoiceControl(control, row); }
