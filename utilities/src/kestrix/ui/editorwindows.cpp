#include "editorwindows.h"

#include "layerspane.h"
#include "propertiespane.h"

void TEditorWindows::LayersChanged() { mLayers->Sync(); }

void TEditorWindows::RebuildProperties() { mProperties->Rebuild(); }

void TEditorWindows::LayerSelected(int) {
  // A layer without controls shows its script.
  if (mProperties->GetControlSizer()->IsEmpty()) mProperties->ShowScriptPage();
  else mProperties->ShowPropertiesPage();
}
