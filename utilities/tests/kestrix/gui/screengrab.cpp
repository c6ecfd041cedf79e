#include "screengrab.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <poll.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

// One colour channel of a pixel, scaled to 0..255.
unsigned Channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  const int shift = __builtin_ctzl(mask);
  return unsigned(((pixel & mask) >> shift) * 255 / (mask >> shift));
}

}  // namespace

// One read of the root window: the pixels the screen shows. (xwd composes the windows of
// other visuals one by one when the screen holds any, a tooltip say, and draws some black.)
bool GrabScreen(int* width, int* height, std::vector<uint32_t>* pixels) {
  Display* display = nullptr;
  for (int attempt = 0; attempt < 4 && !display; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(200 * attempt));
    display = XOpenDisplay(nullptr);
  }
  if (!display) return false;
  const Window root = DefaultRootWindow(display);
  XWindowAttributes attributes{};
  XImage* image = XGetWindowAttributes(display, root, &attributes)
                      ? XGetImage(display, root, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                                  AllPlanes, ZPixmap)
                      : nullptr;
  if (image) {
    *width = image->width, *height = image->height;
    pixels->assign(size_t(image->width) * image->height, 0);
    for (int y = 0; y < image->height; ++y)
      for (int x = 0; x < image->width; ++x) {
        const unsigned long pixel = XGetPixel(image, x, y);
        (*pixels)[size_t(y) * image->width + x] = Channel(pixel, image->red_mask) << 16 |
                                                  Channel(pixel, image->green_mask) << 8 |
                                                  Channel(pixel, image->blue_mask);
      }
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return image != nullptr;
}

namespace {

struct TCloseDisplay {
  void operator()(Display* display) const { XCloseDisplay(display); }
};

// The test's own connection, for the requests that need no reply from a window; one a
// thread, as Xlib's calls on one connection are not safe from two.
Display* OwnDisplay() {
  static thread_local const std::unique_ptr<Display, TCloseDisplay> display(XOpenDisplay(nullptr));
  return display.get();
}

}  // namespace

bool MarkWindow(unsigned long window, const char* name) {
  Display* const display = OwnDisplay();
  if (!display) return false;
  static long mark = 0;
  ++mark;
  XChangeProperty(display, Window(window), XInternAtom(display, name, False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&mark), 1);
  XSync(display, False);
  return true;
}

int HeldButtons() {
  Display* const display = OwnDisplay();
  if (!display) return -1;
  Window root = 0, child = 0;
  int rootX = 0, rootY = 0, x = 0, y = 0;
  unsigned mask = 0;
  XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &x, &y, &mask);
  return int((mask & (Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask)) >> 8);
}

namespace {

// Counts the display's errors while it lives (a window gone before a request reached it),
// where Xlib's own handler would end the process.
class TErrorTrap {
 public:
  explicit TErrorTrap(Display* display) : mDisplay(display) {
    XSync(mDisplay, False);
    sErrors = 0;
    mOld = XSetErrorHandler([](Display*, XErrorEvent*) { return ++sErrors, 0; });
  }
  ~TErrorTrap() { XSetErrorHandler(mOld); }
  TErrorTrap(const TErrorTrap&) = delete;
  TErrorTrap& operator=(const TErrorTrap&) = delete;
  // Whether a request made so far failed.
  bool Failed() {
    XSync(mDisplay, False);
    return sErrors > 0;
  }

 private:
  static inline int sErrors = 0;
  Display* mDisplay;
  int (*mOld)(Display*, XErrorEvent*);
};

}  // namespace

bool PingWindow(unsigned long window, std::chrono::milliseconds limit) {
  // A connection of its own: it hears the root window's events, where the answer goes.
  Display* const display = XOpenDisplay(nullptr);
  if (!display) return false;
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  // The ping's time stamp comes back in the answer: this ping's own number.
  static long pings = 0;
  const long stamp = 0x40000000L + ++pings;
  const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = Window(window);
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = long(ping);
  event.xclient.data.l[1] = stamp;
  event.xclient.data.l[2] = long(window);
  bool sent = false;
  {
    TErrorTrap trap(display);
    XSendEvent(display, Window(window), False, NoEventMask, &event);
    sent = !trap.Failed();
  }
  bool answered = false;
  const auto until = std::chrono::steady_clock::now() + limit;
  while (sent && !answered) {
    while (!answered && XPending(display) > 0) {
      XNextEvent(display, &event);
      answered = event.type == ClientMessage && event.xclient.window == root && Atom(event.xclient.data.l[0]) == ping &&
                 event.xclient.data.l[1] == stamp;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (answered || left.count() <= 0) break;
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    if (poll(&connection, 1, int(left.count())) < 0) break;
  }
  XCloseDisplay(display);
  return answered;
}

bool FakeDoubleClick() {
  Display* const display = OwnDisplay();
  if (!display) return false;
  for (int click = 0; click < 2; ++click) {
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
  }
  XSync(display, False);
  return true;
}
