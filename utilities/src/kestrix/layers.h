// The document's layers: one per effect system of the preview, in the same order, each
// with its file path, the text as last saved and the current text. The layers pane
// shows this list; its widgets live elsewhere.
#pragma once

#include <string>
#include <vector>

class TAnimWindow;

struct TLayer {
  std::string name;   // the file name without folder and extension
  std::string path;
  std::string savedText;
  std::string text;
};

class TLayerList {
 public:
  explicit TLayerList(TAnimWindow* preview) : mPreview(preview) {}

  // Loads an effect file as a new layer, runs it with the control-building bindings and
  // selects it. False when the preview could not read it.
  bool LoadLayer(const std::string& path);
  // Runs the selected layer's text again; nothing when no layer is selected.
  void RerunSelected(bool editing);
  // Every layer runs its text in layer order with the plain bindings, then the selected
  // one again with the control-building bindings.
  void RerunAll();
  // Every layer runs the empty text: the systems stay empty until they run again.
  void ResetAll();
  void Select(int index);

  int GetCount() const { return int(mLayers.size()); }
  int GetSelected() const { return mSelected; }
  TLayer& Get(int index) { return mLayers[size_t(index)]; }

  static std::string NameOf(const std::string& path);

 private:
  TAnimWindow* mPreview;
  std::vector<TLayer> mLayers;
  int mSelected = -1;
};
