#pragma once

#include "platform/cancel_signal.h"

#include <asio/awaitable.hpp>

#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <optional>
#include <stop_token>

namespace kestrel_bay::ytdlp {

class ActiveDownload;

// What stops one run: its cancel signal in the slot, or the stop that quitting fires.
class RunStop {
 public:
  // Completes once either has fired. A cancel signal pushed out of the slot never fires, so the
  // run is then left to quitting.
  asio::awaitable<void> requested();

 private:
  friend class ActiveDownload;
  RunStop(platform::signal::CancelReceiver cancel, platform::signal::CancelReceiver stop)
      : cancel_(std::move(cancel)), stop_(std::move(stop)) {}

  platform::signal::CancelReceiver cancel_;
  platform::signal::CancelReceiver stop_;
};

// A run's place among the running downloads, from its store to its end: quitting waits until it
// is given up.
class RunListing {
 public:
  RunListing(RunListing&& other) noexcept;
  RunListing& operator=(RunListing&&) = delete;
  ~RunListing();

 private:
  friend class ActiveDownload;
  // The run's stop, until quitting fires it.
  using Entry = std::list<std::optional<platform::signal::CancelSender>>::iterator;
  RunListing(ActiveDownload& owner, Entry entry) : owner_(&owner), entry_(entry) {}

  ActiveDownload* owner_;
  Entry entry_;
};

struct StartedRun {
  RunListing listing;
  RunStop stop;
};

// The managed cancellation state and the one owner of the running downloads, through which the
// page's cancel and quitting both stop them. Its slot holds the cancel signal of the latest
// download behind a lock held only for a store or a take; every run is also listed with a stop of
// its own. Either way a stopped run ends its race as cancelled: its tool's process group is
// killed and its temporary folder removed.
class ActiveDownload {
 public:
  // Puts a new download's signal in the slot. One already there is dropped unfired: its
  // download can no longer be cancelled.
  void store(platform::signal::CancelSender sender);

  // The store of a starting run: its new cancel signal goes into the slot and the run is listed.
  // None once quitting has begun: the run must then start nothing.
  std::optional<StartedRun> start_run();

  // Quitting: stops every listed run, the latest and any that a later one put out of the cancel's
  // reach, refuses runs that start from now on, and waits until each listed run has ended, at
  // most `bound`. True when none is left.
  bool stop_all(std::chrono::milliseconds bound);

  // Requested once quitting has begun, for a run's work past its race: a save that would
  // outlast the wait stops and takes back what it wrote, instead of being cut off by the exit.
  std::stop_token quitting() const { return quit_.get_token(); }

  // The page that started the listed runs has gone (its window shows a new document): stops each of
  // them as quitting does, without waiting for their ends and without refusing runs that start
  // from now on.
  void stop_listed();

 private:
  friend void cancel_download(ActiveDownload& active);
  friend class RunListing;

  void stop_listed_locked();

  std::mutex mutex_;
  std::optional<platform::signal::CancelSender> slot_;
  std::list<std::optional<platform::signal::CancelSender>> runs_;
  std::stop_source quit_;
  std::condition_variable run_ended_;
};

// Takes the slot's signal, leaving it empty, and fires it. A signal whose download is past
// its race, or an empty slot, changes nothing. The command answers null.
void cancel_download(ActiveDownload& active);

}  // namespace kestrel_bay::ytdlp
