// Shared helpers of the network tests.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

// Polls until the condition holds or the time is up; the condition's last answer.
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}
