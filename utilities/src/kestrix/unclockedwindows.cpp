#include "unclockedwindows.h"

#include "commandlimit.h"

namespace {

// What the window does, while the command's limit stands still.
template <class Call>
auto Unclocked(const Call& call) {
  const TCommandLimit::TPause windows;
  return call();
}

}  // namespace

// The whole text, where a 16 MB script costs the control seconds. A pause keeps only whole
// ms of the command's time when it ends, so the few bytes a key or a replayed row moves
// are not paused one by one: a jump across 20,000 rows would lose the command's time.
std::string TUnclockedPage::GetText() const { return Unclocked([&] { return mPage->GetText(); }); }
void TUnclockedPage::SetText(const std::string& text) { Unclocked([&] { mPage->SetText(text); }); }
size_t TUnclockedPage::GetLength() const { return mPage->GetLength(); }
std::string TUnclockedPage::GetRange(int position, int length) const { return mPage->GetRange(position, length); }
void TUnclockedPage::InsertText(int position, const std::string& text) { mPage->InsertText(position, text); }
void TUnclockedPage::DeleteRange(int position, int length) { mPage->DeleteRange(position, length); }
int TUnclockedPage::GetCurrentPos() const { return mPage->GetCurrentPos(); }
void TUnclockedPage::GotoPos(int position) { mPage->GotoPos(position); }
int TUnclockedPage::GetGapPosition() const { return mPage->GetGapPosition(); }

void TUnclockedView::LayersChanged() { Unclocked([&] { mView->LayersChanged(); }); }
void TUnclockedView::RebuildProperties() { Unclocked([&] { mView->RebuildProperties(); }); }
void TUnclockedView::LayerSelected(int index) { Unclocked([&] { mView->LayerSelected(index); }); }
void TUnclockedView::SetSliderControl(int control, int position, float value) {
  Unclocked([&] { mView->SetSliderControl(control, position, value); });
}
void TUnclockedView::SetAlphaControl(int control, int alpha) { Unclocked([&] { mView->SetAlphaControl(control, alpha); }); }
void TUnclockedView::SetTextureControl(int control, const std::string& name) {
  Unclocked([&] { mView->SetTextureControl(control, name); });
}
void TUnclockedView::SetColorControl(int control, int r, int g, int b, int a) {
  Unclocked([&] { mView->SetColorControl(control, r, g, b, a); });
}
void TUnclockedView::SetChoiceControl(int control, int row) { Unclocked([&] { mView->SetChoiceControl(control, row); }); }
void TUnclockedView::ReportError(const std::string& text) { Unclocked([&] { mView->ReportError(text); }); }
void TUnclockedView::ReportWarning(const std::string& text) { Unclocked([&] { mView->ReportWarning(text); }); }
bool TUnclockedView::ConfirmOverwriteChanged(const std::string& path) {
  return Unclocked([&] { return mView->ConfirmOverwriteChanged(path); });
}
TSaveAnswer TUnclockedView::AskSaveChanges(const std::string& name, const std::string& question) {
  return Unclocked([&] { return mView->AskSaveChanges(name, question); });
}
int TUnclockedView::ChooseTextToKeep(const std::string& question, const std::vector<std::string>& layers) {
  return Unclocked([&] { return mView->ChooseTextToKeep(question, layers); });
}
// A save the user chose: the layers it shows again run within the command's time; its
// file chooser is no script's.
bool TUnclockedView::SaveUnderChosenName(int index) { return mView->SaveUnderChosenName(index); }
bool TUnclockedView::ConfirmReplaceFiles(const std::string& caption, const std::string& question) {
  return Unclocked([&] { return mView->ConfirmReplaceFiles(caption, question); });
}
TReplaceAnswer TUnclockedView::AskReplaceForNewEffect(const std::string& question) {
  return Unclocked([&] { return mView->AskReplaceForNewEffect(question); });
}
bool TUnclockedView::ConfirmSaveOverLayers(const std::string& question) {
  return Unclocked([&] { return mView->ConfirmSaveOverLayers(question); });
}
