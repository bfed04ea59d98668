// The probe and the download with the real tools: the yt-dlp that scripts/fetch-tools builds, the
// pinned deno and Debian's ffmpeg, found beside this test's executable as the application finds
// them beside its own. The link check admits only the video service's hosts, so the tests start
// below it, at a short clip served on loopback as a DASH manifest with separate picture and sound.
//
// The engine offers only formats fetched over HTTPS, so the server speaks TLS with a certificate
// made for the run. yt-dlp trusts the bundle that the "certifi" module names; a module of that
// name placed first on PYTHONPATH names the run's certificate. The command lines stay the engine's.

#include "ytdlp/download.h"
#include "ytdlp/download_command.h"
#include "ytdlp/download_output.h"
#include "ytdlp/probe.h"
#include "ytdlp/save_download.h"
#include "ytdlp/tool_command.h"

#include "fake_tool.h"
#include "platform/async_runtime.h"
#include "platform/child_process.h"
#include "platform/collect_output.h"
#include "platform/line_reader.h"
#include "platform/temp_folder.h"

#include <asio/experimental/awaitable_operators.hpp>

#include <gtest/gtest.h>

#include <locale.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string_view>

namespace {

using kb_test::RecordingSink;
using kb_test::ScratchFolder;
using kestrel_bay::ytdlp::Choice;
using platform::async::block_on;
using platform::process::ChildProcess;
using platform::process::Command;

constexpr const char* system_ffmpeg = "/usr/bin/ffmpeg";
constexpr const char* ffprobe = "/usr/bin/ffprobe";
constexpr const char* python = "/usr/bin/python3";

constexpr const char* openssl = "/usr/bin/openssl";

// Serves the folder argv[1] over TLS with the certificate argv[2] and key argv[3].
constexpr const char* server_script = R"(
import functools, http.server, ssl, sys
class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args): pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=sys.argv[1]))
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[2], sys.argv[3])
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
)";

// Picture and sound as two representations, each one whole file.
constexpr const char* manifest = R"(<?xml version="1.0" encoding="UTF-8"?>
<MPD xmlns="urn:mpeg:dash:schema:mpd:2011" profiles="urn:mpeg:dash:profile:isoff-on-demand:2011"
     type="static" mediaPresentationDuration="PT3S" minBufferTime="PT1S">
  <Period>
    <AdaptationSet contentType="video" mimeType="video/mp4">
      <Representation id="picture" codecs="avc1.f4000d" width="160" height="120" bandwidth="40000">
        <BaseURL>picture.mp4</BaseURL>
      </Representation>
    </AdaptationSet>
    <AdaptationSet contentType="audio" mimeType="audio/mp4">
      <Representation id="sound" codecs="mp4a.40.2" audioSamplingRate="44100" bandwidth="70000">
        <BaseURL>sound.m4a</BaseURL>
      </Representation>
    </AdaptationSet>
  </Period>
</MPD>
)";

// Runs the program with these arguments to its end, both output streams collected.
platform::process::Output run_to_end(std::string program, const std::vector<std::string>& arguments) {
  Command command(std::move(program));
  for (const auto& argument : arguments) command.arg(argument);
  auto output = block_on(platform::process::collect_output(std::move(command)));
  if (!output) throw std::runtime_error(output.error());
  return std::move(*output);
}

// A static file server speaking TLS on a free loopback port, stopped when the handle goes.
class MediaServer {
 public:
  MediaServer(const std::string& folder, const std::string& certificate, const std::string& key)
      : child_(Command(python)
                   .arg("-c")
                   .arg(server_script)
                   .arg(folder)
                   .arg(certificate)
                   .arg(key)
                   .pipe_stdout()
                   .spawn()
                   .value()) {
    platform::process::LineReader reader(child_.take_stdout());
    port_ = block_on(reader.next_line()).value_or("");
  }
  const std::string& port() const { return port_; }

 private:
  ChildProcess child_;
  std::string port_;
};

class RealTools : public testing::Test {
 protected:
  // A 3-second clip: H.264 picture and AAC sound in files of their own, named by a manifest.
  static void SetUpTestSuite() {
    for (const char* tool : {"yt-dlp", "deno", "ffmpeg"}) {
      const std::string path = kestrel_bay::ytdlp::tools_dir() + "/" + tool;
      ASSERT_EQ(::access(path.c_str(), X_OK), 0) << path << ": run scripts/fetch-tools first";
    }
    media_ = std::make_unique<ScratchFolder>();
    const std::string& folder = media_->path();
    make(system_ffmpeg, {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                         "testsrc=duration=3:size=160x120:rate=15", "-c:v", "libx264", folder + "/picture.mp4"});
    make(system_ffmpeg, {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "sine=duration=3", "-c:a", "aac",
                         folder + "/sound.m4a"});
    for (const char* name : {"clip", "ролик", "🎬 ролик"}) kb_test::write_file(folder + "/" + name + ".mpd", manifest);

    trust_ = std::make_unique<ScratchFolder>();
    const std::string certificate = trust_->path() + "/certificate.pem";
    const std::string key = trust_->path() + "/key.pem";
    make(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                   "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", certificate});
    std::filesystem::create_directory(trust_->path() + "/certifi");
    kb_test::write_file(trust_->path() + "/certifi/__init__.py", "def where():\n    return '" + certificate + "'\n");
    ::setenv("PYTHONPATH", trust_->path().c_str(), 1);
    ::setenv("no_proxy", "127.0.0.1", 1);

    server_ = std::make_unique<MediaServer>(folder, certificate, key);
    ASSERT_FALSE(server_->port().empty());
  }
  static void TearDownTestSuite() {
    server_.reset();
    trust_.reset();
    media_.reset();
  }

  static void make(std::string program, const std::vector<std::string>& arguments) {
    const auto made = run_to_end(program, arguments);
    ASSERT_TRUE(made.status.success()) << program << ": " << made.stderr_bytes;
  }

  // The generic extractor titles a manifest by its file name.
  static std::string link(std::string_view percent_encoded_name = "clip") {
    return "https://127.0.0.1:" + server_->port() + "/" + std::string(percent_encoded_name) + ".mpd";
  }

  static inline std::unique_ptr<ScratchFolder> media_;
  static inline std::unique_ptr<ScratchFolder> trust_;
  static inline std::unique_ptr<MediaServer> server_;
};

TEST_F(RealTools, TheProbeReadsTheToolsAnswerIntoChoices) {
  const auto info = block_on(kestrel_bay::ytdlp::describe_video(link()));
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->title, "clip");
  EXPECT_EQ(info->thumbnail, std::nullopt);

  // Picture and sound, offered alone and together, labelled from the answer's height, container
  // and bit rate; the manifest names no sizes.
  const auto offered = [](const std::vector<Choice>& choices) {
    std::vector<std::string> listed;
    for (const auto& choice : choices) {
      listed.push_back(choice.label + " = " + choice.format);
      EXPECT_EQ(choice.size, std::nullopt) << choice.label;
    }
    return listed;
  };
  EXPECT_EQ(offered(info->choices.video_audio), std::vector<std::string>{"120p · MP4 = picture+sound"});
  EXPECT_EQ(offered(info->choices.audio), std::vector<std::string>{"70 kbps · M4A = sound"});
  EXPECT_EQ(offered(info->choices.video), std::vector<std::string>{"120p · MP4 = picture"});
}

struct ToolRun {
  kestrel_bay::ytdlp::DownloadOutput output{std::nullopt};
  std::string errors;
  std::expected<platform::process::ExitStatus, std::string> end;
};

asio::awaitable<void> read_both(ChildProcess& child, ToolRun& run, RecordingSink& sink) {
  using namespace asio::experimental::awaitable_operators;
  platform::process::LineReader output(child.take_stdout());
  platform::process::LineReader errors(child.take_stderr());
  auto reading_output = kestrel_bay::ytdlp::read_download_output(output, run.output, sink);
  auto reading_errors = kestrel_bay::ytdlp::read_download_errors(errors, run.errors, sink);
  auto reading = std::move(reading_output) && std::move(reading_errors);
  co_await std::move(reading);
  run.end = co_await child.wait();
}

// The download of a choice into the work folder, with the engine's command line and readers.
ToolRun download(const Choice& choice, const std::string& work, const std::string& link, RecordingSink& sink) {
  ToolRun run;
  run.output = kestrel_bay::ytdlp::DownloadOutput(choice.size);
  auto child = kestrel_bay::ytdlp::download_command(choice.format, work, link).spawn();
  if (!child) {
    run.end = std::unexpected(child.error());
    return run;
  }
  block_on(read_both(*child, run, sink));
  return run;
}

// The streams of a media file, by kind, as ffprobe lists them.
std::string stream_kinds(const std::string& file) {
  const auto listed =
      run_to_end(ffprobe, {"-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", file});
  EXPECT_TRUE(listed.status.success()) << listed.stderr_bytes;
  return listed.stdout_bytes;
}

TEST_F(RealTools, TheDownloadOfPictureAndSoundReportsProgressMergesAndSavesUnderAFreeName) {
  const auto info = block_on(kestrel_bay::ytdlp::describe_video(link()));
  ASSERT_TRUE(info) << info.error();
  ASSERT_FALSE(info->choices.video_audio.empty());
  const Choice& choice = info->choices.video_audio.front();

  auto work = platform::files::TempFolder::create();
  ASSERT_TRUE(work) << work.error();
  ScratchFolder output_dir;
  kb_test::write_file(output_dir.path() + "/clip [clip].mp4", "an earlier download");

  RecordingSink sink;
  ToolRun run = download(choice, work->path(), link(), sink);
  ASSERT_TRUE(run.end) << run.end.error();
  ASSERT_TRUE(run.end->success()) << kestrel_bay::ytdlp::stderr_error_text(run.errors);

  // Percentages that only rise, up to a whole, and the joining of the two streams once. The tool
  // reports the joining on its standard error, read apart from the percentages on its standard
  // output, so the last percentage may arrive after it.
  auto messages = sink.messages();
  EXPECT_EQ(std::erase(messages, R"({"stage":"merging"})"), 1u);
  ASSERT_FALSE(messages.empty());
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

  ASSERT_TRUE(run.output.file);
  EXPECT_EQ(*run.output.file, work->path() + "/clip [clip].mp4");
  const auto saved = block_on(kestrel_bay::ytdlp::save_download(*run.output.file, *work, output_dir.path()));
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(*saved, output_dir.path() + "/clip [clip] (1).mp4");
  EXPECT_EQ(kb_test::read_file(output_dir.path() + "/clip [clip].mp4"), "an earlier download");
  EXPECT_EQ(stream_kinds(*saved), "video\naudio\n");
}

// The tools' locale, through the environment that they inherit from this process; this process's
// own locale stays as it is.
class ToolLocale {
 public:
  explicit ToolLocale(const char* name) {
    const locale_t exists = ::newlocale(LC_ALL_MASK, name, locale_t{});
    if (exists == locale_t{})
      throw std::runtime_error(std::string("locale ") + name + " is missing: run scripts/setup");
    ::freelocale(exists);
    ::setenv("LC_ALL", name, 1);
  }
  ToolLocale(const ToolLocale&) = delete;
  ToolLocale& operator=(const ToolLocale&) = delete;
  ~ToolLocale() { ::unsetenv("LC_ALL"); }
};

// Probes the clip under its title (the generic extractor's, from the manifest's file name), downloads
// its first choice of picture and sound and saves it: the file keeps the title in its name.
void expect_saved_under_its_title(const std::string& title, const std::string& link) {
  const auto info = block_on(kestrel_bay::ytdlp::describe_video(link));
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->title, title);
  ASSERT_FALSE(info->choices.video_audio.empty());

  auto work = platform::files::TempFolder::create();
  ASSERT_TRUE(work) << work.error();
  ScratchFolder output_dir;
  RecordingSink sink;
  const ToolRun run = download(info->choices.video_audio.front(), work->path(), link, sink);
  ASSERT_TRUE(run.end) << run.end.error();
  ASSERT_TRUE(run.end->success()) << kestrel_bay::ytdlp::stderr_error_text(run.errors);
  ASSERT_TRUE(run.output.file) << kestrel_bay::ytdlp::missing_file_error();

  const std::string name = title + " [" + title + "].mp4";
  EXPECT_EQ(*run.output.file, work->path() + "/" + name);
  const auto saved = block_on(kestrel_bay::ytdlp::save_download(*run.output.file, *work, output_dir.path()));
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(*saved, output_dir.path() + "/" + name);
  EXPECT_EQ(stream_kinds(*saved), "video\naudio\n");
}

// A desktop in a locale whose encoding is not UTF-8 still gets the file, named in UTF-8, whatever
// the script of the title: the engine reads the tool's lines as UTF-8.
TEST_F(RealTools, ATitleInAnyScriptIsSavedUnderALocaleOfAnotherEncoding) {
  const struct {
    std::string title;
    std::string_view link_name;
  } cases[] = {
      {"ролик", "%D1%80%D0%BE%D0%BB%D0%B8%D0%BA"},
      // Beyond what the locale's encoding can write at all.
      {"🎬 ролик", "%F0%9F%8E%AC%20%D1%80%D0%BE%D0%BB%D0%B8%D0%BA"},
  };
  const ToolLocale koi8("ru_RU.KOI8-R");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    expect_saved_under_its_title(c.title, link(c.link_name));
  }
}

}  // namespace
