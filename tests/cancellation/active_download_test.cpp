#include "ytdlp/cancellation.h"

#include "platform/async_runtime.h"

#include <gtest/gtest.h>

namespace {

using kestrel_bay::ytdlp::ActiveDownload;
using kestrel_bay::ytdlp::cancel_download;
using platform::process::block_on;
using platform::signal::CancelOutcome;
using platform::signal::make_cancel_signal;

TEST(ActiveDownload, ACancelWithNothingStoredChangesNothing) {
  ActiveDownload active;
  cancel_download(active);
  cancel_download(active);
  auto [sender, receiver] = make_cancel_signal();
  active.store(std::move(sender));
  cancel_download(active);
  EXPECT_EQ(block_on(receiver.wait()), CancelOutcome::fired);
}

TEST(ActiveDownload, ACancelTakesTheSignalSoASecondFindsTheSlotEmpty) {
  ActiveDownload active;
  auto [sender, receiver] = make_cancel_signal();
  active.store(std::move(sender));
  cancel_download(active);
  cancel_download(active);
  EXPECT_EQ(block_on(receiver.wait()), CancelOutcome::fired);
}

TEST(ActiveDownload, StoringANewSignalDropsTheEarlierOne) {
  ActiveDownload active;
  auto [first, first_receiver] = make_cancel_signal();
  auto [second, second_receiver] = make_cancel_signal();
  active.store(std::move(first));
  active.store(std::move(second));
  EXPECT_EQ(block_on(first_receiver.wait()), CancelOutcome::dropped);
  cancel_download(active);
  EXPECT_EQ(block_on(second_receiver.wait()), CancelOutcome::fired);
}

}  // namespace
