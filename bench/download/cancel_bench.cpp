// Cancel latency: from cancel_download to the tool's whole process group gone and the answer
// null. Reliability: randomly timed cancels, after which no process of any tool and no
// temporary folder may be left.

#include "ytdlp/cancellation.h"
#include "ytdlp/download.h"

#include "fake_tool.h"
#include "platform/async_runtime.h"

#include <asio/co_spawn.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <future>
#include <random>
#include <sstream>
#include <thread>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using kestrel_bay::ytdlp::ActiveDownload;
using kestrel_bay::ytdlp::DownloadResult;
using namespace std::chrono_literals;

constexpr const char* link = "https://www.youtube.com/watch?v=abc123";

// The grandchild's argument marks it as this benchmark's, to find survivors among all processes.
constexpr const char* grandchild_seconds = "987654";

// Reports itself and a grandchild under the name of its temporary folder, then downloads for
// a while. The "endless" one never finishes; "brief" finishes after 20 ms unless cancelled.
constexpr const char* tool_start = R"sh(
sleep 987654 &
report="$KB_STATE/$(basename "$KB_WORK_DIR")"
printf '%s %s' $$ $! > "$report.tmp" && mv "$report.tmp" "$report"
echo 'DL f 1 100'
)sh";
constexpr const char* endless_end = "wait\n";
constexpr const char* brief_end = R"(sleep 0.02
kill $!
printf 'media' > "$KB_WORK_DIR/clip.mp4"
echo "FILE $KB_WORK_DIR/clip.mp4"
)";

std::future<DownloadResult> start(const std::string& format, const std::string& output_dir,
                                  kestrel_bay::ytdlp::ProgressSink& sink, ActiveDownload& active) {
  auto done = std::make_shared<std::promise<DownloadResult>>();
  auto result = done->get_future();
  asio::co_spawn(platform::async::AsyncRuntime::instance().new_strand(),
                 kestrel_bay::ytdlp::run_download(link, format, std::nullopt, output_dir, sink, active),
                 [done](std::exception_ptr error, DownloadResult answer) {
                   if (error) done->set_exception(error);
                   else done->set_value(std::move(answer));
                 });
  return result;
}

std::vector<pid_t> reported_pids(const std::string& state_dir) {
  std::vector<pid_t> pids;
  for (const auto& name : kb_test::folder_entries(state_dir)) {
    std::istringstream in(kb_test::read_file(state_dir + "/" + name));
    for (pid_t pid; in >> pid;) pids.push_back(pid);
  }
  return pids;
}

void clear(const std::string& folder) {
  for (const auto& name : kb_test::folder_entries(folder)) std::filesystem::remove_all(folder + "/" + name);
}

// Live processes of this benchmark's tools, whether or not they came as far as reporting: the
// tools (their arguments name their folders in the temporary directory) and their grandchildren.
std::size_t surviving_processes(const std::string& temp_dir) {
  std::size_t survivors = 0;
  for (const pid_t pid : kb_test::process_ids()) {
    std::string command_line = kb_test::read_file("/proc/" + std::to_string(pid) + "/cmdline");
    std::replace(command_line.begin(), command_line.end(), '\0', ' ');
    const bool ours = command_line.find(temp_dir + "/.tmp") != std::string::npos ||
                      command_line == std::string("sleep ") + grandchild_seconds + " ";
    if (ours && kb_test::is_alive(pid)) ++survivors;
  }
  return survivors;
}

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Gives the median time from the start of a download to its tool's report.
double measure_latency(const kb_test::FakeTool& tool, const std::string& output_dir, int rounds) {
  kb_test::RecordingSink sink;
  ActiveDownload active;
  std::vector<double> latencies;
  std::vector<double> answers;
  std::vector<double> start_ups;
  for (int round = 0; round < rounds; ++round) {
    clear(tool.state_dir());
    const auto started_at = Clock::now();
    auto result = start("endless", output_dir, sink, active);
    while (kb_test::folder_entries(tool.state_dir()).size() != 1) std::this_thread::sleep_for(100us);
    while (reported_pids(tool.state_dir()).size() != 2) std::this_thread::sleep_for(100us);
    const auto pids = reported_pids(tool.state_dir());
    start_ups.push_back(milliseconds(Clock::now() - started_at));

    // Once the tool waits, nothing new joins its group: each member's exit is seen through a pidfd.
    std::vector<pollfd> exits;
    for (const pid_t pid : kb_test::live_group_members(pids.front()))
      exits.push_back({static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)), POLLIN, 0});

    const auto cancelled_at = Clock::now();
    kestrel_bay::ytdlp::cancel_download(active);
    const auto answer = result.get();
    answers.push_back(milliseconds(Clock::now() - cancelled_at));
    for (auto& exit : exits) {
      while (exit.fd >= 0 && ::poll(&exit, 1, -1) != 1) {
      }
    }
    latencies.push_back(milliseconds(Clock::now() - cancelled_at));
    for (const auto& exit : exits) {
      if (exit.fd >= 0) ::close(exit.fd);
    }

    if (!answer || *answer) std::fprintf(stderr, "round %d: the download was not cancelled\n", round);
  }
  std::sort(latencies.begin(), latencies.end());
  const auto at = [&](double share) { return latencies[static_cast<std::size_t>(share * (latencies.size() - 1))]; };
  std::printf("cancel latency over %d cancels: median %.2f ms, p90 %.2f ms, max %.2f ms (target: median < 20 ms)\n",
              rounds, at(0.5), at(0.9), latencies.back());
  std::printf("  of which the answer alone: median %.2f ms\n", median(answers));
  return median(start_ups);
}

// The cancels fall anywhere from before the signal's store to after the tool's end.
void random_cancels(const kb_test::FakeTool& tool, const std::string& temp_dir, const std::string& output_dir,
                    int rounds, double start_up_ms) {
  kb_test::RecordingSink sink;
  ActiveDownload active;
  std::mt19937 random(std::random_device{}());
  const int max_delay_ms = static_cast<int>(1.5 * (start_up_ms + 20));
  std::uniform_int_distribution<int> delay_us(0, max_delay_ms * 1000);
  clear(tool.state_dir());
  int cancelled = 0;
  int saved = 0;
  int failed = 0;
  for (int round = 0; round < rounds; ++round) {
    auto result = start("brief", output_dir, sink, active);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    kestrel_bay::ytdlp::cancel_download(active);
    const auto answer = result.get();
    if (!answer) ++failed;
    else if (*answer) ++saved;
    else ++cancelled;
  }
  // SIGKILL has been sent to every cancelled group by now; give the kernel a moment to finish them.
  std::size_t survivors = 0;
  for (const auto deadline = Clock::now() + 2s;;) {
    survivors = surviving_processes(temp_dir);
    if (survivors == 0 || Clock::now() > deadline) break;
    std::this_thread::sleep_for(10ms);
  }
  const std::size_t temp_folders = kb_test::folder_entries(temp_dir).size();
  std::printf(
      "%d randomly timed cancels (0-%d ms after the start): %d cancelled, %d saved, %d failed; "
      "%zu tools came as far as reporting; %zu processes surviving, %zu temporary folders left\n",
      rounds, max_delay_ms, cancelled, saved, failed, kb_test::folder_entries(tool.state_dir()).size(), survivors,
      temp_folders);
}

}  // namespace

int main() {
  kb_test::FakeTool tool;
  tool.scenario("endless", std::string(tool_start) + endless_end);
  tool.scenario("brief", std::string(tool_start) + brief_end);
  kb_test::ScratchFolder temp;
  kb_test::TmpdirOverride tmpdir(temp.path());
  kb_test::ScratchFolder output;

  const double start_up_ms = measure_latency(tool, output.path(), 200);
  std::printf("median time from the start of a download to its tool running: %.2f ms\n", start_up_ms);
  random_cancels(tool, temp.path(), output.path(), 500, start_up_ms);
}
