#include "replaytexts.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "actions.h"
#include "editor.h"

TReplayTexts::THeld* TReplayTexts::Hold(int layer, bool readText) {
  TLayerList& layers = mEditor.GetLayers();
  const bool isLayer = layer >= 0 && layer < layers.GetCount();
  const bool onPage = layer == layers.GetSelected();
  if (!onPage && !isLayer) return nullptr;
  auto held = std::find_if(mHeld.begin(), mHeld.end(), [&](const THeld& h) { return h.layer == layer; });
  if (held != mHeld.end()) return &*held;
  // The page's text is read once; another layer's own bytes move in, nothing reads them
  // before Settle.
  TScriptPage& page = mEditor.GetPage();
  std::string text;
  if (readText) text = onPage ? page.GetText() : std::move(layers.Get(layer).text);
  mHeld.emplace_back(layer, onPage, std::move(text), onPage ? page.GetCurrentPos() : 0);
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
  const size_t at = std::min(size_t(std::max(position, 0)), held->text.size());
  const size_t erased = std::min(size_t(std::max(length, 0)), held->text.size() - at);
  held->text.Erase(at, erased);
  held->text.Insert(at, insert);
  // The caret follows the edit as the page's own caret does.
  const int from = int(at), to = int(at + erased);
  if (held->caret > to) held->caret -= to - from;
  else if (held->caret > from) held->caret = from;
  if (held->caret >= from) held->caret += int(insert.size());
  if (!held->onPage || held->setPage) return;
  if (held->pageGap < 0) held->pageGap = from;
  held->pageMoves += size_t(std::abs(from - held->pageGap)) + size_t(to - from) + insert.size();
  held->pageGap = from + int(insert.size());
  if (held->pageMoves <= held->text.size()) {
    held->pageEdits.push_back(TPageEdit{from, to - from, insert});
  } else {
    held->pageEdits.clear();
    held->setPage = true;
  }
}

void TReplayTexts::Replace(int layer, const std::string& script, const std::string& before, int caret,
                           TPropertyAction& action, bool forward, bool run) {
  THeld* held = Hold(layer, false);
  if (!held) return;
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
    held->pageEdits.clear();
    held->setPage = true;
    held->controls.emplace_back(&action, forward);
  }
  if (!mEditor.GetHistory().IsReplaying()) Settle();
}

void TReplayTexts::Settle() {
  std::vector<THeld> settled = std::exchange(mHeld, {});
  TLayerList& layers = mEditor.GetLayers();
  for (THeld& held : settled) {
    const bool isLayer = held.layer >= 0 && held.layer < layers.GetCount();
    std::string text = held.text.Take();
    mCopied += held.text.CopiedBytes();
    if (held.onPage) SettlePage(held, text);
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

void TReplayTexts::SettlePage(THeld& held, const std::string& text) {
  const TRecordingPause pause(mEditor);
  TScriptPage& page = mEditor.GetPage();
  if (held.setPage) {
    page.SetText(text);
    page.GotoPos(held.caret);
    return;
  }
  for (const TPageEdit& edit : held.pageEdits) {
    if (edit.length > 0) page.DeleteRange(edit.position, edit.length);
    if (!edit.insert.empty()) page.InsertText(edit.position, edit.insert);
  }
}
