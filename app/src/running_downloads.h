#pragma once
// The download tasks that are still running. When the application quits they are stopped, and
// start-up waits a while for them to let go of their tools and temporary folders.

#include "platform/async_runtime.h"

#include <chrono>
#include <memory>

namespace kestrel_bay {

// A shared handle: copies track the same tasks.
class RunningDownloads {
 public:
  RunningDownloads();

  // Spawns `task` detached on the runtime (created on first use), tracked until it ends.
  void spawn(platform::process::CommandTask task) const;
  // Cancels every task still running, each on its own executor.
  void cancel_all() const;
  // True when no task is left, at the latest after `bound`.
  bool wait_until_none(std::chrono::milliseconds bound) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace kestrel_bay
