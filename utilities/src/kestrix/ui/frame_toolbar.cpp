// The main frame's toolbar.
#include <wx/toolbar.h>

#include "kestrixframe.h"
#include "toolbarimages.h"

namespace {

// One row of the toolbar. The texts are kept untranslated and looked up when the bar is built; a
// separator's row holds null pointers, so its kind must be tested before its texts are used.
struct TTool {
  int id;  // 0: a separator
  const char* label;
  const char* shortHelp;
  const char* longHelp;
  const char* picture;  // a held picture (pictures.h)
  wxItemKind kind;
};

// The bar shows the rows in this order. Radio tools that stand side by side form one group, so
// Global and System must stay neighbours for one to release the other.
const TTool kTools[] = {
    {10022, "New", "Create a new animation", "This is help for new file tool", "new", wxITEM_NORMAL},
    {wxID_OPEN, "Open", "Load an xml animation", "This is help for open file tool", "open", wxITEM_NORMAL},
    {10012, "Save", "Save the current animation", "", "save", wxITEM_NORMAL},
    {wxID_UNDO, "Undo", "Undo", "", "undo", wxITEM_NORMAL},
    {wxID_REDO, "Redo", "Redo", "", "redo", wxITEM_NORMAL},
    {0, nullptr, nullptr, nullptr, nullptr, wxITEM_SEPARATOR},
    {10054, "GO", "Re-run the scripts", "", "go", wxITEM_NORMAL},
    {0, nullptr, nullptr, nullptr, nullptr, wxITEM_SEPARATOR},
    {10057, "Global", "Move the root node", "", "global", wxITEM_RADIO},
    {10058, "System", "Move the selected particle system", "", "system", wxITEM_RADIO},
    {0, nullptr, nullptr, nullptr, nullptr, wxITEM_SEPARATOR},
    {10059, "Slider", "Add a slider property", "", "slider", wxITEM_NORMAL},
    {10060, "Texture", "Add a texture picker property", "", "system", wxITEM_NORMAL},
    {10061, "Choice", "Add a choice picker property", "", "choice", wxITEM_NORMAL},
    {10069, "Color", "Add a color picker property", "", "color", wxITEM_NORMAL},
    {10070, "Doc", "Add a documentation property", "", "doc", wxITEM_NORMAL},
    {10027, "Graph", "Add a graph editor", "", "graph", wxITEM_NORMAL},
    {0, nullptr, nullptr, nullptr, nullptr, wxITEM_SEPARATOR},
    {10100, "Bkg", "Change the background image", "", "bkg", wxITEM_NORMAL},
    {0, nullptr, nullptr, nullptr, nullptr, wxITEM_SEPARATOR},
    {wxID_HELP, "Help", "Display help file", "", "help", wxITEM_NORMAL},
};

}  // namespace

void TKestrixFrame::BuildToolBar() {
  // These flags serve the first build; a rebuild starts from the old bar's style instead.
  long style = wxTB_FLAT | wxTB_DOCKABLE | wxTB_TEXT;
  if (wxToolBar* old = GetToolBar()) {
    style = old->GetWindowStyle();
    // The frame must let go of the old bar before it is destroyed, and CreateToolBar expects a
    // frame that has none.
    SetToolBar(nullptr);
    old->Destroy();
  }
  // Whatever the old style held, the bar ends up horizontal, with tooltips on and each label under
  // its picture.
  style &= ~(wxTB_VERTICAL | wxTB_HORZ_LAYOUT | wxTB_NO_TOOLTIPS | wxTB_BOTTOM | wxTB_RIGHT);
  style |= wxTB_HORIZONTAL;
  wxToolBar* bar = CreateToolBar(style, 10001, "toolbar");
  bar->SetToolBitmapSize(wxSize(32, 32));
  for (const TTool& tool : kTools) {
    if (tool.kind == wxITEM_SEPARATOR) {
      bar->AddSeparator();
      continue;
    }
    bar->AddTool(tool.id, _(tool.label), PictureBitmap(tool.picture), wxNullBitmap, tool.kind, _(tool.shortHelp),
                 _(tool.longHelp));
  }
  // The toolkit lays the tools out here, so this has to follow the last AddTool.
  bar->Realize();
}
