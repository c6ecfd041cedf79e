#include "replaytexts.h"

#include <algorithm>
#include <utility>

#include "editor.h"

void TReplayTexts::Edit(int layer, int position, int length, const std::string& insert, bool rerun) {
  TLayerList& layers = mEditor.GetLayers();
  const bool isLayer = layer >= 0 && layer < layers.GetCount();
  const bool onPage = layer == layers.GetSelected();
  if (!onPage && !isLayer) return;
  auto held = std::find_if(mHeld.begin(), mHeld.end(), [&](const THeld& h) { return h.layer == layer; });
  if (held == mHeld.end()) {
    // The layer's own bytes move into the held copy; nothing reads them before Settle.
    mHeld.push_back(THeld{layer, onPage, onPage ? TGapText() : TGapText(std::move(layers.Get(layer).text)), false});
    held = mHeld.end() - 1;
  }
  if (!mSettleAsked) {
    mSettleAsked = true;
    mEditor.GetHistory().AtReplayEnd([this] {
      mSettleAsked = false;
      Settle();
    });
  }
  held->rerun = held->rerun || rerun;
  if (held->onPage) {
    const TRecordingPause pause(mEditor);
    TScriptPage& page = mEditor.GetPage();
    if (length > 0) page.DeleteRange(position, length);
    if (!insert.empty()) page.InsertText(position, insert);
  } else {
    const size_t at = size_t(std::max(position, 0));
    held->text.Erase(at, size_t(std::max(length, 0)));
    held->text.Insert(std::min(at, held->text.size()), insert);
  }
}

void TReplayTexts::Settle() {
  std::vector<THeld> settled = std::exchange(mHeld, {});
  TLayerList& layers = mEditor.GetLayers();
  for (THeld& held : settled) {
    if (held.layer < 0 || held.layer >= layers.GetCount()) continue;
    layers.Get(held.layer).text = held.onPage ? mEditor.GetPage().GetText() : held.text.Take();
  }
  // The texts are all in place before any layer runs.
  for (const THeld& held : settled) {
    if (!held.rerun || held.layer < 0 || held.layer >= layers.GetCount()) continue;
    if (held.layer == layers.GetSelected())
      layers.RerunSelected(true);
    else
      mEditor.GetPreview().RunScript(held.layer, layers.Get(held.layer).text, false);
  }
}
