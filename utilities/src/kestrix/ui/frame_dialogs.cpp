// The main frame's dialog commands: the add-control commands that write a control call
// at the top of the selected layer's script, the new-effect wizard, the resolution
// dialog and the about box.
#include <wx/clipbrd.h>
#include <wx/config.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/stc/stc.h>
#include <wx/stdpaths.h>

#include <filesystem>
#include <functional>

#include "aboutdlg.h"
#include "addchoicedialog.h"
#include "addcontroldialogs.h"
#include "configkeys.h"
#include "controlinsertion.h"
#include "helpfile.h"
#include "kestrixframe.h"
#include "messagebox.h"
#include "mgcanvas.h"
#include "newsystem.h"
#include "newparticlewizard.h"
#include "resolution.h"
#include "resolutiondlg.h"
#include "scriptinsertion.h"
#include "scripttext.h"
#include "texturepickerdlg.h"

namespace {

// The Script page's selection in bytes, and its text.
struct TScriptSelection {
  // A half-open range: end is the byte after the last selected one. With nothing selected the two
  // are equal and text is empty.
  int start = 0, end = 0;
  std::string text;
};

// Gives an empty selection at 0 when the window is missing or is not a styled-text control, since
// the cast then yields null.
TScriptSelection GetScriptSelection(TKestrixFrame& frame) {
  TScriptSelection selection;
  // The Script page is the styled-text control with id 1000.
  auto* page = dynamic_cast<wxStyledTextCtrl*>(wxWindow::FindWindowById(1000, &frame));
  if (!page) return selection;
  selection.start = page->GetSelectionStart();
  selection.end = page->GetSelectionEnd();
  // The control counts positions in UTF-8 bytes, so the raw bytes are taken too. In "é x" the x
  // stands at byte 3 but at character 2, and a wide string would be cut in the wrong place.
  const wxCharBuffer raw = page->GetTextRaw();
  const std::string text(raw.data(), raw.length());
  // Start 4 and end 9 take five bytes. A range that is empty or runs past the text is collapsed to
  // its start, so a later insertion never replaces bytes that text does not show.
  if (selection.start >= 0 && selection.end > selection.start && size_t(selection.end) <= text.size())
    selection.text = text.substr(size_t(selection.start), size_t(selection.end - selection.start));
  else
    selection.end = selection.start;
  return selection;
}

// Runs the dialog until the user cancels or presses OK with a variable name that the
// script does not use yet (none to check when name gives "") and a call that refusal
// lets in; each refusal is said in a message box and the dialog shows again as it was.
enum class TDialogRun { kCancelled, kCancelledRetry, kAccepted };
// The two kinds of cancel are told apart because RunAddControl treats them differently: only one
// after a refusal leaves without running the layers again. Both callbacks are asked anew each
// round, as the user may have edited any field.
TDialogRun RunUntilAccepted(wxDialog& dialog, TEditor& editor, const std::function<std::string()>& name,
                            const std::function<std::string()>& refusal) {
  if (dialog.ShowModal() != wxID_OK) return TDialogRun::kCancelled;
  for (;;) {
    const std::string variable = name();
    // The name is tested first, and refusal() is called only when the name is free or empty, so
    // one round shows one message. An empty message is what accepts the dialog.
    const wxString message = !variable.empty() && IsVariableNameUsed(InsertionBaseText(editor), variable)
                                 ? _("Variable name is already in use. Try again.")
                                 : ToWx(refusal());
    if (message.empty()) return TDialogRun::kAccepted;
    ShowMessageBox(message, _("Error"), wxOK | wxCENTRE, nullptr);
    if (dialog.ShowModal() != wxID_OK) return TDialogRun::kCancelledRetry;
  }
}

// When the clipboard cannot be opened it is left as it was, and the caller still inserts the call.
void PutOnClipboard(const std::string& text) {
  if (!wxTheClipboard->Open()) return;
  // The clipboard takes ownership of the data object, so it must not be deleted here.
  wxTheClipboard->SetData(new wxTextDataObject(ToWx(text)));
  wxTheClipboard->Close();
}

// The shared end of every add-control command: the variable goes in place of the
// selection (or on the clipboard), the call at the top, then every layer runs again.
void PlaceCall(TKestrixFrame& frame, const TScriptSelection& selection, bool selectionEmpty, const std::string& variable,
               const std::string& call) {
  // Only the text is changed here; the layers are run again by RunAddControl once the dialog state
  // is restored.
  TEditor& editor = *frame.GetEditor();
  // With nothing selected there is no value to replace, so the range 0, 0 with an empty
  // replacement leaves the rest of the script alone, and the user can paste the name where it is
  // wanted.
  if (selectionEmpty) {
    PutOnClipboard(variable);
    InsertControlCall(editor, 0, 0, "", call);
  } else {
    InsertControlCall(editor, selection.start, selection.end, variable, call);
  }
}

std::string Text(const wxTextCtrl* field) { return FromWx(field->GetValue()); }

// Why the call cannot go in where PlaceCall would put it; "" when it can.
std::string InsertionRefusal(TKestrixFrame& frame, const TScriptSelection& selection, bool selectionEmpty,
                             const std::string& variable, const std::string& call, const TControlKind& kind,
                             const std::string& label) {
  // The two branches mirror those of PlaceCall and must stay in step with them, or a call would be
  // checked for one place and inserted at another.
  const std::string text = frame.GetEditor()->GetPage().GetText();
  if (selectionEmpty) return CheckControlInsertion(text, 0, 0, "", call, kind, label);
  return CheckControlInsertion(text, selection.start, selection.end, variable, call, kind, label);
}

// One add-control command: the dialog is made and filled by prepare, composed by
// compose after OK with a free name, a free label of its kind and a call that fits.
template <class Dialog>
void RunAddControl(TKestrixFrame& frame, const wxString& caption, const TControlKind& kind,
                   const std::function<void(Dialog&)>& prepare, const std::function<std::string(Dialog&)>& nameOf,
                   const std::function<std::string(Dialog&)>& labelOf,
                   const std::function<std::string(Dialog&)>& compose, bool selectionEmpty,
                   const TScriptSelection& selection) {
  // The dialog stays alive to the end of the function because the name, label and call are read
  // from its fields after it has closed.
  Dialog dialog(&frame, 10000, caption, wxDefaultPosition, wxSize(400, 300), kDialogStyle);
  prepare(dialog);
  const bool wasInDialog = frame.BeginDialog();
  const TDialogRun run = RunUntilAccepted(
      dialog, *frame.GetEditor(), [&] { return nameOf(dialog); },
      [&] {
        return InsertionRefusal(frame, selection, selectionEmpty, nameOf(dialog), compose(dialog), kind,
                                labelOf(dialog));
      });
  // A cancel after a refusal ends here, without running the layers again; a cancel at the first
  // showing goes on to RerunAll below.
  if (run == TDialogRun::kCancelledRetry) {
    frame.SetInDialog(wasInDialog);
    return;
  }
  // The fields cannot change between the last check and this line, so the call composed here is
  // the one that was just accepted.
  if (run == TDialogRun::kAccepted) PlaceCall(frame, selection, selectionEmpty, nameOf(dialog), compose(dialog));
  frame.SetInDialog(wasInDialog);
  // Comes after SetInDialog, so the layers run with the frame's earlier dialog state already back.
  frame.GetEditor()->GetLayers().RerunAll();
}

// Searches the same text that RunUntilAccepted checks the name against, so the proposal and the
// check judge by one script.
std::string ProposedName(TKestrixFrame& frame, const char* prefix) {
  return NextFreeVariableName(InsertionBaseText(*frame.GetEditor()), prefix);
}

}  // namespace

// The pattern of the add-control commands: a layer must be selected, the selection is read before
// the dialog opens, and a free name is proposed. Selecting 12.5 fills the default value with 12.5,
// and after OK the variable's name stands in its place.
void TKestrixFrame::OnAddSlider(wxCommandEvent&) {
  if (RequireSelectedLayer() < 0) return;
  const TScriptSelection selection = GetScriptSelection(*this);
  // A selection of exactly these three characters ends the command silently, before any dialog is
  // made.
  if (selection.text == "!!!") return;
  const std::string name = ProposedName(*this, "gSliderCtrl_");
  RunAddControl<AddRangeSlider>(
      *this, _("Add Range Slider..."), kSliderKind,
      [&](AddRangeSlider& d) {
        d.mVariableNameCtrl->SetValue(ToWx(name));
        d.mLabelCtrl->SetValue(_("Default Name"));
        d.mDefaultValueCtrl->SetValue(ToWx(selection.text));
        d.mLowRangeCtrl->SetValue("0");
        d.mHighRangeCtrl->SetValue("100");
      },
      [](AddRangeSlider& d) { return Text(d.mVariableNameCtrl); },
      [](AddRangeSlider& d) { return Text(d.mLabelCtrl); },
      [](AddRangeSlider& d) {
        return SliderCallText(Text(d.mVariableNameCtrl), Text(d.mDefaultValueCtrl), Text(d.mLabelCtrl),
                              Text(d.mLowRangeCtrl), Text(d.mHighRangeCtrl));
      },
      selection.text.empty(), selection);
}

void TKestrixFrame::OnAddTextureControl(wxCommandEvent&) {
  if (RequireSelectedLayer() < 0) return;
  const TScriptSelection selection = GetScriptSelection(*this);
  if (selection.text == "!!!") return;
  // Emptiness is judged after the quotes are gone, so a selection that WithoutQuotes reduces to
  // nothing counts as no selection: the variable goes on the clipboard and the selected text
  // stays.
  const std::string texture = WithoutQuotes(selection.text);
  const std::string name = ProposedName(*this, "gTextureCtrl_");
  RunAddControl<TexturePickerDlg>(
      *this, _("Add Texture Picker control..."), kTextureKind,
      [&](TexturePickerDlg& d) {
        d.mVariableText->SetValue(ToWx(name));
        d.mLabelText->SetValue(_("Default Name"));
        d.mDefaultText->SetValue(ToWx(texture));
      },
      [](TexturePickerDlg& d) { return Text(d.mVariableText); },
      [](TexturePickerDlg& d) { return Text(d.mLabelText); },
      [](TexturePickerDlg& d) {
        return TextureCallText(Text(d.mVariableText), Text(d.mDefaultText), Text(d.mLabelText));
      },
      texture.empty(), selection);
}

// The selected text fills no field here, yet the variable still takes its place in the script
// after OK.
void TKestrixFrame::OnAddChoiceControl(wxCommandEvent&) {
  if (RequireSelectedLayer() < 0) return;
  const TScriptSelection selection = GetScriptSelection(*this);
  if (selection.text == "!!!") return;
  const std::string name = ProposedName(*this, "gChoiceCtrl_");
  RunAddControl<AddMultipleChoiceDialog>(
      *this, _("Add Multiple Choice Control..."), kChoiceKind,
      [&](AddMultipleChoiceDialog& d) {
        d.mVariableNameCtrl->SetValue(ToWx(name));
        d.mLabelCtrl->SetValue(_("Default Name"));
      },
      [](AddMultipleChoiceDialog& d) { return Text(d.mVariableNameCtrl); },
      [](AddMultipleChoiceDialog& d) { return Text(d.mLabelCtrl); },
      [](AddMultipleChoiceDialog& d) {
        // The rows and the default option come from the dialog's choices object, not from text
        // fields, and are read again each time the call is composed.
        return ChoiceCallText(Text(d.mVariableNameCtrl), Text(d.mLabelCtrl), d.GetChoices().GetRows(),
                              d.GetChoices().GetDefaultOption());
      },
      selection.text.empty(), selection);
}

// Uses kChoiceKind like the multiple choice control, so its label is checked against the same
// kind.
void TKestrixFrame::OnAddBlendModeSelector(wxCommandEvent&) {
  if (RequireSelectedLayer() < 0) return;
  const TScriptSelection selection = GetScriptSelection(*this);
  if (selection.text == "!!!") return;
  const std::string name = ProposedName(*this, "gBlendCtrl_");
  RunAddControl<CAddBlendModeSelectorDlg>(
      *this, _("Add Blend Mode Selector"), kChoiceKind,
      [&](CAddBlendModeSelectorDlg& d) {
        d.mVariableNameCtrl->SetValue(ToWx(name));
        d.mLabelCtrl->SetValue(_("Default Name"));
      },
      [](CAddBlendModeSelectorDlg& d) { return Text(d.mVariableNameCtrl); },
      [](CAddBlendModeSelectorDlg& d) { return Text(d.mLabelCtrl); },
      [](CAddBlendModeSelectorDlg& d) { return BlendModeCallText(Text(d.mVariableNameCtrl), Text(d.mLabelCtrl)); },
      selection.text.empty(), selection);
}

void TKestrixFrame::OnAddColorControl(wxCommandEvent&) {
  if (RequireSelectedLayer() < 0) return;
  const TScriptSelection selection = GetScriptSelection(*this);
  if (selection.text == "!!!") return;
  // Holds no value when the selection does not read as a colour; the button then keeps the colour
  // the dialog gave it.
  const std::optional<std::array<int, 4>> swatch = ColorFromSelection(selection.text);
  const std::string name = ProposedName(*this, "gColorCtrl_");
  RunAddControl<CAddColorPickerDlg>(
      *this, _("Add Color Picker..."), kColorKind,
      [&](CAddColorPickerDlg& d) {
        d.mVariableNameCtrl->SetValue(ToWx(name));
        d.mLabelCtrl->SetValue(_("Default Name"));
        if (swatch) d.mColorButton->SetBackgroundColour(wxColour((*swatch)[0], (*swatch)[1], (*swatch)[2], (*swatch)[3]));
      },
      [](CAddColorPickerDlg& d) { return Text(d.mVariableNameCtrl); },
      [](CAddColorPickerDlg& d) { return Text(d.mLabelCtrl); },
      [](CAddColorPickerDlg& d) {
        // The button's background is the only place the chosen colour is kept, so it serves as
        // both the start value and the result.
        const wxColour c = d.mColorButton->GetBackgroundColour();
        return ColorCallText(Text(d.mVariableNameCtrl), {c.Red(), c.Green(), c.Blue(), c.Alpha()}, Text(d.mLabelCtrl));
      },
      selection.text.empty(), selection);
}

// A documentation control has no variable, so this command goes without RunAddControl. The
// selection is read only for the test below and is never replaced.
void TKestrixFrame::OnAddDocControl(wxCommandEvent&) {
  if (RequireSelectedLayer() < 0) return;
  const TScriptSelection selection = GetScriptSelection(*this);
  if (selection.text == "!!!") return;
  CAddDocumentationControlDlg dialog(this, 10000, _("Add Documentation Control"), wxDefaultPosition, wxSize(400, 300),
                                     kDialogStyle);
  const bool wasInDialog = BeginDialog();
  // Composes from the fields at each use, so a retry checks the edited text and the insertion uses
  // what was last accepted.
  const auto call = [&] { return DocCallText(Text(dialog.mDescriptionCtrl), Text(dialog.mLabelCtrl)); };
  // The empty name skips the test for used variables; only CheckControlInsertion can refuse.
  const TDialogRun run = RunUntilAccepted(dialog, *mEditor, [] { return std::string(); }, [&] {
    return CheckControlInsertion(mEditor->GetPage().GetText(), 0, 0, "", call(), kDocKind, Text(dialog.mLabelCtrl));
  });
  if (run == TDialogRun::kAccepted) InsertControlCall(*mEditor, 0, 0, "", call());
  SetInDialog(wasInDialog);
  // Reached on every outcome, also on a cancel after a refusal, where RunAddControl would have
  // returned.
  mEditor->GetLayers().RerunAll();
}

void TKestrixFrame::OnAddGraphControl(wxCommandEvent&) {
  if (RequireSelectedLayer() < 0) return;
  const TScriptSelection selection = GetScriptSelection(*this);
  if (selection.text == "!!!") return;
  const std::string name = ProposedName(*this, "gGraphCtrl_");
  RunAddControl<AddGraphDlg>(
      *this, _("Add Graph"), kGraphKind,
      [&](AddGraphDlg& d) {
        d.mVariableNameCtrl->SetValue(ToWx(name));
        d.mLabelCtrl->SetValue(_("Default Name"));
      },
      [](AddGraphDlg& d) { return Text(d.mVariableNameCtrl); },
      [](AddGraphDlg& d) { return Text(d.mLabelCtrl); },
      [](AddGraphDlg& d) {
        const int type = d.mTypeChoice->GetSelection();
        // The list's row is used directly as the graph type, so the rows must keep the enum's
        // order. Rows 0 to 3 pass as they are; anything else, such as -1 for no selection, becomes
        // 3.
        return GraphCallText(TGraphType(type >= 0 && type <= 3 ? type : 3), Text(d.mVariableNameCtrl),
                             Text(d.mLabelCtrl), {Text(d.mMinCtrlA), Text(d.mMinCtrlB), Text(d.mMinCtrlC)},
                             {Text(d.mMaxCtrlA), Text(d.mMaxCtrlB), Text(d.mMaxCtrlC)});
      },
      selection.text.empty(), selection);
}

// Goes from a valid game folder through the wizard to a script text, then to a file name, the
// written files, the copied texture and at last the opened effect. Nothing is opened until
// WriteNewEffect reports kWritten, so an exit before that leaves the open layers as they are.
void TKestrixFrame::OnNewSystem(wxCommandEvent&) {
  const bool wasInDialog = BeginDialog();
  if (!IsGameFolderValid()) {
    ShowMessageBox(_("Invalid game folder set.\n\nPlease select a game folder."), _("ERROR"), wxOK | wxCENTRE, nullptr);
    // The folder chooser is called directly with a blank event and returns no result; whether it
    // succeeded shows only in the second IsGameFolderValid test.
    wxCommandEvent choose;
    ChooseGameFolder(choose);
    if (!IsGameFolderValid()) {
      ShowMessageBox(_("Invalid game folder still not set.\n\nAborting."), _("ERROR"), wxOK | wxCENTRE, nullptr);
      SetInDialog(wasInDialog);
      return;
    }
  }
  // Made on the heap and ended with Destroy(), the toolkit's way to delete a window. From here on
  // each exit must go through finish, or the wizard would stay and the frame would remain in its
  // dialog state.
  NewParticle* wizard = new NewParticle(this, 10000, wxDefaultPosition);
  const auto finish = [&] {
    SetInDialog(wasInDialog);
    wizard->Destroy();
  };
  // Selecting a row from code sends no event, so the description of the first template is shown by
  // hand; an empty list has no row to select.
  if (!wizard->mTemplatePage->mTemplateList->IsEmpty()) {
    wizard->mTemplatePage->mTemplateList->SetSelection(0);
    wxCommandEvent none;
    wizard->mTemplatePage->ShowTemplateDescription(none);
  }
  std::string name;
  // An empty name runs the same wizard again, and only a cancel or a name ends the loop.
  for (;;) {
    if (!wizard->Run()) return finish();
    name = Text(wizard->mNamePage->mNameText);
    if (!name.empty()) break;
    ShowMessageBox(_("You must enter a name for the particle"), _("Error"), wxOK | wxCENTRE, nullptr);
  }
  // The list gives a negative index when no row is selected, which must not reach
  // MakeScriptFromTemplate.
  const int chosenTemplate = wizard->mTemplatePage->mTemplateList->GetSelection();
  if (chosenTemplate < 0) {
    ShowMessageBox(_("No template was chosen; nothing was created."), _("Error"), wxOK | wxCENTRE, nullptr);
    return finish();
  }
  name = WithLuaExtension(name);
  std::vector<std::string> textures;
  // The template's textures come back through the pointer; they are needed only after the script
  // is written.
  const std::string text = wizard->MakeScriptFromTemplate(chosenTemplate, &textures);
  const bool append = wizard->mNamePage->mAddToCurrentCheck->GetValue();
  wxString folder = ReadOpenFolder();
  std::string path;
  std::vector<TEffectFile> files;
  // The chooser asks nothing itself: the new effect may write files beside the one chosen,
  // and the editor asks about every one there (WriteNewEffect), whose No comes back here.
  for (bool written = false; !written;) {
    wxFileDialog save(nullptr, _("Save new particle to..."), folder, ToWx(name), _("Lua Files|*.lua"), wxFD_SAVE);
    save.SetFilterIndex(0);
    if (save.ShowModal() != wxID_OK) {
      ShowMessageBox(_("New particle aborted"), _("Kestrix"), wxOK | wxCENTRE, nullptr);
      return finish();
    }
    path = FromWx(save.GetPath());
    // Only the file name is searched, so a dot in a folder's name does not count. "smoke" becomes
    // "smoke.lua", while "smoke.v2" already has a dot and stays.
    if (FileNameOf(path).find('.') == std::string::npos) path += ".lua";
    // Another name is chosen where the last one was.
    folder = ToWx(FolderOf(path));
    // The next round of the chooser offers the name last typed, not the wizard's.
    name = FileNameOf(path);
    // Planned anew for every path chosen, since the files depend on where the script goes.
    files = PlanNewEffectFiles(path, text);
    std::string error;
    switch (WriteNewEffect(*mEditor, files, append, &error)) {
      case TNewEffectWrite::kWritten:
        written = true;
        break;
      // Leaves written false, so the loop shows the chooser again.
      case TNewEffectWrite::kOtherName:
        break;
      case TNewEffectWrite::kCancelled:
        OutputText("New particle aborted: the open layers stay and nothing was written");
        return finish();
      case TNewEffectWrite::kFailed:
        // Nothing was written, so nothing is loaded.
        ShowMessageBox(ToWx(error), _("ERROR"), wxOK | wxCENTRE, nullptr);
        return finish();
    }
  }
  // Only the first texture is copied; an empty list or an empty first name means there is none to
  // copy.
  if (!textures.empty() && !textures[0].empty()) {
    // The texture lands beside the script under its own file name: "/fx/smoke.lua" with
    // "/lib/puff.tga" gives "/fx/puff.tga".
    const std::string destination = FolderOf(path) + "/" + FileNameOf(textures[0]);
    // With an error code exists() does not throw; on an error it gives false, and the copy is
    // tried without a question.
    std::error_code exists;
    // The question is asked only when the file is there. A No keeps that file, and the new effect
    // is opened all the same.
    const bool copy = !std::filesystem::exists(destination, exists) ||
                      ShowMessageBox(wxString::Format(_("Particle texture [%s] already exists in this folder.  Overwrite?"),
                                                    ToWx(destination)),
                                   _("Attention!"), wxYES_NO, nullptr) == wxYES;
    std::string error;
    // A failed copy is only reported: the script is already written, so opening it goes on.
    if (copy && !CopyFileBytes(textures[0], destination, &error))
      ShowMessageBox(ToWx(error), _("ERROR"), wxOK | wxCENTRE, nullptr);
  }
  // The two history calls must enclose OpenNewEffect with no exit between them; the chosen path is
  // then added to the file history once, explicitly.
  RecordHistoryOff();
  OpenNewEffect(*mEditor, files, append);
  RecordHistoryOn();
  mFileHistory.AddFileToHistory(ToWx(path));
  finish();
}

void TKestrixFrame::OnChangeResolution(wxCommandEvent&) {
  CResolutionChanger dialog(this, 10000, _("Resolution Changer"), wxDefaultPosition, wxSize(400, 300), kDialogStyle);
  // The preview stands still from the dialog until its notice is answered.
  const bool wasInDialog = BeginDialog();
  // A cancel and an OK with no row selected both give -1 or another negative row, which yields no
  // size below.
  const int row = dialog.ShowModal() == wxID_OK ? dialog.mResolutionList->GetSelection() : -1;
  // The row's own text, not the shown one: a translation must not change the size chosen.
  const std::optional<TGameSize> size =
      row >= 0 && size_t(row) < ResolutionRows().size() ? ResolutionFromRow(ResolutionRows()[size_t(row)]) : std::nullopt;
  // A row that does not read as a size changes nothing and shows no notice.
  if (size) {
    TConfigKeyStore keys;
    // The size goes both to the stored settings and to the frame's members, so the two agree for
    // the rest of this run.
    StoreGameSize(keys, *size);
    mGameWidth = size->width;
    mGameHeight = size->height;
    // The running canvas keeps its size: the new one applies from the next start.
    ShowMessageBox(_("Resolution change will take affect on next run of Kestrix."), _("Kestrix"), wxOK | wxCENTRE, nullptr);
  }
  SetInDialog(wasInDialog);
}

void TKestrixFrame::OnHelpContents(wxCommandEvent&) {
  // The help file is looked for by the program's own path, so the working directory the program
  // was started in does not matter.
  const std::string program = FromWx(wxStandardPaths::Get().GetExecutablePath());
  // A missing file and a missing opener are told apart, because the user has to put a different
  // thing right in each case.
  switch (OpenHelpFile(program)) {
    case THelpOpen::kOpened:
      break;
    case THelpOpen::kMissing:
      ShowMessageBox(wxString::Format(_("The help file [%s] is not there."), ToWx(HelpFile(program))), _("Help"),
                   wxOK | wxCENTRE, this);
      break;
    case THelpOpen::kNoOpener:
      ShowMessageBox(_("The help file could not be opened: the desktop's opener \"xdg-open\" was not found."), _("Help"),
                   wxOK | wxCENTRE, this);
      break;
  }
}

// Unlike the other dialogs here, this one calls no BeginDialog, and so there is no state to put
// back afterwards.
void TKestrixFrame::OnAbout(wxCommandEvent&) {
  AboutDlg dialog(this, 10000, _("About Kestrix"), wxDefaultPosition, wxSize(400, 300), kDialogStyle);
  dialog.mVersionText->SetLabel(_("Version: 2.0.5"));
  dialog.ShowModal();  // the preview plays on behind it
}
