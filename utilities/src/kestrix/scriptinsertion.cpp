#include "scriptinsertion.h"

#include "editor.h"

std::string InsertionBaseText(TEditor& editor) {
  const TLayerList& layers = editor.GetLayers();
  const int selected = layers.GetSelected();
  return selected >= 0 ? layers.Get(selected).text : editor.GetPage().GetText();
}

void InsertControlCall(TEditor& editor, int selectionStart, int selectionEnd, const std::string& variable,
                       const std::string& call) {
  TScriptPage& page = editor.GetPage();
  if (!variable.empty() && selectionEnd > selectionStart) {
    page.DeleteRange(selectionStart, selectionEnd - selectionStart);
    page.InsertText(selectionStart, variable);
  }
  page.InsertText(0, call);
  TLayerList& layers = editor.GetLayers();
  if (layers.GetSelected() >= 0) layers.Get(layers.GetSelected()).text = page.GetText();
}
