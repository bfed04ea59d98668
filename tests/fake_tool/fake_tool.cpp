/*
 * Installs a shell dispatcher as yt-dlp in the tools folder and makes per-instance folders for
 * scenarios and state, named to scripts through KB_SCENARIOS and KB_STATE. RecordingSink keeps
 * each message sent, under a mutex, for tests to read back.
 */
#include "fake_tool.h"

#include "ytdlp/tool_command.h"

#include <cstdlib>
#include <filesystem>

namespace kb_test {

namespace fs = std::filesystem;

namespace {

// Takes the values that follow --format and --paths, then runs the scenario named by the format
// with every argument unchanged.
constexpr const char* dispatcher = R"(#!/bin/sh
# Stands in for yt-dlp: runs the scenario named by the --format argument.
format=
previous=
for argument in "$@"; do
  case "$previous" in
    --format) format=$argument ;;
    --paths) KB_WORK_DIR=$argument ;;
  esac
  previous=$argument
done
export KB_WORK_DIR
exec /bin/sh "$KB_SCENARIOS/$format" "$@"
)";

}  // namespace

FakeTool::FakeTool()
    : scenario_dir_(make_folder("/tmp", "kb-scenarios-")), state_dir_(make_folder("/tmp", "kb-state-")) {
  write_executable(kestrel_bay::ytdlp::tools_dir() + "/yt-dlp", dispatcher);
  ::setenv("KB_SCENARIOS", scenario_dir_.c_str(), 1);
  ::setenv("KB_STATE", state_dir_.c_str(), 1);
}

FakeTool::~FakeTool() {
  // Errors are ignored, so a half-removed folder never makes the destructor throw.
  std::error_code ignored;
  fs::remove_all(scenario_dir_, ignored);
  fs::remove_all(state_dir_, ignored);
}

void FakeTool::scenario(const std::string& name, const std::string& script) const {
  write_file(scenario_dir_ + "/" + name, script);
}

std::expected<void, std::string> RecordingSink::send(std::string json) {
  std::lock_guard lock(mutex_);
  messages_.push_back(std::move(json));
  return {};
}

std::vector<std::string> RecordingSink::messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

}  // namespace kb_test
