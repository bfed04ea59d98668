// The download's arguments and readers against the real yt-dlp and ffmpeg from Debian, with a
// small media file served on loopback.

#include "ytdlp/download_command.h"
#include "ytdlp/download_output.h"
#include "ytdlp/save_download.h"
#include "ytdlp/tool_command.h"

#include "fake_tool.h"
#include "platform/async_runtime.h"
#include "platform/child_process.h"
#include "platform/line_reader.h"

#include <asio/experimental/awaitable_operators.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

namespace {

using kb_test::read_file;
using kb_test::RecordingSink;
using kb_test::ScratchFolder;
using platform::process::block_on;
using platform::process::ChildProcess;
using platform::process::Command;
using platform::process::ExitStatus;

// Fixed paths of the distribution packages. The test first asserts that each of them is
// executable.
constexpr const char* ytdlp = "/usr/bin/yt-dlp";
constexpr const char* ffmpeg = "/usr/bin/ffmpeg";
constexpr const char* python = "/usr/bin/python3";

// Binding port 0 lets the system pick a free port. The port is printed first and flushed, because
// the constructor reads it as the first stdout line. Request logging is silenced.
constexpr const char* server_script = R"(
import functools, http.server, sys
class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args): pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=sys.argv[1]))
print(server.server_address[1], flush=True)
server.serve_forever()
)";

ExitStatus run_to_end(const Command& command) {
  auto child = command.spawn();
  // A spawn failure throws with the program's name. The value() call throws if waiting for the
  // child fails.
  if (!child) throw std::runtime_error(command.program() + ": " + child.error());
  return block_on(child->wait()).value();
}

// A static file server on a free loopback port, stopped when the handle goes.
class MediaServer {
 public:
  explicit MediaServer(const std::string& folder)
      : child_(Command(python).arg("-c").arg(server_script).arg(folder).pipe_stdout().spawn().value()) {
    platform::process::LineReader reader(child_.take_stdout());
    // Blocks until the port line arrives. If stdout ends first, the port is empty, which the test
    // asserts against.
    port_ = block_on(reader.next_line()).value_or("");
  }
  const std::string& port() const { return port_; }

 private:
  ChildProcess child_;
  std::string port_;
};

struct ToolRun {
  // The file starts unknown and is set only when the reader sees the tool report it; end is filled
  // once both streams have closed.
  kestrel_bay::ytdlp::DownloadOutput output{std::nullopt};
  std::string errors;
  std::expected<ExitStatus, std::string> end;
};

asio::awaitable<void> read_both(ChildProcess& child, ToolRun& run, RecordingSink& sink) {
  using namespace asio::experimental::awaitable_operators;
  auto reading_output = kestrel_bay::ytdlp::read_download_output(child.take_stdout(), run.output, sink);
  auto reading_errors = kestrel_bay::ytdlp::read_download_errors(child.take_stderr(), run.errors, sink);
  // Both pipes are drained at once, so the tool cannot stall on a full stderr pipe while only
  // stdout is read. The exit status is awaited only after both streams end.
  auto reading = std::move(reading_output) && std::move(reading_errors);
  co_await std::move(reading);
  run.end = co_await child.wait();
}

TEST(DownloadContract, RealYtDlpReportsProgressAndItsFileThroughTheReaders) {
  for (const char* program : {ytdlp, ffmpeg, python}) ASSERT_EQ(::access(program, X_OK), 0) << program;
  ::setenv("no_proxy", "127.0.0.1", 1);

  ScratchFolder media;
  // Encodes a three-second clip of a synthetic test pattern and sine tone to serve as the remote
  // media.
  const auto made = run_to_end(Command(ffmpeg)
                                   .arg("-hide_banner").arg("-loglevel").arg("error")
                                   .arg("-f").arg("lavfi").arg("-i").arg("testsrc=duration=3:size=160x120:rate=15")
                                   .arg("-f").arg("lavfi").arg("-i").arg("sine=duration=3")
                                   .arg("-c:v").arg("mpeg4").arg("-c:a").arg("aac").arg("-shortest")
                                   .arg(media.path() + "/clip.mp4"));
  ASSERT_TRUE(made.success());
  MediaServer server(media.path());
  ASSERT_FALSE(server.port().empty());

  ScratchFolder work;
  ScratchFolder output_dir;
  // The shared base without "--js-runtimes" and its value (arguments 3 and 4): Debian's yt-dlp
  // predates that option and would refuse to run. The rest is the download's command as built.
  Command command(ytdlp);
  command.arg("--ignore-config").arg("--no-playlist").arg("--ffmpeg-location").arg("/usr/bin");
  for (auto& argument : kestrel_bay::ytdlp::download_arguments(
           "mp4", work.path(), "http://127.0.0.1:" + server.port() + "/clip.mp4"))
    command.arg(std::move(argument));
  command.pipe_stdout().pipe_stderr();
  auto child = command.spawn();
  ASSERT_TRUE(child) << child.error();

  RecordingSink sink;
  ToolRun run;
  block_on(read_both(*child, run, sink));
  ASSERT_TRUE(run.end);
  ASSERT_TRUE(run.end->success()) << kestrel_bay::ytdlp::stderr_error_text(run.errors);

  // The file the tool reports is its own name template filled in, inside the folder given.
  ASSERT_TRUE(run.output.file);
  EXPECT_EQ(*run.output.file, work.path() + "/clip [clip].mp4");

  const auto messages = sink.messages();
  ASSERT_FALSE(messages.empty());
  // Every sink message must be a downloading stage with a one-decimal percent, each higher than
  // the last, and the final one must be exactly 100.0.
  const std::regex downloading(R"(\{"stage":"downloading","percent":(\d+\.\d)\})");
  double last = 0;
  for (const auto& message : messages) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(message, match, downloading)) << message;
    const double percent = std::stod(match[1]);
    EXPECT_GT(percent, last) << message;
    last = percent;
  }
  EXPECT_EQ(messages.back(), R"({"stage":"downloading","percent":100.0})");

  // The saved copy keeps the reported file's name in the output folder, and its bytes must match
  // the served source.
  const auto saved = block_on(kestrel_bay::ytdlp::save_download(*run.output.file, output_dir.path()));
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(*saved, output_dir.path() + "/clip [clip].mp4");
  EXPECT_EQ(read_file(*saved), read_file(media.path() + "/clip.mp4"));
}

}  // namespace
