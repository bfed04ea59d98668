#include "fake_tool.h"

#include "ytdlp/tool_command.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace kb_test {

namespace fs = std::filesystem;

namespace {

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

std::string make_folder(const std::string& base, const std::string& prefix) {
  std::string pattern = base + "/" + prefix + "XXXXXX";
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder under " + base);
  return pattern;
}

// The stat line's fields after the command name, which may itself hold spaces and parentheses.
std::vector<std::string> stat_fields(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return {};
  std::istringstream rest(line.substr(line.rfind(')') + 2));
  std::vector<std::string> fields;
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields;
}

}  // namespace

FakeTool::FakeTool() : scenario_dir_(make_folder("/tmp", "kb-scenarios-")), state_dir_(make_folder("/tmp", "kb-state-")) {
  const std::string tool = kestrel_bay::ytdlp::tools_dir() + "/yt-dlp";
  write_file(tool, dispatcher);
  fs::permissions(tool, fs::perms(0755));
  ::setenv("KB_SCENARIOS", scenario_dir_.c_str(), 1);
  ::setenv("KB_STATE", state_dir_.c_str(), 1);
}

FakeTool::~FakeTool() {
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

ScratchFolder::ScratchFolder(const std::string& base) : path_(make_folder(base, "kb-test-")) {}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

TmpdirOverride::TmpdirOverride(const std::string& value) {
  if (const char* old = std::getenv("TMPDIR")) old_ = old;
  ::setenv("TMPDIR", value.c_str(), 1);
}

TmpdirOverride::~TmpdirOverride() {
  if (old_) ::setenv("TMPDIR", old_->c_str(), 1);
  else ::unsetenv("TMPDIR");
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

bool wait_for_file(const std::string& path, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!fs::exists(path)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool is_alive(pid_t pid) {
  const auto fields = stat_fields(pid);
  return !fields.empty() && fields[0] != "Z" && fields[0] != "X";
}

std::vector<pid_t> live_group_members(pid_t group) {
  std::vector<pid_t> members;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(name);
    const auto fields = stat_fields(pid);
    // fields: state, ppid, pgrp, ...
    if (fields.size() > 2 && fields[2] == std::to_string(group) && fields[0] != "Z" && fields[0] != "X")
      members.push_back(pid);
  }
  return members;
}

std::vector<std::string> folder_entries(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kb_test
