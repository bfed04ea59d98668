#pragma once

#include "platform/cancel_signal.h"

#include <mutex>
#include <optional>

namespace kestrel_bay::ytdlp {

// The managed cancellation state: the cancel signal of the latest download, behind a lock
// held only for a store or a take.
class ActiveDownload {
 public:
  // Puts a new download's signal in the slot. One already there is dropped unfired: its
  // download can no longer be cancelled.
  void store(platform::signal::CancelSender sender);

 private:
  friend void cancel_download(ActiveDownload& active);

  std::mutex mutex_;
  std::optional<platform::signal::CancelSender> slot_;
};

// Takes the slot's signal, leaving it empty, and fires it. A signal whose download is past
// its race, or an empty slot, changes nothing. The command answers null.
void cancel_download(ActiveDownload& active);

}  // namespace kestrel_bay::ytdlp
