#include "scripteditor.h"

#include <wx/menu.h>

#include <algorithm>

#include "kestrixframe.h"
#include "scripthook.h"
#include "scriptsearch.h"

namespace {

enum : int {
  kIdMenuAddSlider = 11010,
  kIdMenuAddChoice = 11011,
  kIdMenuAddTexture = 11012,
  kIdMenuAddColor = 11013,
  // The frame's control-insertion commands the menu entries run.
  kIdFrameAddSlider = 10059,
  kIdFrameAddTexture = 10060,
  kIdFrameAddChoice = 10061,
  kIdFrameAddColor = 10069,
};

struct TStyle {
  const char* colour;
  bool bold;
};
// Lua lexer styles 0 to 17.
const TStyle kStyles[] = {
    {"BLACK", false},        {"FOREST GREEN", false}, {"FOREST GREEN", false}, {"FOREST GREEN", false},
    {"SIENNA", false},       {"BLUE", true},          {"BROWN", false},        {"KHAKI", false},
    {"ORANGE", false},       {"GREY", false},         {"BLACK", true},         {"BLACK", false},
    {"BROWN", false},        {"DARK BLUE", false},    {"CORNFLOWER BLUE", false}, {"CYAN", false},
    {"DARK GREY", false},    {"GREY", false},
};

const char* const kKeywords[] = {
    "and break do else elseif end false for function if in local nil not or repeat return then true until while",
    "_VERSION assert collectgarbage dofile error gcinfo loadfile loadstring print tonumber tostring type unpack _G "
    "getfenv getmetatable ipairs loadlib next pairs pcall rawegal rawget rawset require setfenv setmetatable xpcall "
    "string table math coroutine io os debug",
    "string.byte string.char string.dump string.find string.len string.lower string.rep string.sub string.upper "
    "string.format string.gfind string.gsub table.concat table.foreach table.foreachi table.getn table.sort "
    "table.insert table.remove table.setn math.abs math.acos math.asin math.atan math.atan2 math.ceil math.cos "
    "math.deg math.exp math.floor math.frexp math.ldexp math.log math.log10 math.max math.min math.mod math.pi "
    "math.rad math.random math.randomseed math.sin math.sqrt math.tan",
    "coroutine.create coroutine.resume coroutine.status coroutine.wrap coroutine.yield io.close io.flush io.input "
    "io.lines io.open io.output io.read io.tmpfile io.type io.write io.stdin io.stdout io.stderr os.clock os.date "
    "os.difftime os.execute os.exit os.getenv os.remove os.rename os.setlocale os.time os.tmpname",
};

}  // namespace

wxBEGIN_EVENT_TABLE(ScriptEditor, wxStyledTextCtrl)
  EVT_CONTEXT_MENU(ScriptEditor::OnContextMenu)
  EVT_MENU(kIdMenuAddSlider, ScriptEditor::OnAddSlider)
  EVT_MENU(kIdMenuAddTexture, ScriptEditor::OnAddTextureControl)
  EVT_MENU(kIdMenuAddChoice, ScriptEditor::OnAddChoiceControl)
  EVT_MENU(kIdMenuAddColor, ScriptEditor::OnAddColorControl)
wxEND_EVENT_TABLE()

// A notebook page's first size stays the least the notebook asks for: it must fit the
// Properties pane of a 900 x 700 window, or the toolkit complains at each layout.
ScriptEditor::ScriptEditor(wxWindow* parent, PropertiesManager* manager)
    : wxStyledTextCtrl(parent, kId, wxDefaultPosition, wxSize(200, 150), wxSIMPLE_BORDER, "stcwindow"),
      mManager(manager) {
  Setup();
}

void ScriptEditor::Setup() {
  SetLexer(wxSTC_LEX_LUA);
  const wxFont font(wxFontInfo(8).Family(wxFONTFAMILY_MODERN));
  for (int style = 0; style < int(std::size(kStyles)); ++style) {
    StyleSetFont(style, font);
    StyleSetForeground(style, wxColour(kStyles[style].colour));
    StyleSetBold(style, kStyles[style].bold);
    StyleSetItalic(style, false);
    StyleSetUnderline(style, false);
    StyleSetVisible(style, true);
    StyleSetCase(style, wxSTC_CASE_MIXED);
  }
  SetUseTabs(true);
  for (int set = 0; set < int(std::size(kKeywords)); ++set) SetKeyWords(set, kKeywords[set]);
  // Until a text is shown: a new script's lines end in LF.
  SetEOLMode(wxSTC_EOL_LF);
  SetMarginType(0, wxSTC_MARGIN_NUMBER);
  SetMarginWidth(0, 20);
  StyleSetForeground(wxSTC_STYLE_LINENUMBER, wxColour("DARK GREY"));
  StyleSetBackground(wxSTC_STYLE_LINENUMBER, *wxWHITE);
  SetMarginType(1, wxSTC_MARGIN_SYMBOL);
  SetMarginWidth(1, 12);
  SetMarginSensitive(1, true);
  SetMarginType(2, wxSTC_MARGIN_SYMBOL);
  SetMarginMask(2, wxSTC_MASK_FOLDERS);
  SetMarginWidth(2, 0);
  SetMarginSensitive(2, false);
  SetProperty("fold", "1");
  SetProperty("fold.comment", "1");
  SetProperty("fold.compact", "1");
  // The editor's history undoes the page's edits: the control keeps no undo of its own,
  // and its undo keys go on to the frame's Undo and Redo.
  SetUndoCollection(false);
  CmdKeyClear('Z', wxSTC_KEYMOD_CTRL);
  CmdKeyClear('Y', wxSTC_KEYMOD_CTRL);
  CmdKeyClear('Z', wxSTC_KEYMOD_CTRL | wxSTC_KEYMOD_SHIFT);
}

std::string ScriptEditor::GetBytes() const { return GetBytes(0, GetLength()); }

std::string ScriptEditor::GetBytes(int from, int to) const {
  const int length = GetLength();
  from = std::clamp(from, 0, length);
  to = std::clamp(to, from, length);
  if (from == to) return std::string();
  const wxCharBuffer bytes = const_cast<ScriptEditor*>(this)->GetTextRangeRaw(from, to);
  return std::string(bytes.data(), size_t(to - from));
}

template <class Change>
void ScriptEditor::Writing(const Change& change) {
  // The editor's own changes send no change notices: one would carry the bytes changed,
  // which the toolkit converts to its wide characters (seconds for a 16 MB page), and the
  // editor, which makes them with recording off, takes nothing from it: the layer has its
  // text already.
  const int notices = GetModEventMask();
  const bool locked = GetReadOnly();
  SetModEventMask(0);
  SetReadOnly(false);
  change();
  SetReadOnly(locked);
  SetModEventMask(notices);
}

void ScriptEditor::SetBytes(const std::string& bytes) {
  // A line typed into the script ends as its other lines do.
  const std::string end = LineEndOf(bytes);
  SetEOLMode(end == "\r\n" ? wxSTC_EOL_CRLF : wxSTC_EOL_LF);
  Writing([&] {
    ClearAll();
    if (!bytes.empty()) AddTextRaw(bytes.data(), int(bytes.size()));
  });
  wxStyledTextCtrl::GotoPos(0);
}

void ScriptEditor::InsertBytes(int position, const std::string& bytes) {
  // Through the target, which takes a length: the bytes may hold anything.
  const int at = std::clamp(position, 0, GetLength());
  SetTargetStart(at);
  SetTargetEnd(at);
  Writing([&] { ReplaceTargetRaw(bytes.data(), int(bytes.size())); });
}

void ScriptEditor::DeleteBytes(int position, int length) {
  const int from = std::clamp(position, 0, GetLength());
  const int to = std::clamp(position + std::max(length, 0), from, GetLength());
  if (to > from) Writing([&] { DeleteRange(from, to - from); });
}

void ScriptEditor::ReplaceInsertion(const std::string& bytes) {
  // The raw message, which takes a length: the bytes may hold anything.
  constexpr int kChangeInsertion = 2672;
  SendMsg(kChangeInsertion, bytes.size(), reinterpret_cast<wxIntPtr>(bytes.c_str()));
}

bool ScriptEditor::ProcessEvent(wxEvent& event) {
  // The page's own notifications come from inside a command, not as one.
  if (dynamic_cast<wxStyledTextEvent*>(&event)) return wxStyledTextCtrl::ProcessEvent(event);
  ++mEventDepth;
  const bool handled = wxStyledTextCtrl::ProcessEvent(event);
  // A frame being torn down still sends its children focus events, after its editor is gone.
  const wxWindow* frame = wxGetTopLevelParent(this);
  if (--mEventDepth == 0 && frame && !frame->IsBeingDeleted() && gMainFrame && gMainFrame->GetEditor())
    EndScriptCommand(*gMainFrame->GetEditor());
  return handled;
}

void ScriptEditor::OnContextMenu(wxContextMenuEvent& event) {
  const int start = GetSelectionStart(), end = GetSelectionEnd();
  // The control's own menu is never shown; with nothing selected no menu at all.
  if (end - start <= 0) return;
  wxMenu menu;
  if (IsNumericText(GetBytes(start, end))) {
    menu.Append(kIdMenuAddSlider, _("Add range slider..."));
    menu.Append(kIdMenuAddChoice, _("Add choice control..."));
  } else {
    menu.Append(kIdMenuAddChoice, _("Add choice control..."));
    menu.Append(kIdMenuAddTexture, _("Add texture control..."));
    menu.Append(kIdMenuAddColor, _("Add color control..."));
  }
  wxPoint at = event.GetPosition();
  at = at == wxDefaultPosition ? PointFromPosition(GetCurrentPos()) : ScreenToClient(at);
  PopupMenu(&menu, at);
}

void ScriptEditor::Forward(int frameCommand, wxCommandEvent& event) {
  if (gMainFrame) {
    wxCommandEvent command(wxEVT_MENU, frameCommand);
    command.SetEventObject(this);
    gMainFrame->GetEventHandler()->ProcessEvent(command);
  }
  event.Skip();
}

void ScriptEditor::OnAddSlider(wxCommandEvent& event) { Forward(kIdFrameAddSlider, event); }
void ScriptEditor::OnAddTextureControl(wxCommandEvent& event) { Forward(kIdFrameAddTexture, event); }
void ScriptEditor::OnAddChoiceControl(wxCommandEvent& event) { Forward(kIdFrameAddChoice, event); }
void ScriptEditor::OnAddColorControl(wxCommandEvent& event) { Forward(kIdFrameAddColor, event); }

void TScriptEditorPage::SetText(const std::string& text) { mEditor->SetBytes(text); }

std::string TScriptEditorPage::GetRange(int position, int length) const {
  const int size = mEditor->GetLength();
  const int from = std::clamp(position, 0, size);
  return mEditor->GetBytes(from, from + std::clamp(length, 0, size - from));
}

void TScriptEditorPage::DeleteRange(int position, int length) { mEditor->DeleteBytes(position, length); }

void TScriptEditorPage::GotoPos(int position) {
  mEditor->wxStyledTextCtrl::GotoPos(std::clamp(position, 0, mEditor->GetLength()));
}
