// The SDL window backend: SDL windows for the process's top-level windows, SDL events
// posted as window messages, frames drawn through a streaming texture.
#include "platform/win32/sdl/sdlwindows.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/sdl/sdlkeys.h"
#include "platform/win32/sdl/sdlwindows_test_config.h"
#include "platform/win32/utf16.h"
#include "platform/win32/winbackend.h"
#include "platform/win32/winpost.h"
#include "platform/win32/winuser.h"

namespace {

// One shown window.
struct TSdlView {
  // These are raw pointers that copying the struct does not duplicate. The entry in mViews owns
  // them, and Close releases them.
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;  // null: drawn through the window surface
  SDL_Texture* texture = nullptr;
  int textureW = 0, textureH = 0;
  int width = 0, height = 0;  // the client size the SDL window has
  // The state last applied to SDL. Sync compares it with the window table and calls SDL only for
  // differences.
  bool shown = false, iconic = false, fullScreen = false;
  std::string title;
  // Rows are packed without gaps, so the row pitch of a staged frame is stagedW.
  std::vector<uint32_t> staged;  // a frame presented from another thread
  int stagedW = 0, stagedH = 0;
  bool frameWaiting = false;
  bool drawn = false;
};

// What the window table says a window should look like on screen.
struct TWanted {
  bool exists = false, shown = false, iconic = false, fullScreen = false;
  RECT client{};  // screen coordinates
  std::string title;
};

// Reads everything afresh from the window table and calls no SDL function, so Present can use it
// from any thread. A handle that is not a window keeps the defaults, with exists false.
TWanted WantedOf(HWND hwnd) {
  TWanted w;
  if (!IsWindow(hwnd)) return w;
  const DWORD style = DWORD(GetWindowLongA(hwnd, GWL_STYLE));
  const DWORD exStyle = DWORD(GetWindowLongA(hwnd, GWL_EXSTYLE));
  // Only windows with a procedure of ours: foreign windows belong to their toolkit.
  w.exists = !(style & WS_CHILD) && GetWindowLongPtrA(hwnd, GWLP_WNDPROC) != 0;
  w.shown = IsWindowVisible(hwnd) != FALSE;
  w.iconic = IsIconic(hwnd) != FALSE;
  // WS_CAPTION consists of two bits, so it is compared as a whole: a topmost popup with only a
  // border still counts as full screen.
  w.fullScreen = (style & WS_POPUP) && (style & WS_CAPTION) != WS_CAPTION && (exStyle & WS_EX_TOPMOST);
  RECT c{};
  GetClientRect(hwnd, &c);
  POINT o{0, 0};
  ClientToScreen(hwnd, &o);
  // GetClientRect gives a size starting at 0,0, so the converted origin is added: origin 100,50
  // and size 640 by 480 give 100,50,740,530.
  w.client = RECT{o.x, o.y, o.x + c.right, o.y + c.bottom};
  char title[512];
  GetWindowTextA(hwnd, title, sizeof title);
  w.title = title;
  return w;
}

class TQoSdlBackend : public TQoWin32Backend {
 public:
  // The calling thread becomes the SDL thread. Pump does its work only there, so the same thread
  // must keep pumping.
  bool Start() {
    // Otherwise SDL would catch SIGINT and SIGTERM and turn them into quit events.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    // Must be set before the loop below, or Changed would queue the windows instead of creating
    // them.
    mThread = std::this_thread::get_id();
    SDL_StartTextInput();
    // Windows made before the backend was chosen.
    for (HWND h = GetTopWindow(nullptr); h; h = GetWindow(h, GW_HWNDNEXT)) Changed(h);
    return true;
  }

  void Stop() {
    std::lock_guard<std::mutex> lock(mMutex);
    // The windows go while the video subsystem is still running.
    for (auto& [hwnd, view] : mViews) Close(view);
    mViews.clear();
    mPending.clear();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  void Created(HWND hwnd) override { Changed(hwnd); }
  void Destroyed(HWND hwnd) override { Changed(hwnd); }

  // Serves creation, change and destruction alike, because Sync compares the whole state and needs
  // no reason for the call. Other threads only note the handle; as the set holds it once, several
  // changes lead to one sync.
  void Changed(HWND hwnd) override {
    std::lock_guard<std::mutex> lock(mMutex);
    if (OnSdlThread())
      Sync(hwnd);
    else
      mPending.insert(hwnd);
  }

  void Pump() override {
    if (!OnSdlThread()) return;
    {
      std::lock_guard<std::mutex> lock(mMutex);
      // Syncing comes before drawing, so a waiting frame meets a window of the current size, and
      // the frame of a destroyed window goes with its view.
      for (HWND h : std::set<HWND>(mPending)) Sync(h);
      mPending.clear();
      for (auto& [hwnd, view] : mViews)
        if (view.frameWaiting) {
          Draw(view, view.staged.data(), view.stagedW, view.stagedW, view.stagedH);
          view.frameWaiting = false;
        }
    }
    // The lock must be free by now: translating an event calls WindowOfId, which takes the same
    // non-recursive mutex.
    SDL_Event e;
    while (SDL_PollEvent(&e)) Translate(e);
  }

  void CursorMoved(int x, int y) override {
    if (!OnSdlThread()) return;
    std::lock_guard<std::mutex> lock(mMutex);
    for (auto& [hwnd, view] : mViews) {
      const TWanted w = WantedOf(hwnd);
      // Right and bottom are exclusive. The warp wants window coordinates, so x 130 over a client
      // area starting at 100 becomes 30.
      if (view.shown && x >= w.client.left && x < w.client.right && y >= w.client.top && y < w.client.bottom) {
        SDL_WarpMouseInWindow(view.window, x - w.client.left, y - w.client.top);
        return;
      }
    }
  }

  void ClipboardSet(const std::string& text) override {
    if (OnSdlThread()) SDL_SetClipboardText(text.c_str());
  }

  bool ClipboardGet(std::string* text) override {
    if (!OnSdlThread() || !SDL_HasClipboardText()) return false;
    char* got = SDL_GetClipboardText();
    if (!got) return false;
    *text = got;
    // SDL allocated this text, so it goes back through SDL_free once copied.
    SDL_free(got);
    return true;
  }

  bool PresentsFrames() const override { return true; }

  // Takes a frame of the whole screen, with pitch counted in pixels, and gives each visible window
  // the part it covers. On the SDL thread that part is drawn at once; on another it is copied and
  // left for the next Pump.
  void Present(const uint32_t* pixels, int pitch, int width, int height) override {
    std::lock_guard<std::mutex> lock(mMutex);
    const bool here = OnSdlThread();
    for (auto& [hwnd, view] : mViews) {
      if (!view.shown || view.iconic) continue;
      // Example: on a 640-pixel-wide screen, a client area from -20 to 300 is cut to 0 to 300, so
      // cw is 300.
      const TWanted w = WantedOf(hwnd);
      // The window's client area on the screen, cut to the screen.
      const int left = std::clamp<int>(w.client.left, 0, width), top = std::clamp<int>(w.client.top, 0, height);
      const int right = std::clamp<int>(w.client.right, 0, width), bottom = std::clamp<int>(w.client.bottom, 0, height);
      // A window entirely off the screen ends up with an empty range.
      if (right <= left || bottom <= top) continue;
      // With top 50, left 100 and pitch 640, the first pixel is number 32100.
      const uint32_t* origin = pixels + size_t(top) * size_t(pitch) + size_t(left);
      const int cw = right - left, ch = bottom - top;
      if (here) {
        Draw(view, origin, pitch, cw, ch);
        continue;
      }
      // The caller's pixels may change after the return, hence the copy. A newer frame overwrites
      // one still waiting, so only the latest is drawn.
      view.staged.resize(size_t(cw) * size_t(ch));
      for (int y = 0; y < ch; ++y)
        std::memcpy(&view.staged[size_t(y) * size_t(cw)], origin + size_t(y) * size_t(pitch), size_t(cw) * 4);
      view.stagedW = cw;
      view.stagedH = ch;
      view.frameWaiting = true;
    }
  }

  // --- tests ---
  SDL_Window* WindowOf(HWND hwnd) {
    std::lock_guard<std::mutex> lock(mMutex);
    auto it = mViews.find(hwnd);
    return it == mViews.end() ? nullptr : it->second.window;
  }

  bool ReadPixels(HWND hwnd, std::vector<uint32_t>* pixels, int* width, int* height) {
    std::lock_guard<std::mutex> lock(mMutex);
    auto it = mViews.find(hwnd);
    // Nothing can be read before the first successful draw, nor from another thread.
    if (it == mViews.end() || !it->second.drawn || !OnSdlThread()) return false;
    TSdlView& v = it->second;
    // With a renderer, the size is that of the last frame drawn; without one, it is that of the
    // window whose surface is read.
    int w = v.textureW, h = v.textureH;
    if (!v.renderer) SDL_GetWindowSize(v.window, &w, &h);
    pixels->assign(size_t(w) * size_t(h), 0);
    *width = w;
    *height = h;
    if (v.renderer) return SDL_RenderReadPixels(v.renderer, nullptr, SDL_PIXELFORMAT_RGB888, pixels->data(), w * 4) == 0;
    SDL_Surface* surface = SDL_GetWindowSurface(v.window);
    if (!surface) return false;
    return SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels, surface->pitch,
                             SDL_PIXELFORMAT_RGB888, pixels->data(), w * 4) == 0;
  }

  int FramesDrawn() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mFramesDrawn;
  }

 private:
  bool OnSdlThread() const { return std::this_thread::get_id() == mThread; }

  // Clearing the pointer and sizes makes the next Draw create a new texture.
  static void DropTexture(TSdlView& v) {
    if (v.texture) SDL_DestroyTexture(v.texture);
    v.texture = nullptr;
    v.textureW = v.textureH = 0;
  }

  // The order matters: destroying a renderer also frees its textures, so the texture has to go
  // first, and the window last. The reset makes a second Close harmless.
  static void Close(TSdlView& v) {
    DropTexture(v);
    if (v.renderer) SDL_DestroyRenderer(v.renderer);
    if (v.window) SDL_DestroyWindow(v.window);
    v = TSdlView();
  }

  // Makes the SDL window match the window table. SDL thread, mMutex held.
  void Sync(HWND hwnd) {
    const TWanted w = WantedOf(hwnd);
    auto it = mViews.find(hwnd);
    // Also true for child windows and for windows without a procedure, which never get an SDL
    // window.
    if (!w.exists) {
      if (it != mViews.end()) {
        Close(it->second);
        mViews.erase(it);
      }
      return;
    }
    // An empty client area still gives a window of 1 by 1.
    const int width = std::max<int>(1, w.client.right - w.client.left);
    const int height = std::max<int>(1, w.client.bottom - w.client.top);
    if (it == mViews.end()) {
      if (!w.shown) return;  // made when first shown
      TSdlView v;
      // Created hidden with the default state, so the comparisons below apply full screen,
      // visibility and minimizing to new and old windows alike.
      v.window = SDL_CreateWindow(w.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                  SDL_WINDOW_HIDDEN);
      if (!v.window) return;
      v.renderer = SDL_CreateRenderer(v.window, -1, 0);
      // Falls back to software rendering. If that fails too, the view is kept, and Draw uses the
      // window surface.
      if (!v.renderer) v.renderer = SDL_CreateRenderer(v.window, -1, SDL_RENDERER_SOFTWARE);
      v.width = width;
      v.height = height;
      v.title = w.title;
      it = mViews.emplace(hwnd, v).first;
    }
    TSdlView& v = it->second;
    if (w.title != v.title) {
      SDL_SetWindowTitle(v.window, w.title.c_str());
      v.title = w.title;
    }
    if (w.fullScreen != v.fullScreen) {
      SDL_SetWindowFullscreen(v.window, w.fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
      v.fullScreen = w.fullScreen;
    }
    // The size is left alone while minimized and caught up by the first sync after the restore.
    if (!w.iconic && (width != v.width || height != v.height)) {
      SDL_SetWindowSize(v.window, width, height);
      v.width = width;
      v.height = height;
    }
    // SDL then scales drawing to the actual window size and reports mouse positions in client
    // coordinates, even when a full-screen window is larger.
    if (v.renderer) SDL_RenderSetLogicalSize(v.renderer, v.width, v.height);
    if (w.shown != v.shown) {
      if (w.shown)
        SDL_ShowWindow(v.window);
      else
        SDL_HideWindow(v.window);
      v.shown = w.shown;
    }
    if (w.iconic != v.iconic) {
      if (w.iconic)
        SDL_MinimizeWindow(v.window);
      else
        SDL_RestoreWindow(v.window);
      v.iconic = w.iconic;
    }
    if (GetForegroundWindow() == hwnd && v.shown && !v.iconic) SDL_RaiseWindow(v.window);
  }

  // Draws one frame of the client area (rows `pitch` pixels apart). SDL thread, mMutex held.
  void Draw(TSdlView& v, const uint32_t* pixels, int pitch, int width, int height) {
    if (v.renderer) {
      // The texture is reused from frame to frame until the frame size changes.
      if (!v.texture || v.textureW != width || v.textureH != height) {
        DropTexture(v);
        v.texture = SDL_CreateTexture(v.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
        if (!v.texture) return;
        v.textureW = width;
        v.textureH = height;
      }
      // SDL counts the pitch in bytes, and each pixel has four.
      SDL_UpdateTexture(v.texture, nullptr, pixels, pitch * 4);
      SDL_RenderCopy(v.renderer, v.texture, nullptr, nullptr);
      SDL_RenderPresent(v.renderer);
    } else {
      SDL_Surface* target = SDL_GetWindowSurface(v.window);
      // Wraps the caller's pixels without copying. The cast is acceptable because the blit only
      // reads them, and freeing the surface leaves them alone.
      SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels), width, height, 32,
                                                              pitch * 4, SDL_PIXELFORMAT_RGB888);
      if (!target || !frame) {
        if (frame) SDL_FreeSurface(frame);
        return;
      }
      SDL_BlitSurface(frame, nullptr, target, nullptr);
      SDL_FreeSurface(frame);
      SDL_UpdateWindowSurface(v.window);
    }
    // The failure paths above return earlier, so only frames that were handed to SDL are counted.
    v.drawn = true;
    ++mFramesDrawn;
  }

  // Takes mMutex itself, so the caller must not hold it. An unknown id gives a null SDL window,
  // which matches no view because views are stored only with a window.
  HWND WindowOfId(Uint32 id) {
    std::lock_guard<std::mutex> lock(mMutex);
    SDL_Window* window = SDL_GetWindowFromID(id);
    for (auto& [hwnd, view] : mViews)
      if (view.window == window) return hwnd;
    return nullptr;
  }

  static TQoMouseButtonKind ButtonOf(Uint8 button) {
    switch (button) {
      case SDL_BUTTON_RIGHT: return TQoMouseButtonKind::kRight;
      case SDL_BUTTON_MIDDLE: return TQoMouseButtonKind::kMiddle;
      case SDL_BUTTON_X1: return TQoMouseButtonKind::kX1;
      case SDL_BUTTON_X2: return TQoMouseButtonKind::kX2;
      // Buttons SDL numbers beyond the known ones count as left too.
      default: return TQoMouseButtonKind::kLeft;
    }
  }

  // One SDL event as the messages the system would post.
  void Translate(const SDL_Event& e) {
    switch (e.type) {
      case SDL_MOUSEMOTION:
        if (HWND h = WindowOfId(e.motion.windowID)) QoPostMouseMove(h, e.motion.x, e.motion.y);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (HWND h = WindowOfId(e.button.windowID))
          QoPostMouseButton(h, ButtonOf(e.button.button), e.type == SDL_MOUSEBUTTONDOWN, e.button.x, e.button.y);
        break;
      case SDL_MOUSEWHEEL:
        if (HWND h = WindowOfId(e.wheel.windowID)) {
          // A flipped wheel reports the opposite sign, which is undone here.
          const int turns = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
          int x = 0, y = 0;
          SDL_GetMouseState(&x, &y);
          // Purely horizontal scrolling has no vertical turns and posts nothing. With the usual
          // WHEEL_DELTA of 120, two notches up give 240.
          if (turns) QoPostWheel(h, turns * WHEEL_DELTA, x, y);
        }
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        if (HWND h = WindowOfId(e.key.windowID)) {
          // Uses the key's position, not its symbol, so the keyboard layout does not affect the
          // code.
          const TQoSdlKey key = QoSdlKeyOf(e.key.keysym.scancode);
          // Typed text comes as SDL_TEXTINPUT; the key gives only control characters.
          if (key.virtualKey) QoPostKey(h, key.virtualKey, e.type == SDL_KEYDOWN, key.extended, false);
        }
        break;
      case SDL_TEXTINPUT:
        // Text is posted unit by unit, so a character outside the basic plane arrives as two
        // messages.
        if (HWND h = WindowOfId(e.text.windowID))
          for (char16_t unit : QoUtf8ToUtf16(e.text.text)) QoPostCharUnit(h, unit);
        break;
      case SDL_WINDOWEVENT:
        TranslateWindowEvent(e.window);
        break;
      default: break;
    }
  }

  void TranslateWindowEvent(const SDL_WindowEvent& e) {
    HWND h = WindowOfId(e.windowID);
    // Events can still be queued for a window whose view is already closed.
    if (!h) return;
    switch (e.event) {
      // Only marks the client area for repainting, without erasing; the pixels come with a later
      // frame.
      case SDL_WINDOWEVENT_EXPOSED: InvalidateRect(h, nullptr, FALSE); break;
      case SDL_WINDOWEVENT_FOCUS_GAINED: QoPostForeground(h); break;
      case SDL_WINDOWEVENT_FOCUS_LOST: QoPostForeground(nullptr); break;
      // Nothing is closed here. The SDL window stays until the window table drops the window and
      // Sync notices.
      case SDL_WINDOWEVENT_CLOSE: QoPostSystemCommand(h, SC_CLOSE); break;
      case SDL_WINDOWEVENT_MINIMIZED: QoPostSystemCommand(h, SC_MINIMIZE); break;
      case SDL_WINDOWEVENT_RESTORED: QoPostSystemCommand(h, SC_RESTORE); break;
      case SDL_WINDOWEVENT_LEAVE: QoPostMouseLeave(h); break;
      default: break;
    }
  }

  // Written once in Start and then read without the lock.
  std::thread::id mThread;
  // Guards the views, the pending set and the frame counter.
  std::mutex mMutex;
  std::map<HWND, TSdlView> mViews;
  std::set<HWND> mPending;  // changed on another thread, synced at the next pump
  int mFramesDrawn = 0;
};

TQoSdlBackend* gSdl = nullptr;

}  // namespace

bool QoWindowBackendUseSdl() {
  if (gSdl) {
    QoSetWin32Backend(gSdl);  // a test reset may have put the headless one back
    return true;
  }
  // gSdl is set only after a successful start, so a failure leaves the current backend in place
  // and a later call can try again.
  auto* backend = new TQoSdlBackend;
  if (!backend->Start()) {
    delete backend;
    return false;
  }
  gSdl = backend;
  QoSetWin32Backend(gSdl);
  return true;
}

void QoWindowBackendUseHeadless() {
  if (!gSdl) return;
  // Detached first, so that window changes no longer reach a backend that is being torn down.
  QoSetWin32Backend(nullptr);
  gSdl->Stop();
  delete gSdl;
  gSdl = nullptr;
}

SDL_Window* QoSdlWindowOf(HWND window) { return gSdl ? gSdl->WindowOf(window) : nullptr; }

bool QoSdlReadPixels(HWND window, std::vector<uint32_t>* pixels, int* width, int* height) {
  // Refuses null outputs here, because the method writes through them unchecked.
  return gSdl && pixels && width && height && gSdl->ReadPixels(window, pixels, width, height);
}

int QoSdlFramesDrawn() { return gSdl ? gSdl->FramesDrawn() : 0; }
