#pragma once

#include "support/files.h"
#include "support/processes.h"
#include "ytdlp/progress_sink.h"

#include <expected>
#include <mutex>
#include <string>
#include <vector>

namespace kb_test {

// A fake "yt-dlp" beside the running executable, where the engine looks for its tools. It runs
// the scenario script named by the value of its "--format" argument, with the arguments it got
// and with KB_WORK_DIR set to the value of "--paths".
class FakeTool {
 public:
  FakeTool();
  ~FakeTool();
  FakeTool(const FakeTool&) = delete;
  FakeTool& operator=(const FakeTool&) = delete;

  // Writes a scenario (a /bin/sh script body).
  void scenario(const std::string& name, const std::string& script) const;

  // A folder the scenarios find as $KB_STATE, for the files through which they report.
  const std::string& state_dir() const { return state_dir_; }

 private:
  std::string scenario_dir_;
  std::string state_dir_;
};

// Progress messages as they were sent.
class RecordingSink : public kestrel_bay::ytdlp::ProgressSink {
 public:
  std::expected<void, std::string> send(std::string json) override;
  std::vector<std::string> messages() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> messages_;
};

// A sink whose page is gone: every send fails.
class BrokenSink : public kestrel_bay::ytdlp::ProgressSink {
 public:
  std::expected<void, std::string> send(std::string) override { return std::unexpected("the page is gone"); }
};

}  // namespace kb_test
