// Whole-process time of `probe` on a ~1 MB answer printed by a fake yt-dlp that only cats it,
// against the fake alone and against the floor, a minimal C program that runs the same fake and
// reads its whole output into memory, interleaved in one run so that machine noise hits all
// alike. The difference to the fake is what the probe adds: its own process start, the runtime,
// the pipes, reading, lists, labels and JSON out. More figures split it: `probe` with a refused
// link (its process start alone, no child) against /bin/true, and, in this process, reading,
// lists and JSON out. Page faults are counted for the probe and the floor, their tools included.
//
// usage: probe_process_bench [runs] [probe executable]
// (another build's probe, to compare two builds on the same machine at the same time)

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "answer_fixture.h"
#include "ytdlp/answer_reader.h"
#include "ytdlp/messages.h"
#include "ytdlp/offered_choices.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

void write_file(const fs::path& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }

// The minor and major page faults of the last program run, with those of the children it reaped.
long last_page_faults = 0;

// Runs the program to its end with its output thrown away; the wall time in milliseconds.
double run_ms(const std::vector<std::string>& argv, int expected_status = 0) {
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0)
    throw std::runtime_error("cannot start " + argv[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const auto end = Clock::now();
  last_page_faults = usage.ru_minflt + usage.ru_majflt;
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != expected_status) throw std::runtime_error(argv[0] + " failed");
  return std::chrono::duration<double, std::milli>(end - start).count();
}

// The engine's work on the bytes, without processes: read, lists and labels, JSON out.
double engine_ms(const std::string& answer) {
  using namespace kestrel_bay::ytdlp;
  const auto start = Clock::now();
  auto info = read_info(answer);
  if (!info) throw std::runtime_error(info.error());
  auto video = video_info_from(std::move(*info));
  if (!video) throw std::runtime_error(video.error());
  const std::string text = write_video_info(*video);
  const auto end = Clock::now();
  if (text.empty()) throw std::logic_error("no text");
  return std::chrono::duration<double, std::milli>(end - start).count();
}

double median(std::vector<double> values) {
  std::ranges::sort(values);
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 200;
  const int warm_up = 10;
  const fs::path probe_executable = argc > 2 ? argv[2] : KB_PROBE_EXECUTABLE;

  // probe looks for yt-dlp beside its own executable, so both go into one folder.
  std::string pattern = (fs::temp_directory_path() / "kb-probe-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a folder");
  const fs::path folder = pattern;
  fs::copy_file(probe_executable, folder / "probe");
  const std::string answer = kestrel_bay::bench::answer_fixture();
  write_file(folder / "answer.json", answer);
  write_file(folder / "yt-dlp", "#!/bin/sh\nexec cat '" + (folder / "answer.json").string() + "'\n");
  fs::permissions(folder / "yt-dlp", fs::perms::owner_all);

  const std::string link = "https://www.youtube.com/watch?v=k3StR3lBaY0";
  const std::vector<std::string> probe = {(folder / "probe").string(), link};
  const std::vector<std::string> fake = {(folder / "yt-dlp").string(), "--dump-single-json", link};
  const std::vector<std::string> refused = {(folder / "probe").string(), "https://example.com/"};
  const std::vector<std::string> bare = {"/bin/true"};
  std::vector<std::string> floor_reader = {KB_MINIMAL_READER};
  floor_reader.insert(floor_reader.end(), fake.begin(), fake.end());

  std::vector<double> probe_ms, fake_ms, refused_ms, bare_ms, in_process_ms, added_ms, start_added_ms;
  std::vector<double> floor_ms, above_floor_ms, probe_faults, floor_faults;
  for (int i = 0; i < warm_up + runs; ++i) {
    const double p = run_ms(probe);
    const long pf = last_page_faults;
    const double m = run_ms(floor_reader);
    const long mf = last_page_faults;
    const double f = run_ms(fake);
    const double r = run_ms(refused, 1);
    const double b = run_ms(bare);
    const double e = engine_ms(answer);
    if (i < warm_up) continue;
    probe_ms.push_back(p);
    floor_ms.push_back(m);
    above_floor_ms.push_back(p - m);
    probe_faults.push_back(static_cast<double>(pf));
    floor_faults.push_back(static_cast<double>(mf));
    fake_ms.push_back(f);
    refused_ms.push_back(r);
    bare_ms.push_back(b);
    in_process_ms.push_back(e);
    added_ms.push_back(p - f);
    start_added_ms.push_back(r - b);
  }
  fs::remove_all(folder);

  auto report = [](const char* what, const std::vector<double>& ms) {
    std::printf("%-44s median %8.3f ms   min %8.3f ms\n", what, median(ms), *std::ranges::min_element(ms));
  };
  std::printf("answer: %zu bytes, %d runs each, interleaved\n", answer.size(), runs);
  report("probe <link>, whole process", probe_ms);
  report("fake yt-dlp alone", fake_ms);
  report("probe minus fake, paired", added_ms);
  report("floor: minimal C reader of the fake", floor_ms);
  report("probe minus floor, paired", above_floor_ms);
  report("probe <refused link>: its start, no child", refused_ms);
  report("/bin/true", bare_ms);
  report("refused link minus /bin/true, paired", start_added_ms);
  report("in process: read, lists, labels, JSON out", in_process_ms);
  std::printf("%-44s median %8.0f\n", "page faults, probe with its tool", median(probe_faults));
  std::printf("%-44s median %8.0f\n", "page faults, floor with its tool", median(floor_faults));
  return 0;
}
