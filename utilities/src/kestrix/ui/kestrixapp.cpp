// The editor's entry: the engine's platform data first (a second editor process ends
// inside that call), then the toolkit, which builds the one main frame.
#include <dlfcn.h>
#include <wx/app.h>
#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/stdpaths.h>

#include <cstdlib>
#include <string>

#include "framebox.h"
#include "kestrixframe.h"
#include "mgcanvas.h"
#include "pagecleaner.h"
#include "toolkitassert.h"
#include "win/shell/platformdata.h"

class KestrixApp : public wxApp {
 public:
  bool OnInit() override;
  int OnExit() override { return wxApp::OnExit(); }
};

wxIMPLEMENT_APP_NO_MAIN(KestrixApp);

namespace {
TKestrixFrame* gAppFrame = nullptr;

// The editor draws nothing through OpenGL, yet opening the display probes it and loads the
// GL drivers, a good part of the start-up. The toolkit reads this variable once, as it
// starts; it is taken away again then, so that the programs the editor starts do not get it.
constexpr const char kToolkitGl[] = "GDK_GL";
bool gToolkitGlSetHere = false;

// Left to itself, the toolkit creates an unshown top-level window 2 x 1 pixels large, to
// learn the window manager's frame before it shows it; the first layout then runs at that
// size, and every bar and pane, given less than its minimum, is complained about. A window
// made native beforehand starts at the size its content needs. The toolkit is loaded
// with the editor already; it is looked up rather than linked, as its headers are not part
// of the build.
void RealizeAtItsSize(wxWindow* frame) {
  using TRealize = void (*)(void*);
  if (auto realize = reinterpret_cast<TRealize>(dlsym(RTLD_DEFAULT, "gtk_widget_realize"))) realize(frame->GetHandle());
}
}  // namespace

bool KestrixApp::OnInit() {
  if (gToolkitGlSetHere) unsetenv(kToolkitGl);
  // The configuration lives in the XDG config folder ($XDG_CONFIG_HOME/kestrix.conf).
  wxStandardPaths::Get().SetFileLayout(wxStandardPaths::FileLayout_XDG);
  SetAppName("kestrix");
  const wxString folder = wxStandardPaths::Get().GetUserConfigDir();
  wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
  wxConfigBase::Set(new wxFileConfig("kestrix", wxEmptyString, folder + "/kestrix.conf", wxEmptyString,
                                     wxCONFIG_USE_LOCAL_FILE));
  wxImage::AddHandler(new wxXPMHandler);
  wxImage::AddHandler(new wxPNGHandler);
  wxImage::AddHandler(new wxJPEGHandler);
  wxImage::AddHandler(new wxGIFHandler);
  gAppFrame = new TKestrixFrame(nullptr, 10000, _("Kestrix"), wxDefaultPosition, wxSize(kFrameWidth, kFrameHeight), wxDEFAULT_FRAME_STYLE);
  // Where the window goes back to when it leaves the maximised state.
  gAppFrame->CentreOnScreen();
  RealizeAtItsSize(gAppFrame);
  gAppFrame->Show(true);
  gAppFrame->Maximize(true);
  return true;
}

int main(int argc, char** argv) {
  std::string commandLine;
  for (int i = 1; i < argc; ++i) commandLine += std::string(i > 1 ? " " : "") + argv[i];
  gPlatformData = CreatePlatformData(nullptr, nullptr, commandLine.c_str(), 1, false);
  // This is the one editor now: what an earlier one left as it ended goes, beside the window.
  RemoveLeftPageFolders();
  if (!std::getenv(kToolkitGl)) gToolkitGlSetHere = setenv(kToolkitGl, "disable", 1) == 0;
  wxSetAssertHandler(WriteToolkitAssert);
  return wxEntry(argc, argv);
}
