#include "ytdlp/cancellation.h"

namespace kestrel_bay::ytdlp {

void ActiveDownload::store(platform::signal::CancelSender sender) {
  std::lock_guard lock(mutex_);
  slot_ = std::move(sender);
}

void cancel_download(ActiveDownload& active) {
  std::lock_guard lock(active.mutex_);
  auto taken = std::exchange(active.slot_, std::nullopt);
  if (taken) std::move(*taken).fire();
}

}  // namespace kestrel_bay::ytdlp
