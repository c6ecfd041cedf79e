#include "reportpace.h"

#include <algorithm>
#include <cctype>

std::string TReportPace::PlaceOf(const std::string& text) {
  for (size_t colon = text.find(':'); colon != std::string::npos; colon = text.find(':', colon + 1)) {
    size_t end = colon + 1;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    if (end > colon + 1 && end < text.size() && text[end] == ':') return text.substr(0, end);
  }
  return "";
}

std::string TReportPace::Say(TPlace& place, std::string text) {
  place.due = std::max(place.due, mTick) + kTicksPerReport;
  if (place.heldCount > 0) {
    // The held text said now is one of those counted.
    const size_t others = place.held == text ? place.heldCount - 1 : place.heldCount;
    if (others > 0) text += " (" + std::to_string(others) + " more from here left out)";
  }
  place.held.clear();
  place.heldCount = 0;
  return text;
}

std::vector<std::string> TReportPace::Tick(const std::vector<std::string>& texts) {
  ++mTick;
  std::vector<std::string> said;
  for (const std::string& text : texts) {
    auto [at, added] = mPlaces.try_emplace(PlaceOf(text));
    TPlace& place = at->second;
    if (added) place.due = mTick;
    if (HasRoom(place)) {
      said.push_back(Say(place, text));
    } else {
      place.held = text;
      ++place.heldCount;
    }
  }
  for (auto at = mPlaces.begin(); at != mPlaces.end();) {
    TPlace& place = at->second;
    if (place.heldCount > 0 && HasRoom(place)) said.push_back(Say(place, place.held));
    // A place with nothing held whose reports are all paid for is as good as new.
    if (place.heldCount == 0 && place.due <= mTick) at = mPlaces.erase(at);
    else ++at;
  }
  return said;
}
