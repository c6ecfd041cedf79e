// The layout every small editor dialog shares: one centred column, rows of a label and
// its field, a right-aligned OK/Cancel row; created so that command events stay inside
// the dialog, fitted to its layout (which is also its smallest size) and centred.
#pragma once

#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

// The style every caller passes: resizable, with caption, system menu and close box.
constexpr long kDialogStyle = wxCAPTION | wxRESIZE_BORDER | wxSYSTEM_MENU | wxCLOSE_BOX | wxTAB_TRAVERSAL;

// The toolkit dialog with the window name "dialog", command events kept inside.
bool CreateDialogWindow(wxDialog* dialog, wxWindow* parent, wxWindowID id, const wxString& caption,
                        const wxPoint& pos, const wxSize& size, long style);
// Fits the dialog to its sizer (its smallest size too), wide enough for its title and
// with every control's text whole (FitControlsToText), and centres it on its parent's
// window (KeepPlacedWhenShown keeps it so).
void FinishDialogLayout(wxDialog* dialog);
// Centres the window on the top-level window its parent belongs to (a panel's dialog on
// the main window, not on the panel); on the screen when it has no parent.
void CentreOnParentWindow(wxTopLevelWindow* window);
// Moves the window to a place it was given (a stored one), its title bar kept on the
// screen of its parent window.
void KeepOnScreen(wxTopLevelWindow* window, const wxPoint& at);
// A window created before the toolkit learnt the window manager's frame (the first one
// shown after the main window opened maximised) has that frame taken from its client area
// once shown, and may land in the screen's corner: it is grown back to what its layout
// needs and centred again as soon as the frame is known.
void KeepPlacedWhenShown(wxTopLevelWindow* window);
// Widens and heightens a control whose set size is smaller than its text needs: a width
// chosen for one font cuts the text in another.
void FitToText(wxWindow* control);
// FitToText for each button, label and check box below `parent`.
void FitControlsToText(wxWindow* parent);
// Makes the window at least as wide as its title needs in a window manager's title bar.
void FitWidthToTitle(wxTopLevelWindow* window);
// Makes a text field wide enough to show `widest` whole (never narrower than it is).
void FitFieldToText(wxTextCtrl* field, const wxString& widest);
// Makes a list box tall enough to show `rows` rows without scrolling.
void ShowListRows(wxListBox* list, int rows);
// Keeps a list box as tall as its rows, `most` of them at most, whatever rows come: none
// is cut or scrolled out of sight while they fit. Sized as ShowListRows guesses until the
// toolkit has laid the rows out on the screen, then as it did; its parent is laid out again.
void ShowEveryListRow(wxListBox* list, int most);

// The column all rows go into (the dialog's sizer holds it with a 5-pixel border).
wxBoxSizer* AddDialogColumn(wxDialog* dialog);
// A horizontal row with a 5-pixel border; centred rows are centred in the column.
wxBoxSizer* AddRow(wxBoxSizer* column, bool centred = false);
wxStaticText* AddLabel(wxWindow* parent, wxSizer* row, const wxString& text, wxWindowID id = wxID_STATIC);
wxTextCtrl* AddField(wxWindow* parent, wxSizer* row, wxWindowID id, int width, int height = -1, long style = 0);
void AddStaticLine(wxWindow* parent, wxBoxSizer* column, int proportion = 0);
// "&OK" and "&Cancel", right-aligned.
void AddButtonRow(wxWindow* parent, wxBoxSizer* column);
