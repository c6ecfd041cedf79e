#include "container.h"

#include "actions.h"
#include "containerfile.h"
#include "core/files/safewriter.h"
#include "core/script/scriptbudget.h"
#include "editor.h"
#include "fxsprite.h"

std::string ContainerText(TEditor& editor) {
  std::vector<TContainerEntry> entries;
  TLayerList& layers = editor.GetLayers();
  for (int i = 0; i < layers.GetCount(); ++i) {
    TContainerEntry entry;
    entry.spec = layers.Get(i).name + ".lua";
    editor.GetPreview().GetSystemPosition(i, entry.x, entry.y);
    entries.push_back(entry);
  }
  return ContainerTextOf(entries);
}

bool SaveContainer(TEditor& editor, const std::string& path) {
  const std::string text = ContainerText(editor);
  TStr reason;
  if (!WriteFileSafely(path.c_str(), text.data(), text.size(), &reason)) {
    OutputText("Couldn't save container file [" + path + "]");
    editor.GetView().ReportError("Couldn't save container file [" + path + "]: " + reason.CStr() + ".");
    return false;
  }
  const bool layersSaved = editor.GetLayers().SaveAll();
  OutputText("particle container file saved.");
  editor.GetLayers().SetContainerPath(path);
  return layersSaved;
}

bool RunContainer(TEditor& editor, std::string_view text, const std::string& folder, const std::string& path) {
  TContainerReader reader;
  bool ran = false;
  {
    // Only the container's own lines run here: each layer it names is limited as it loads.
    TScriptBudget budget(reader.GetState(), kLoadBudgetMs);
    ran = reader.Read(text);
  }
  if (!ran) {
    OutputText("-------------------");
    OutputText("Couldn't load container file [" + path + "]: " + reader.GetError());
  }
  bool allLoaded = true;
  TLayerList& layers = editor.GetLayers();
  for (const TContainerEntry& entry : reader.GetEntries()) {
    const int before = layers.GetCount();
    const std::string file = folder.empty() ? entry.spec : folder + "/" + entry.spec;
    // While the history replays, the rows after this one add the layers.
    if (editor.Record<AddLayerAction>(file, TVec2(entry.x, entry.y)) && layers.GetCount() == before) allLoaded = false;
  }
  return ran && allLoaded;
}
