// How often the Output pane hears from one place of a script. A step that fails on every
// tick with a text that changes (a number in it) would add a report a tick for as long as
// it runs; each place ("fountain.lua:44", or every text that names none) gets a few at
// once and then one a second, counted in ticks. What it holds back is counted, and the
// newest of it is said, with that count, once the place has room again.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "core/base/qotypes.h"

class TReportPace {
 public:
  static constexpr u64 kTicksPerReport = 60;  // a second of ticks at the editor's pace
  static constexpr u64 kBurst = 5;            // reports a quiet place may say at once

  // The texts one tick has to say, in order: those to write now. Called once a tick.
  std::vector<std::string> Tick(const std::vector<std::string>& texts);

  // The script place a text names ("a.lua:2" of "a.lua:2: boom"), or "".
  static std::string PlaceOf(const std::string& text);

 private:
  struct TPlace {
    u64 due = 0;         // its reports so far, paid for one per kTicksPerReport ticks
    std::string held;    // the newest text held back
    size_t heldCount = 0;
  };
  bool HasRoom(const TPlace& place) const { return place.due <= mTick + (kBurst - 1) * kTicksPerReport; }
  std::string Say(TPlace& place, std::string text);

  std::map<std::string, TPlace> mPlaces;
  u64 mTick = 0;
};
