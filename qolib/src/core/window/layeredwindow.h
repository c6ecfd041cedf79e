// TLayeredWindow: a window whose children are sorted into a fixed number of layers, one
// of which is shown at a time; children added while the layer is -1 belong to all.
#pragma once

#include <vector>

#include "core/window/window.h"

class TLayeredWindow : public TWindow {
 public:
  explicit TLayeredWindow(u32 layerCount);
  ~TLayeredWindow() override = default;

  static TWindow* ClassId() { return nullptr; }
  QO_WINDOW_CLASS(TLayeredWindow, TWindow)

  bool AddChild(TWindow* child, bool notify) override;
  void RemoveChild(TWindow* child) override;
  // Hides every child and shows the layer's (layer 0's for -1). A layer outside
  // -1 .. count - 1 is ignored.
  void SetLayer(i32 layer);
  i32 GetLayer() const { return mCurrentLayer; }
  u32 GetLayerCount() const { return static_cast<u32>(mLayers.size()); }
  const TWindowList& GetLayerChildren(u32 layer) const { return mLayers[layer]; }

 private:
  bool IsLayer(i32 layer) const { return layer >= -1 && layer < static_cast<i32>(mLayers.size()); }

  i32 mCurrentLayer = 0;
  std::vector<TWindowList> mLayers;
};
