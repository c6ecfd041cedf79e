#include "layers.h"

#include "preview.h"

std::string TLayerList::NameOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

bool TLayerList::LoadLayer(const std::string& path) {
  if (mPreview->LoadParticle(path) < 0) return false;
  TLayer layer;
  layer.name = NameOf(path);
  layer.path = path;
  layer.text = mPreview->GetScriptText();
  mLayers.push_back(layer);
  Select(GetCount() - 1);
  return true;
}

void TLayerList::Select(int index) {
  if (index < 0 || index >= GetCount()) return;
  mSelected = index;
  mPreview->SetSelected(index);  // the system a drag in the preview moves
  mPreview->RunScript(index, mLayers[size_t(index)].text, true);
}

void TLayerList::RerunSelected(bool editing) {
  if (mSelected < 0) return;
  mPreview->RunScript(mSelected, mLayers[size_t(mSelected)].text, editing);
}

void TLayerList::RerunAll() {
  for (int i = 0; i < GetCount(); ++i) mPreview->RunScript(i, mLayers[size_t(i)].text, false);
  RerunSelected(true);
}

void TLayerList::ResetAll() {
  for (int i = 0; i < GetCount(); ++i) mPreview->RunScript(i, std::string(), false);
}
