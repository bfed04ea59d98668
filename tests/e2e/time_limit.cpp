/*
 * Works out how long a session start may wait. With KB_TEST_TIME_LIMIT set, it is those seconds
 * less stop_reserve and the time since the process started, never below zero; without it, it is
 * wait_without_limit.
 */
#include "time_limit.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace e2e {
namespace {

// Taken while the process starts, before any test runs.
const auto process_start = std::chrono::steady_clock::now();

std::chrono::seconds read_limit(std::string_view text) {
  unsigned seconds = 0;
  // The whole text must be digits. from_chars for an unsigned type rejects a sign or leading
  // space, stops at a unit or exponent and fails on overflow, and each of these throws below.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (text.empty() || error != std::errc() || end != text.data() + text.size())
    throw std::invalid_argument("KB_TEST_TIME_LIMIT is not a number of seconds: \"" + std::string(text) + "\"");
  return std::chrono::seconds(seconds);
}

}  // namespace

std::chrono::milliseconds start_wait(std::optional<std::string_view> limit,
                                     std::chrono::steady_clock::duration elapsed) {
  if (!limit) return wait_without_limit;
  // For example, "900" after 600 s gives 900 s less the reserve less 600 s.
  const auto left = read_limit(*limit) - stop_reserve - elapsed;
  // A limit already used up gives 0, and with that the inspector still makes one attempt to find
  // the page.
  return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(left), std::chrono::milliseconds(0));
}

std::chrono::steady_clock::duration process_time() { return std::chrono::steady_clock::now() - process_start; }

std::chrono::milliseconds start_wait() {
  const char* limit = std::getenv("KB_TEST_TIME_LIMIT");
  return start_wait(limit ? std::optional<std::string_view>(limit) : std::nullopt, process_time());
}

}  // namespace e2e
