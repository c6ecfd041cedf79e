// The Script page and the panes as the editor's model reaches them: the page's whole text
// and every pane's call are made outside the command's time for scripts
// (TCommandLimit::TPause). Putting a 16 MB script on the page or rebuilding a pane is no
// script's work, and a road added later cannot forget the pause: the editor hands out
// only these.
#pragma once

#include <string>
#include <vector>

#include "editorview.h"
#include "scriptpage.h"

class TUnclockedPage : public TScriptPage {
 public:
  explicit TUnclockedPage(TScriptPage* page) : mPage(page) {}
  std::string GetText() const override;
  size_t GetLength() const override;
  std::string GetRange(int position, int length) const override;
  void SetText(const std::string& text) override;
  void InsertText(int position, const std::string& text) override;
  void DeleteRange(int position, int length) override;
  int GetCurrentPos() const override;
  void GotoPos(int position) override;
  int GetGapPosition() const override;

 private:
  TScriptPage* mPage;
};

class TUnclockedView : public TEditorView {
 public:
  explicit TUnclockedView(TEditorView* view) : mView(view) {}
  void SetTarget(TEditorView* view) { mView = view; }

  void LayersChanged() override;
  void RebuildProperties() override;
  void LayerSelected(int index) override;
  void SetSliderControl(int control, int position, float value) override;
  void SetAlphaControl(int control, int alpha) override;
  void SetTextureControl(int control, const std::string& name) override;
  void SetColorControl(int control, int r, int g, int b, int a) override;
  void SetChoiceControl(int control, int row) override;
  void ReportError(const std::string& text) override;
  void ReportWarning(const std::string& text) override;
  bool ConfirmOverwriteChanged(const std::string& path) override;
  TSaveAnswer AskSaveChanges(const std::string& name, const std::string& question) override;
  int ChooseTextToKeep(const std::string& question, const std::vector<std::string>& layers) override;
  bool SaveUnderChosenName(int index) override;
  bool ConfirmReplaceFiles(const std::string& caption, const std::string& question) override;
  TReplaceAnswer AskReplaceForNewEffect(const std::string& question) override;
  bool ConfirmSaveOverLayers(const std::string& question) override;

 private:
  TEditorView* mView;
};
