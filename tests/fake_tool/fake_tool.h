#pragma once

#include "ytdlp/progress_sink.h"

#include <chrono>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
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

// A new folder under base, removed with its contents when the handle goes.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& base = "/tmp");
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Sets TMPDIR for the handle's life.
class TmpdirOverride {
 public:
  explicit TmpdirOverride(const std::string& value);
  ~TmpdirOverride();

 private:
  std::optional<std::string> old_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

// Waits, polling, until the file exists; false after the timeout.
bool wait_for_file(const std::string& path, std::chrono::milliseconds timeout = std::chrono::seconds(20));

// The processes of a group that have not died: zombies count as dead.
std::vector<pid_t> live_group_members(pid_t group);
bool is_alive(pid_t pid);

// The entries of a folder, by name.
std::vector<std::string> folder_entries(const std::string& path);

}  // namespace kb_test
