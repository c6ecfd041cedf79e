#include "replaytexts.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "actions.h"
#include "editor.h"

TReplayTexts::THeld* TReplayTexts::Hold(int layer, bool readText) {
  TLayerList& layers = mEditor.GetLayers();
  // A row before this one selected a layer: the page shows it before the row's edit.
  layers.ShowWaitingSelection();
  const bool isLayer = layer >= 0 && layer < layers.GetCount();
  const bool onPage = layer == layers.GetSelected();
  if (!onPage && !isLayer) return nullptr;
  auto held = std::find_if(mHeld.begin(), mHeld.end(), [&](const THeld& h) { return h.layer == layer; });
  if (held != mHeld.end()) return &*held;
  // Another layer's own bytes move in, nothing reads them before Settle; the page keeps
  // its text until it must be held.
  std::string text;
  if (readText && !onPage) text = std::move(layers.Get(layer).text);
  mHeld.emplace_back(layer, onPage, std::move(text));
  if (!mSettleAsked && mEditor.GetHistory().IsReplaying()) {
    mSettleAsked = true;
    mEditor.GetHistory().AtReplayEnd([this] {
      mSettleAsked = false;
      Settle();
    });
  }
  return &mHeld.back();
}

void TReplayTexts::Edit(int layer, int position, int length, const std::string& insert, bool rerun) {
  THeld* held = Hold(layer, true);
  if (!held) return;
  if (rerun) {
    held->runText = true;
    held->runScript = nullptr;
    held->rebuild = held->rebuild || held->onPage;
    // A rebuild sets every control: only the edits after it show.
    if (held->onPage) held->controls.clear();
  }
  if (held->inPlace && EditPage(*held, position, length, insert)) return;
  if (held->inPlace) HoldPage(*held);
  const size_t at = std::min(size_t(std::max(position, 0)), held->text.size());
  const size_t erased = std::min(size_t(std::max(length, 0)), held->text.size() - at);
  held->text.Erase(at, erased);
  held->text.Insert(at, insert);
  // The caret follows the edit as the page's own caret does.
  const int from = int(at), to = int(at + erased);
  if (held->caret > to) held->caret -= to - from;
  else if (held->caret > from) held->caret = from;
  if (held->caret >= from) held->caret += int(insert.size());
}

bool TReplayTexts::EditPage(THeld& held, int position, int length, const std::string& insert) {
  TScriptPage& page = mEditor.GetPage();
  const int size = int(page.GetLength());
  const int from = std::clamp(position, 0, size), to = std::clamp(position + std::max(length, 0), from, size);
  if (held.pageGap < 0) {
    // The page's gap stays where its last edit left it, which may be far from this one.
    held.pageGap = page.GetGapPosition();
    held.pageLength = size_t(size);
  }
  held.pageMoves += size_t(std::abs(from - held.pageGap)) + size_t(to - from) + insert.size();
  held.pageGap = from + int(insert.size());
  // Held, the text costs a copy for the layer and one for the page: the page's own moves
  // must stay well under one.
  if (held.pageMoves > size_t(size) / 2) return false;
  const TRecordingPause pause(mEditor);
  if (to > from) page.DeleteRange(from, to - from);
  if (!insert.empty()) page.InsertText(from, insert);
  held.pageEdits.push_back(TPageEdit{size_t(from), size_t(to - from), insert});
  return true;
}

void TReplayTexts::HoldPage(THeld& held) {
  TScriptPage& page = mEditor.GetPage();
  TLayerList& layers = mEditor.GetLayers();
  const bool isLayer = held.layer >= 0 && held.layer < layers.GetCount();
  // The change hook keeps the shown layer's text in step with the page, as its length
  // tells; then the page's edits are made again on it instead of copying the page.
  if (isLayer && layers.Get(held.layer).text.size() == (held.pageEdits.empty() ? page.GetLength() : held.pageLength)) {
    held.text = TPieceText(std::move(layers.Get(held.layer).text));
    for (const TPageEdit& edit : held.pageEdits) {
      held.text.Erase(edit.from, edit.erased);
      held.text.Insert(edit.from, edit.insert);
    }
  } else {
    held.text = TPieceText(page.GetText());
  }
  held.pageEdits.clear();
  held.caret = page.GetCurrentPos();
  held.inPlace = false;
}

void TReplayTexts::Replace(int layer, const std::string& script, const std::string& before, int caret,
                           TPropertyAction& action, bool forward, bool run) {
  THeld* held = Hold(layer, false);
  if (!held) return;
  held->inPlace = false;
  held->text.Refer(script);
  if (run) {
    held->runScript = &script;
    held->runText = false;
  } else if (held->runText) {
    // The typed rows' run came before this edit, on the text it started from.
    held->runScript = &before;
    held->runText = false;
  }
  if (held->onPage) {
    held->caret = caret;
    held->controls.emplace_back(&action, forward);
  }
  if (!mEditor.GetHistory().IsReplaying()) Settle();
}

void TReplayTexts::Settle() {
  std::vector<THeld> settled = std::exchange(mHeld, {});
  TLayerList& layers = mEditor.GetLayers();
  for (THeld& held : settled) {
    const bool isLayer = held.layer >= 0 && held.layer < layers.GetCount();
    std::string text;
    if (held.inPlace) {
      text = mEditor.GetPage().GetText();
    } else {
      text = held.text.Take();
      mCopied += held.text.CopiedBytes();
    }
    if (held.onPage && !held.inPlace) {
      const TRecordingPause pause(mEditor);
      mEditor.GetPage().SetText(text);
      mEditor.GetPage().GotoPos(held.caret);
    }
    if (isLayer) layers.Get(held.layer).text = std::move(text);
  }
  // The texts are all in place before any layer runs.
  for (const THeld& held : settled) {
    if (held.layer < 0 || held.layer >= layers.GetCount()) continue;
    const TRecordingPause pause(mEditor);
    const std::string* script = held.runText ? &layers.Get(held.layer).text : held.runScript;
    if (held.rebuild && held.layer == layers.GetSelected()) {
      mEditor.GetView().RebuildProperties();
      mEditor.GetPreview().RunScript(held.layer, script ? *script : layers.Get(held.layer).text, true);
      mEditor.GetView().LayerSelected(held.layer);
    } else if (script) {
      mEditor.GetPreview().RunScript(held.layer, *script, false);
    }
    for (const auto& [action, forward] : held.controls) action->ShowControl(forward);
  }
}
