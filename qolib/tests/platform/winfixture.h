// A window class whose procedure records every message it gets (then passes it to the
// default procedure), for the window stand-in's tests.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/win32/timeapi_test_config.h"
#include "platform/win32/winuser.h"
#include "platform/win32/winuser_test_config.h"

struct TRecorded {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

class TWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QoWinUserReset();
    QoTimeReset();
    sRecorded.clear();
    sCloseDestroys = true;
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &Record;
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.lpszClassName = "QoTestWindow";
    ASSERT_NE(RegisterClassExA(&wc), 0);
  }
  void TearDown() override {
    QoWinUserReset();
    QoTimeReset();
  }

  static HWND Make(DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE, HWND parent = nullptr, int w = 200, int h = 100) {
    return CreateWindowExA(0, "QoTestWindow", "test", style, 10, 20, w, h, parent, nullptr, nullptr, nullptr);
  }
  // Recorded messages of one kind (0: all), then forgets everything recorded.
  static std::vector<TRecorded> Take(UINT message = 0) {
    std::vector<TRecorded> out;
    for (const TRecorded& r : sRecorded)
      if (!message || r.message == message) out.push_back(r);
    sRecorded.clear();
    return out;
  }
  // Takes every waiting message, dispatching it; their numbers in order.
  static std::vector<UINT> Drain(HWND filter = nullptr) {
    std::vector<UINT> got;
    MSG msg;
    for (int guard = 0; guard < 1000 && PeekMessageA(&msg, filter, 0, 0, PM_REMOVE); ++guard) {
      got.push_back(msg.message);
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    return got;
  }

  static inline std::vector<TRecorded> sRecorded;
  static inline bool sCloseDestroys = true;

 private:
  static LRESULT Record(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    sRecorded.push_back({window, message, wParam, lParam});
    if (message == WM_CLOSE && !sCloseDestroys) return 0;
    return DefWindowProcA(window, message, wParam, lParam);
  }
};
