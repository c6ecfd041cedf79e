// What the editor's model asks of the windows that show it (the main frame's panes and
// questions), and the answers they give.
#pragma once

#include <string>
#include <vector>

// The user's answer about a modified layer that a command is about to close.
enum class TSaveAnswer { kSave, kDiscard, kCancel };
// The user's answer about the files a new effect would replace: replace them, choose
// another file for it, or end the command.
enum class TReplaceAnswer { kReplace, kOtherName, kCancel };

// What the model asks of the windows that show it. Every call but the questions is a
// notification; the model works the same when nothing shows it. The editor hands the model
// this through TUnclockedView (unclockedwindows.h): a call added here is forwarded there too.
class TEditorView {
 public:
  virtual ~TEditorView() = default;
  // Rows, check marks, names, layer tabs and the selected row follow the layer list.
  virtual void LayersChanged() {}
  // The Properties page is emptied, before a run builds a layer's controls again.
  virtual void RebuildProperties() {}
  // A layer was selected and its controls built: the pane shows the Properties page, or
  // the Script page when the layer has no controls.
  virtual void LayerSelected(int index) { (void)index; }
  // A property action puts a control of the current Properties page back to a value.
  virtual void SetSliderControl(int control, int position, float value) { (void)control, (void)position, (void)value; }
  virtual void SetAlphaControl(int control, int alpha) { (void)control, (void)alpha; }
  virtual void SetTextureControl(int control, const std::string& name) { (void)control, (void)name; }
  virtual void SetColorControl(int control, int r, int g, int b, int a) { (void)control, (void)r, (void)g, (void)b, (void)a; }
  virtual void SetChoiceControl(int control, int row) { (void)control, (void)row; }
  // A file could not be loaded or saved: the user is told why (the Output pane has
  // its line already).
  virtual void ReportError(const std::string& text) { (void)text; }
  // A file opened, but the user must know something about it (the Output pane has its
  // line already).
  virtual void ReportWarning(const std::string& text) { (void)text; }
  // Another program changed the file a save would replace: true to overwrite it. With
  // nobody to ask, the other program's bytes stay.
  virtual bool ConfirmOverwriteChanged(const std::string& path) {
    (void)path;
    return false;
  }
  // A command is about to close the modified layer `name`: save it first, let its change
  // go, or cancel the command; `question` is the text to show. With nobody to ask, the
  // command stops and nothing is lost.
  virtual TSaveAnswer AskSaveChanges(const std::string& name, const std::string& question) {
    (void)name;
    (void)question;
    return TSaveAnswer::kCancel;
  }
  // Layers of one file were each to be saved with a text of their own: the file keeps
  // one. The index in `layers` of the one chosen, or -1 to cancel the command; with
  // nobody to ask, -1.
  virtual int ChooseTextToKeep(const std::string& question, const std::vector<std::string>& layers) {
    (void)question;
    (void)layers;
    return -1;
  }
  // The layer has no file of its own: the user chooses one and the layer is saved there.
  // False when they cancel or the save fails; with nobody to ask, nothing is saved.
  virtual bool SaveUnderChosenName(int index) {
    (void)index;
    return false;
  }
  // A command would replace files that exist already and that no layer shows; the
  // question names them. True to replace them. With nobody to ask, nothing is replaced.
  virtual bool ConfirmReplaceFiles(const std::string& caption, const std::string& question) {
    (void)caption;
    (void)question;
    return false;
  }
  // New System would replace files that exist already or that open layers show; the
  // question names them and the layers. With nobody to ask, the command ends.
  virtual TReplaceAnswer AskReplaceForNewEffect(const std::string& question) {
    (void)question;
    return TReplaceAnswer::kCancel;
  }
  // A save would replace a file that other layers show too; the question names them.
  // True to save. With nobody to ask, nothing is saved.
  virtual bool ConfirmSaveOverLayers(const std::string& question) {
    (void)question;
    return false;
  }
};
