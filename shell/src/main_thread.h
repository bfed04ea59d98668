#pragma once
// Work handed to the main thread from any thread. Implemented by the window-system backend.

#include <functional>

namespace shell::detail {

// Queues `task` to run on the main thread's loop, after everything queued before it (also when
// called on the main thread itself).
void post_to_main(std::move_only_function<void()> task);

}  // namespace shell::detail
