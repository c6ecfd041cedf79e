// Shared tools of the editor's tests under a virtual display: start the editor as a
// user does, wait for it, drive it with xdotool and read the screen back.
#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kestrix_gui {

namespace fs = std::filesystem;

// A shell command of X clients, run to its end.
struct TClientRun {
  int status = -1;
  std::string out, err;
};
// Runs a shell command of X clients (xdotool, xprop, xwininfo). A display can refuse
// a connection now and then (one that resets when its last client leaves refuses those
// that come during the reset): a command whose stderr says so is run again, a few times,
// and its own words are printed when the display never took it. Nothing else is retried.
TClientRun RunXClients(const std::string& command);
// The stdout of RunXClients; its stderr is dropped.
std::string Shell(const std::string& command);
// Whether a program's words say that the display refused its connection.
bool SaysDisplayRefused(const std::string& words);
std::string ReadFile(const fs::path& path);
// Writes the text as the file's whole content.
void Spill(const fs::path& path, const std::string& text);

// A screenshot of the whole virtual screen (0x00RRGGBB pixels).
struct TShot {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// The game screen's background: red 0, green 0.5, blue 0.5.
bool IsGameBackground(uint32_t c);

// Takes a screenshot, kept in `file` (a plain PPM picture); an empty shot when the
// display could not be read.
TShot TakeShot(const fs::path& file);
// Saves the part of the screen that is not the bare black root window: the editor.
bool SavePng(const TShot& shot, const fs::path& file);

// Where a held picture (utilities/pictures/<name in lower case>.png) appears on the
// screen, in the top `rows` rows: the top-left corners of every place whose opaque pixels
// all match, left to right.
std::vector<std::pair<int, int>> FindToolPlaces(const TShot& shot, const char* name, int rows);

// The preview's origin marker: a white triangle, apex up, 20 pixels wide at its base,
// with a black "R" on it. Its origin, or (-1, -1) when the box holds none.
std::pair<int, int> FindOriginMarker(const TShot& shot, int left, int top, int right, int bottom);
// The centre of the selected system's magenta cross (20 pixels wide and high); (-1, -1)
// when the box holds no such cross.
std::pair<int, int> FindSelectedCross(const TShot& shot, int left, int top, int right, int bottom);

// A window's place on the screen with the window manager's frame around it: its client
// area as the X server places it, grown by the frame's extents.
struct TGeometry {
  int x = 0, y = 0, width = 0, height = 0;
};
TGeometry OuterGeometryOf(const std::string& window);
// The window's client area alone.
TGeometry ClientGeometryOf(const std::string& window);
// The pixels of the box that differ between two screenshots (none when their sizes differ).
long ChangedPixels(const TShot& before, const TShot& after, const TGeometry& box);

// The toolkit's complaints in a program's stderr: criticals and warnings of the toolkit
// and its object system (a window laid out before it exists, a scroll bar given less room
// than it needs).
std::vector<std::string> ToolkitComplaints(const std::string& err);
// Only the criticals: a toolkit's assertion that failed. When xdotool typed into a file
// chooser's name field, the two criticals of the toolkit's race with those keys (its
// completion popup and model used after the chooser dropped them) are not counted.
std::vector<std::string> ToolkitCriticals(const std::string& err, bool typedIntoFileChooser);

// A new folder of the current test's own (kept after the test: its screenshots and the
// editor's output are looked at), with a configuration ("config/kestrix.conf")
// that names the asset folder of an empty game inside it.
fs::path PrepareTestFolder();

// One xdotool command (its arguments), run to its end: the display has handled its input
// then, and a click has reached its window (no window manager holds it any longer).
void Xdotool(const std::string& args);
// A double-click of the left button where the pointer is, given to the display in one
// write (FakeDoubleClick): its clicks are stamped a moment apart however loaded the machine
// is. Like a click through Xdotool, it has reached its window when this returns.
void DoubleClick();
// How many times, after a click, the harness looked and found the display still holding a
// button (a window manager holding the click) and went on waiting: a test of the harness
// knows by it that the harness has come to that wait.
int HeldClickLooks();
// Moves the pointer to a point of the screen, waits until it is there, then gives `then`
// to the same xdotool command (e.g. "click 1"). xdotool's own wait (--sync) is for a
// move: with the pointer on the point already it sits out its whole limit, 17 s a click.
void MovePointer(int x, int y, const std::string& then = "");
// The visible window titled exactly `title` (a pattern), or "" when there is none.
std::string FindWindow(const std::string& title = "Kestrix");
// The window is mapped and shown.
bool IsViewable(const std::string& window);
// The process has ended (it is left for WaitExit to collect).
bool HasEnded(pid_t pid);
// Where a running process stands, for a report of one that did not end: each thread's
// name, state and the kernel call it waits in, and its stacks when gdb is installed.
std::string WhereItStands(pid_t pid);
// Polls `done` until it holds; false when it did not within `limit`.
bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds limit);
// Presses the keys in the window until `taken` holds (the next window, the process's end,
// a changed picture): a key that reaches a window before it takes keys is lost on a
// loaded machine, so keys that brought nothing within `wait` are pressed again, up to
// `presses` times; false when none was taken.
bool PressUntil(const std::string& window, const std::string& keys, const std::function<bool()>& taken,
                std::chrono::seconds wait = std::chrono::seconds(10), int presses = 3);
// Presses the keys (alt+f: the File menu) in the window and waits until a menu of the
// editor's is shown (it has taken the keyboard then), so that the keys that follow go to
// it; the menu's window, "" when none came.
std::string OpenMenu(const std::string& window, const std::string& keys);
// With a menu of the editor open on an item that has a submenu, enters that submenu on
// its first row; the submenu's window, "" when none came.
std::string EnterSubmenu();
// With a menu of the editor open, presses the key (Down, Right, ...) until the shown
// menus change (the highlight moved, another menu opened): a key that reached the window
// before the menu took the keyboard is pressed again. False when none was taken.
bool MoveInMenu(const std::string& key);
// Return on the highlighted item, pressed again until the menus close.
bool ActivateMenuItem();
// Opens a menu with `open` (OpenMenu), moves to an item key by key (MoveInMenu) and
// chooses it; false when a step was not taken.
bool ChooseMenuItem(const std::string& window, const std::string& open, const std::vector<std::string>& moves);

// openbox on the display while this lives, ended by its id.
class TOpenbox {
 public:
  TOpenbox() = default;
  ~TOpenbox();
  TOpenbox(const TOpenbox&) = delete;
  TOpenbox& operator=(const TOpenbox&) = delete;
  // Starts it (ending one this started before) with `rules` added to its per-window
  // section (<applications>), its files in `dir`, and waits until it has finished
  // starting: a window mapped from then on is managed. One the display refuses is
  // started again; a failure says what it printed.
  ::testing::AssertionResult Start(const fs::path& dir, const std::string& rules = {});
  void Stop();
  pid_t Pid() const { return mPid; }

 private:
  pid_t mPid = 0;
};

// Each test gets its own output folder and configuration folder, and every editor it
// starts is killed at the end if it is still running.
class EditorProcessTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the editor with `args` in `folder` (empty: this process's working folder); its
  // stdout and stderr go to <name>.out and <name>.err.
  pid_t Start(const std::string& name, const std::vector<std::string>& args = {}, const fs::path& folder = {});
  // Editors started from now on run as an ordinary user (uid and gid 65534) when this
  // process is root, who writes any file whatever its mode. That user gets the test's
  // folder (owner of everything in it at each start), a home, a lock folder and its own
  // copy of the display's authority file.
  void RunAsOrdinaryUser();
  // The exit code, or -1 when the process did not end in time (or died of a signal).
  int WaitExit(pid_t pid, std::chrono::seconds limit);
  std::string WaitForWindow(const std::string& title = "Kestrix", std::chrono::seconds limit = std::chrono::seconds(30));
  // Waits until the window is viewable and has drawn itself (more than a quarter of its
  // client area is not the bare black of a window not yet drawn), so that keys sent to it
  // reach it; false when it did not in time.
  bool WaitUntilDrawn(const std::string& window, std::chrono::seconds limit = std::chrono::seconds(15));
  // Takes screenshots (kept in `file`) until `done` holds for one, and returns that one;
  // after `limit` the last one taken, for the test's own check to report.
  TShot WaitForShot(const fs::path& file, const std::function<bool(const TShot&)>& done,
                    std::chrono::seconds limit = std::chrono::seconds(10));
  // Xvfb has no window manager to maximize the editor as it asks: the window is moved to
  // the corner and given the whole screen, and the panes are laid out anew.
  void Maximize(const std::string& window);
  // Starts the editor (<name>.out, <name>.err) and waits for its first window titled
  // `title`; an editor that could not open the display is started again (twice at most).
  ::testing::AssertionResult StartEditor(pid_t* pid, std::string* window, const std::string& name = "editor",
                                         const std::string& title = "Kestrix");
  // Starts the editor (<name>.out, <name>.err), waits for its window, fills the screen
  // with it and waits until the built-in effect is selected.
  ::testing::AssertionResult StartReadyEditor(pid_t* pid, std::string* window, const std::string& name = "editor");
  // Waits until the editor's output pane (mirrored on <name>.out) has shown `text` at
  // least `count` times; false when it did not in time.
  bool WaitForOutput(const std::string& name, const std::string& text, int count = 1,
                     std::chrono::seconds limit = std::chrono::seconds(20));
  // How many times the editor's standard output (<name>.out) holds `text` now.
  int CountOutput(const std::string& name, const std::string& text);
  // Types the text into the focused field of the file chooser `chooser`, `delayMs` between
  // keys. From then on the clean-exit check does not count the toolkit's race with keys
  // typed there (see ToolkitCriticals): only tests that type into a chooser skip those.
  void TypeIntoFileChooser(const std::string& chooser, const std::string& text, int delayMs);
  // The open command with the path typed into the file selector.
  void OpenEffect(const std::string& window, const fs::path& path);
  // Waits for the file chooser titled `title` and saves under `fileName` in the folder it
  // shows; false when no chooser came or it did not close.
  bool SaveInChooser(const std::string& title, const std::string& fileName);
  // New System: the wizard run to its end for the index-th template with the effect's
  // name, and the effect saved as `fileName` in the folder the chooser opens in
  // ("OpenPath"); a texture of the same name there is kept. With addToCurrent its
  // systems are appended to the open layers.
  void RunNewEffectWizard(const std::string& window, int templateIndex, const std::string& name,
                          const std::string& fileName, bool addToCurrent = false);
  // Waits until the editor's window takes keys again, with no dialog up and the commands
  // before run to their end (its File menu opens), and closes the menu again; false when
  // it did not. What a command was to show by then is shown.
  bool WaitUntilIdle(const std::string& window);
  // Presses the keys in the window (a wizard) and waits until a good part of it is drawn
  // anew: its next page; false when that did not come in time.
  bool PressForNextPage(const std::string& window, const std::string& keys);
  // Closes the editor with its Exit accelerator and checks it ended with code 0 and
  // without a sanitizer report or a toolkit critical on <name>.err. `unsavedLayers` questions about modified
  // layers are expected on the way and answered with No.
  void CloseAndExpectCleanExit(pid_t pid, const std::string& window, const std::string& name, int unsavedLayers = 0);
  // Waits for the window titled `title` (a pattern), drawn, and answers it with the key;
  // false when none came or it did not go.
  bool Answer(const std::string& title, const std::string& key);
  // Answers the question about a modified layer with the key given ("alt+y", "alt+n",
  // "Escape"); false when no question came.
  bool AnswerSaveQuestion(const std::string& key);
  // True while the process has not ended.
  bool IsRunning(pid_t pid);
  // The titles of every visible window (an assertion's report is one of them).
  std::vector<std::string> VisibleWindowTitles();
  // Runs a window manager on this display until the test ends: behaviour that needs one
  // (the close button, focus) is then real. Start it before the editor. `rules` are its
  // per-window rules (the <applications> section of its configuration), if any.
  ::testing::AssertionResult StartWindowManager(const std::string& rules = {});

  TOpenbox mWindowManager;
  fs::path mDir;  // holds config/kestrix.conf, whose "AssetPath" is game/assets/ here
  fs::path mProgram = KESTRIX_EXE;  // the editor's executable that Start runs
  std::vector<pid_t> mPids;
  bool mAsUser = false;
  bool mTypedIntoFileChooser = false;
};

}  // namespace kestrix_gui
