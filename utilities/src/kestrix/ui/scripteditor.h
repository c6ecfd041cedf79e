// The "Script" page: the selected layer's script in a styled-text control with the Lua
// lexer. Its text is handled as bytes through the control's raw calls; TScriptEditorPage
// is the page as the editor's model sees it.
#pragma once

#include <wx/stc/stc.h>

#include <string>

#include "scriptpage.h"

class PropertiesManager;

class ScriptEditor : public wxStyledTextCtrl {
 public:
  // Window id 1000: the main frame receives the page's modification notifications by it.
  static constexpr int kId = 1000;
  ScriptEditor(wxWindow* parent, PropertiesManager* manager);

  std::string GetBytes() const;
  // The bytes of [from, to).
  std::string GetBytes(int from, int to) const;
  // The editor's own changes go through even while the page takes no typing, and send
  // no change notices (the user's typing does).
  void SetBytes(const std::string& bytes);
  void InsertBytes(int position, const std::string& bytes);
  void DeleteBytes(int position, int length);
  // Inside the notification of an insertion about to be made: these bytes go in instead.
  void ReplaceInsertion(const std::string& bytes);

  // Every event the page handles is one command of the user's: once it is over, a later
  // refused insertion puts back nothing it deleted.
  bool ProcessEvent(wxEvent& event) override;

 private:
  void Setup();
  void OnContextMenu(wxContextMenuEvent& event);
  void OnAddSlider(wxCommandEvent& event);
  void OnAddTextureControl(wxCommandEvent& event);
  void OnAddChoiceControl(wxCommandEvent& event);
  void OnAddColorControl(wxCommandEvent& event);
  void Forward(int frameCommand, wxCommandEvent& event);
  template <class Change>
  void Writing(const Change& change);

  PropertiesManager* mManager;
  int mEventDepth = 0;

  wxDECLARE_EVENT_TABLE();
};

class TScriptEditorPage : public TScriptPage {
 public:
  explicit TScriptEditorPage(ScriptEditor* editor) : mEditor(editor) {}
  std::string GetText() const override { return mEditor->GetBytes(); }
  size_t GetLength() const override { return size_t(mEditor->GetLength()); }
  std::string GetRange(int position, int length) const override;
  void SetText(const std::string& text) override;
  void InsertText(int position, const std::string& text) override { mEditor->InsertBytes(position, text); }
  void DeleteRange(int position, int length) override;
  int GetCurrentPos() const override { return mEditor->GetCurrentPos(); }
  int GetGapPosition() const override { return mEditor->GetGapPosition(); }
  void GotoPos(int position) override;

 private:
  ScriptEditor* mEditor;
};
