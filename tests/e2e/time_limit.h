#pragma once
// How long a window test waits for its program (or its desktop) to come up: as long as the test's
// own time limit allows. CTest ends the whole test process at that limit; kb_test hands it over in
// KB_TEST_TIME_LIMIT (seconds) from the place where it sets it, so a start on a machine loaded far
// beyond its processors is not cut short by a wait of its own, and a start that never comes still
// fails under the test's name with what the program wrote.

#include <chrono>
#include <optional>
#include <string_view>

namespace e2e {

using namespace std::chrono_literals;

// Kept from the limit for reporting a failed start and stopping what it started.
inline constexpr std::chrono::milliseconds stop_reserve = 30s;
// The wait of a test run by hand, outside CTest, which sets no limit.
inline constexpr std::chrono::milliseconds wait_without_limit = 90s;

// The wait that `limit` (the variable's text, if set) leaves after `elapsed` of the process's time:
// the rest up to the limit less the reserve, nothing once that is used up. Throws
// std::invalid_argument when the limit is not a whole number of seconds.
std::chrono::milliseconds start_wait(std::optional<std::string_view> limit,
                                     std::chrono::steady_clock::duration elapsed);

// This process's time since it started.
std::chrono::steady_clock::duration process_time();

// The same for this process, with its limit from the environment and its process_time().
std::chrono::milliseconds start_wait();

}  // namespace e2e
