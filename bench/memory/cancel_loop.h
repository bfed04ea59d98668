#pragma once
// One program in its real window on a private desktop, with a fake yt-dlp whose downloads report
// some progress and then wait until they are killed; a user clicking its page's download button
// and then its cancel button, through the X server, over and over.
//
// The page's inspector is attached only to show the video and find the two buttons; the clicks and
// the waits for their effects go without it, through the fake tool's records.

#include "virtual_desktop.h"
#include "x_display.h"

#include <sys/types.h>

#include <optional>
#include <string>

namespace memory_bench {

struct Point {
  int x = 0;
  int y = 0;
};

class CancelLoop {
 public:
  // Installs `executable` with the fake tool on a new desktop, starts it, shows a video and runs
  // one download and its cancel, which leave the page showing the cancel's status.
  explicit CancelLoop(const std::string& executable);

  // Clicks download, waits until the tool has reported its progress, clicks cancel and waits until
  // the tool and its temporary folder are gone.
  void cycle();

  // The program's resident memory (VmRSS) now, in KiB.
  long resident_kib() const;

  // The clicks that had no effect in time and were made again.
  int repeated_clicks() const { return repeated_clicks_; }

 private:
  struct Started {
    pid_t tool;
    std::string work;  // the download's temporary folder
  };
  void show_video_and_find_buttons();
  // What the page shows and the program wrote, for a failure's report.
  std::string page_state() const;
  Started click_download();
  void click_cancel(const Started& download);
  // The downloads the tool has started so far, the latest last.
  int downloads_started() const;
  Started latest_download() const;

  e2e::VirtualDesktop desktop_;
  std::string installed_;
  int inspector_port_ = e2e::free_loopback_port();
  e2e::Subprocess program_;
  pid_t pid_ = 0;
  std::optional<e2e::XDisplay> display_;
  Point download_button_, cancel_button_;
  int repeated_clicks_ = 0;
};

}  // namespace memory_bench
