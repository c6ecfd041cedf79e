// When the editor's next tick may start. A tick's steps and the frame drawn after them
// may each take longer than the tick period; a repeating timer would then always be due
// and the toolkit, which paints only when nothing more urgent waits, would never repaint
// the window. So one tick runs at a time: after it the canvas paints and the toolkit has
// its idle turn (keys, clicks, the panes' paints) before the next tick is set up, one
// period after the last one began when ticks are quick, at once when they are slow.
#pragma once

#include <chrono>

class TTickPacer {
 public:
  using TSteadyClock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kPeriod{16};
  // How long a tick waits for a paint that does not come (a hidden canvas) before the
  // loop goes on without it.
  static constexpr std::chrono::milliseconds kPaintWait{250};

  void TickBegins(TSteadyClock::time_point now) { mTickBegan = now, mState = kTicking; }
  // paintComes: the canvas was asked to repaint and is on screen to do so.
  void TickEnds(bool paintComes) { mState = paintComes ? kAwaitingPaint : kAwaitingIdle; }
  // True when the paint was the one the loop waited for: a tick set up to go on without
  // it is to be set up again (NextTickDelay).
  bool Painted();
  // At the toolkit's idle turn, with no tick set up: how long until the next tick (a
  // tick waiting for its paint gets kPaintWait); false while a tick runs or one is set
  // up already.
  bool NextTickDelay(TSteadyClock::time_point now, std::chrono::milliseconds* delay);

 private:
  enum TState { kAwaitingIdle, kTicking, kAwaitingPaint, kPaintWaitSetUp, kSetUp };
  TState mState = kAwaitingIdle;
  TSteadyClock::time_point mTickBegan{};
};
