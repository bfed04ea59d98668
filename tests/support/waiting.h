#pragma once

#include <chrono>
#include <thread>

namespace kb_test {

// Polls until the condition holds; false once the timeout has passed without it.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds timeout, std::chrono::milliseconds poll) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(poll);
  }
  return true;
}

}  // namespace kb_test
