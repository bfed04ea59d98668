#include "page_window.h"

#include "fake_tool.h"
#include "ytdlp/answer_reader.h"
#include "ytdlp/offered_choices.h"

#include "platform/json_values.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace page_test {

namespace fs = std::filesystem;

namespace {

// A step waits at most 30 s for its file, so that a forgotten one leaves no process behind for long.
constexpr const char* fake_tool = R"sh(#!/bin/sh
here=$(dirname "$0")
step() {
  waited=0
  while [ ! -f "$here/$1" ] && [ $waited -lt 1500 ]; do
    sleep 0.02
    waited=$((waited + 1))
  done
}
previous=
for argument in "$@"; do
  [ "$previous" = --paths ] && work=$argument
  [ "$previous" = --format ] && format=$argument
  previous=$argument
done
id=${argument##*v=}
case "$*" in
  *--dump-single-json*)
    echo "$id" >> "$here/probes"
    [ -f "$here/$id.gate" ] && step "$id.open"
    if [ -f "$here/$id.json" ]; then cat "$here/$id.json"; exit 0; fi
    if [ -f "$here/$id.error" ]; then
      echo "ERROR: $(cat "$here/$id.error")" >&2
    else
      echo "ERROR: [youtube] $id: Video unavailable" >&2
    fi
    exit 1 ;;
  *)
    echo "$format" >> "$here/downloads"
    . "$here/$id.download" ;;
esac
)sh";

// Records the page's command calls in window.calls.
// Its "settled" handler runs first among the answer's handlers, so by the time a test sees a call
// settled the page has handled the answer too.
constexpr const char* call_recorder = R"((() => {
  if (window.calls) return;
  window.calls = [];
  const core = window.__SHELL__.core;
  const invoke = core.invoke;
  core.invoke = (command, args) => {
    const call = { command, args: JSON.parse(JSON.stringify(args ?? {})), at: performance.now(), settled: false };
    calls.push(call);
    const answer = invoke(command, args);
    answer.finally(() => Object.assign(call, { settled: true, settledAt: performance.now() })).catch(() => {});
    return answer;
  };
})())";

// Splits a file into its lines: a final newline adds no empty line, and an empty file gives an
// empty list.
std::vector<std::string> lines(const std::string& path) {
  std::vector<std::string> result;
  std::istringstream in(kb_test::read_file(path));
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

}  // namespace

std::string app_link(std::string_view text) {
  std::string link = "kestrel-bay://open?url=";
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      link += static_cast<char>(c);
    } else if (c == ' ') {
      link += '+';
    } else {
      // Room for '%', two hex digits and the terminator.
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", c);
      link += escape;
    }
  }
  return link;
}

std::string file_uri(const std::string& path) {
  char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string text = uri;
  g_free(uri);
  return text;
}

// The fake tool takes the id as whatever follows the last "v=" of its last argument, so `id` must
// not itself contain "v=".
std::string link(std::string_view id) { return "https://www.youtube.com/watch?v=" + std::string(id); }

// Raw format objects for the fake answers; the 720p one gives only filesize_approx, so a size can
// come from either field.
const std::string audio_format =
    R"({"format_id":"140","ext":"m4a","protocol":"https","vcodec":"none","acodec":"mp4a.40.2","abr":129.5,)"
    R"("filesize":3456789})";
const std::string video_1080_format =
    R"({"format_id":"137","ext":"mp4","protocol":"https","vcodec":"avc1.640028","acodec":"none","height":1080,)"
    R"("fps":30,"tbr":4400.1,"filesize":80000000})";
const std::string video_720_format =
    R"({"format_id":"136","ext":"mp4","protocol":"https","vcodec":"avc1.4d401f","acodec":"none","height":720,)"
    R"("fps":30,"tbr":2200.7,"filesize_approx":40000000})";

// Sets only the formats; every other field keeps what Answer starts with.
Answer answer_with(std::vector<std::string> formats) {
  Answer answer;
  answer.formats = std::move(formats);
  return answer;
}

Answer full_answer() { return answer_with({audio_format, video_1080_format, video_720_format}); }

// Builds the JSON that the fake tool prints on a probe. The id is always "x", the thumbnail
// appears only when set, and `duration` and each format are spliced in as raw JSON text, so they
// must already be valid JSON.
std::string Answer::json() const {
  std::string text = R"({"id":"x","title":)" + js(title);
  if (thumbnail) text += R"(,"thumbnail":)" + js(*thumbnail);
  text += R"(,"duration":)" + duration + R"(,"formats":[)";
  for (std::size_t i = 0; i < formats.size(); ++i) text += (i ? "," : "") + formats[i];
  return text + "]}";
}

// Passes the answer through the engine's own reader and choice builder, so tests compare the page
// with exactly what the engine offers; either failure throws, naming the engine's error.
kestrel_bay::ytdlp::VideoInfo expected_info(const Answer& answer) {
  auto info = kestrel_bay::ytdlp::read_info(answer.json());
  if (!info) throw std::runtime_error("a test answer the engine cannot read: " + info.error());
  auto video = kestrel_bay::ytdlp::video_info_from(std::move(*info));
  if (!video) throw std::runtime_error("a test answer without choices: " + video.error());
  return *video;
}

std::string js(std::string_view text) {
  std::string literal = "\"";
  for (char c : text) {
    switch (c) {
      case '"': literal += "\\\""; break;
      case '\\': literal += "\\\\"; break;
      case '\b': literal += "\\b"; break;
      case '\f': literal += "\\f"; break;
      case '\n': literal += "\\n"; break;
      case '\r': literal += "\\r"; break;
      case '\t': literal += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", c);
          literal += escape;
        } else {
          literal += c;
        }
    }
  }
  return literal + "\"";
}

// The first test of a suite, and each test of a fixture that wants its own program, installs and
// starts afresh.
void PageTest::SetUp() {
  if (!app_ || program_per_test()) {
    install();
    start();
    return;
  }
  // What the previous test scripted and stored goes; its page is loaded anew.
  for (const auto& entry : fs::directory_iterator(installed_))
    if (entry.path().filename() != "kestrel-bay" && entry.path().filename() != "yt-dlp") fs::remove(entry.path());
  // The picker's answer goes back to its default, and the stored settings are cleared before the
  // reload, so the new page starts from defaults.
  answer_picker(R"({"response": 1})");
  evaluate("localStorage.clear()");
  reload();
}

void PageTest::reload() {
  // The reload may replace the page before the inspector has handed over the evaluation's value:
  // only the wait tells whether it happened.
  try {
    // The flag lives only on the old page. The reload is put off with setTimeout so that the
    // evaluation can return, and `undefined` keeps the value simple.
    evaluate("window.replaced = true, setTimeout(() => location.reload()), undefined");
  } catch (const std::runtime_error&) {
  }
  // The flag's absence proves the page was replaced, and the version text proves it has loaded.
  // The comma expression reinstalls the recorder on the new page and yields true; the recorder
  // returns at once if window.calls already exists.
  wait_until("!window.replaced && document.getElementById('version').textContent !== '' && (" +
             std::string(call_recorder) + ", true)");
}

// Prints logs only for a failed test. Reading `calls` may fail when the page is gone, and then its
// error is printed instead.
void PageTest::TearDown() {
  if (!HasFailure() || !app_) return;
  std::cerr << "--- program output ---\n"
            << app_->log() << "--- probed ---\n"
            << kb_test::read_file(installed_ + "/probes");
  try {
    std::cerr << "--- the page's calls ---\n" << evaluate("calls") << "\n";
  } catch (const std::runtime_error& error) {
    std::cerr << error.what() << "\n";
  }
}

// The session ends before the services and the desktop it runs in.
void PageTest::TearDownTestSuite() {
  app_.reset();
  services_.reset();
  desktop_.reset();
}

// Ends any earlier session and services, then builds a new desktop, so nothing of a previous
// install survives.
void PageTest::install() {
  app_.reset();
  services_.reset();
  desktop_ = std::make_shared<e2e::VirtualDesktop>();
  installed_ = desktop_->root() + "/installed";
  fs::create_directories(installed_);
  fs::copy_file(KESTREL_BAY_EXECUTABLE, installed_ + "/kestrel-bay");
  kb_test::write_file(installed_ + "/yt-dlp", fake_tool);
  fs::permissions(installed_ + "/yt-dlp", fs::perms(0755));

  // The services are given the picker-answer path at spawn, so the file is written before they
  // start.
  answer_picker(R"({"response": 1})");
  services_ = desktop_->spawn({"/usr/bin/python3", FAKE_DESKTOP_SERVICES, desktop_->root() + "/desktop-calls",
                               "--portal", desktop_->root() + "/picker-answer", "--file-manager"});
  const auto deadline = std::chrono::steady_clock::now() + e2e::start_wait();
  // The services write "ready" as the first line of the calls file once they listen; desktop_calls
  // relies on that line being there.
  while (!kb_test::read_file(desktop_->root() + "/desktop-calls").starts_with("\"ready\"")) {
    if (std::chrono::steady_clock::now() > deadline)
      throw std::runtime_error("the fake desktop services did not start:\n" + kb_test::read_file(desktop_->log_path()));
    std::this_thread::sleep_for(20ms);
  }
}

// The old session ends before the new one, so two windows never run at once.
void PageTest::start(std::vector<std::string> arguments) {
  app_.reset();
  arguments.insert(arguments.begin(), installed_ + "/kestrel-bay");
  app_ = std::make_unique<e2e::AppSession>(desktop_, std::move(arguments));
  // The version text marks a loaded page; only after it can the recorder find window.__SHELL__.
  wait_until("document.getElementById('version').textContent !== ''", e2e::start_wait());
  evaluate(call_recorder);
}

// Blocks until the second process exits, and throws with GLib's message if the wait itself fails.
void PageTest::launch_again(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), installed_ + "/kestrel-bay");
  auto second = desktop_->spawn(arguments);
  GError* error = nullptr;
  if (!g_subprocess_wait(second.get(), nullptr, &error)) {
    std::string message = error->message;
    g_error_free(error);
    throw std::runtime_error("waiting for the second launch: " + message);
  }
}

// Writes the answer, submits the link, and waits until the page has handled the last call. It
// asserts that options and preview show, and adds the status to the failure message.
void PageTest::show_video(std::string_view id, const Answer& answer) {
  video(id, answer);
  type_and_enter(link(id));
  wait_until("calls.at(-1).settled");
  ASSERT_EQ(shown(), "options preview") << status();
}

void PageTest::video(std::string_view id, const Answer& answer) const {
  kb_test::write_file(installed_ + "/" + std::string(id) + ".json", answer.json());
}

void PageTest::probe_error(std::string_view id, std::string_view message) const {
  kb_test::write_file(installed_ + "/" + std::string(id) + ".error", std::string(message));
}

// With id.gate present, the probe of `id` pauses until open_gate creates id.open; both are empty
// files.
void PageTest::gate(std::string_view id) const { release(std::string(id) + ".gate"); }

void PageTest::open_gate(std::string_view id) const { release(std::string(id) + ".open"); }

// Creates the empty file that the fake tool's `step` polls for every 20 ms, for at most 1500
// polls, about 30 s.
void PageTest::release(std::string_view step) const { kb_test::write_file(installed_ + "/" + std::string(step), ""); }

// The fake tool sources this body with $here, $work and $format set, after logging $format to
// "downloads".
void PageTest::download_script(std::string_view id, std::string_view body) const {
  kb_test::write_file(installed_ + "/" + std::string(id) + ".download", std::string(body));
}

std::vector<std::string> PageTest::probes() const { return lines(installed_ + "/probes"); }

std::vector<std::string> PageTest::downloads() const { return lines(installed_ + "/downloads"); }

void PageTest::answer_picker(const std::string& json) {
  kb_test::write_file(desktop_->root() + "/picker-answer", json);
}

// Polls every 20 ms for up to 20 s, and returns once there are at least `count` calls, so more may
// be returned.
std::vector<std::string> PageTest::wait_for_desktop_calls(std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  auto calls = desktop_calls();
  for (; calls.size() < count; calls = desktop_calls()) {
    if (std::chrono::steady_clock::now() > deadline)
      throw std::runtime_error("the desktop services were asked " + std::to_string(calls.size()) + " times, not " +
                               std::to_string(count));
    std::this_thread::sleep_for(20ms);
  }
  return calls;
}

// Drops the "ready" line that install waited for.
std::vector<std::string> PageTest::desktop_calls() {
  auto calls = lines(desktop_->root() + "/desktop-calls");
  calls.erase(calls.begin());  // "ready"
  return calls;
}

namespace {

// An edit of the link field and a press of "Enter" in it, as the page receives them.
std::string edit(std::string_view text) {
  // A bubbling input event reaches the page's listeners as typing would.
  return "(() => { const field = document.getElementById('url'); field.value = " + js(text) +
         "; field.dispatchEvent(new InputEvent('input', { bubbles: true })); })()";
}
constexpr const char* enter =
    "document.getElementById('url').dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }))";

}  // namespace

void PageTest::type(std::string_view text) { evaluate(edit(text)); }

// Builds a JS array literal of the texts; the comma goes only once `list` holds more than "[". The
// page sets each text, fires input, notes performance.now() and waits `gap`; the returned number
// is the time of the last input, in the page's clock.
double PageTest::type_slowly(const std::vector<std::string>& texts, std::chrono::milliseconds gap) {
  std::string list = "[";
  for (const auto& text : texts) list += (list.size() > 1 ? ", " : "") + js(text);
  return std::stod(evaluate(R"((async () => {
    const field = document.getElementById('url');
    let last;
    for (const text of )" + list +
                            R"(]) {
      field.value = text;
      field.dispatchEvent(new InputEvent('input', { bubbles: true }));
      last = performance.now();
      await new Promise((resolve) => setTimeout(resolve, )" +
                            std::to_string(gap.count()) + R"());
    }
    return last;
  })())"));
}

std::string PageTest::fetches() {
  return evaluate("calls.filter((call) => call.command === 'fetch_video').map((call) => call.args.url)");
}

// Waits until exactly `count` calls of `command` have settled; with more the wait does not end.
void PageTest::wait_answered(std::string_view command, int count) {
  wait_until("calls.filter((call) => call.command === " + js(command) +
             " && call.settled).length === " + std::to_string(count));
}

void PageTest::type_and_enter(std::string_view text) { evaluate(edit(text) + ", " + enter); }

void PageTest::press_enter() { evaluate(enter); }

void PageTest::click(std::string_view selector) { evaluate("document.querySelector(" + js(selector) + ").click()"); }

namespace {
// The status row counts when it has a box: the style sheet hides it while the status is empty.
constexpr const char* shown_expression =
    "['loader', 'options', 'preview', 'progress', 'cancel', 'reveal']"
    ".filter((id) => !document.getElementById(id).hidden)"
    ".concat(document.querySelector('.status-row').getClientRects().length ? ['status'] : []).join(' ')";
}  // namespace

// `expression` must give a JSON string; a number, array or undefined throws, naming the expression
// and its value.
std::string PageTest::string(std::string_view expression) {
  const std::string value = evaluate(expression);
  platform::json::Reader reader(value);
  auto text = platform::json::read_string(reader);
  if (!text) throw std::runtime_error(std::string(expression) + " gave " + value);
  return *text;
}

std::string PageTest::shown() { return string(shown_expression); }

void PageTest::wait_shown(std::string_view expected, std::chrono::milliseconds timeout) {
  wait_until(std::string(shown_expression) + " === " + js(expected), timeout);
}

// Prefixes the tone when the status has one, e.g. "error: диск полон", and gives the bare text
// otherwise.
std::string PageTest::status() {
  return string(
      "(({ dataset, textContent }) => (dataset.tone ? dataset.tone + ': ' : '') + textContent)"
      "(document.getElementById('status'))");
}

// Each chip as its mode with '*' when active and '!' when disabled, joined by spaces.
std::string PageTest::modes() {
  return string(
      "[...document.getElementById('modes').children].map((chip) => chip.dataset.mode +"
      " (chip.classList.contains('chip--active') ? '*' : '') + (chip.disabled ? '!' : '')).join(' ')");
}

// Joined by '|' rather than spaces, since quality labels contain spaces.
std::string PageTest::qualities() {
  return string(
      "[...document.getElementById('qualities').children].map((chip) => chip.textContent +"
      " (chip.classList.contains('chip--active') ? '*' : '') + (chip.disabled ? '!' : '')).join('|')");
}

std::string PageTest::text(std::string_view id) {
  return string("document.getElementById(" + js(id) + ").textContent");
}

}  // namespace page_test
