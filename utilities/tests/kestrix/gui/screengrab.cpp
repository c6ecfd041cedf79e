#include "screengrab.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <chrono>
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

// The test's own connection, for the requests that need no reply from a window.
Display* OwnDisplay() {
  static Display* const display = XOpenDisplay(nullptr);
  return display;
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
