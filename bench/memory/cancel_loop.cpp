#include "cancel_loop.h"

#include "page_inspector.h"
#include "support/files.h"
#include "support/processes.h"
#include "support/waiting.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace memory_bench {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* title = "Kestrel Bay";
constexpr const char* link = "https://www.youtube.com/watch?v=abc123";

constexpr const char* answer =
    R"({"id":"abc123","title":"Кестрел Бэй","duration":213.5,"formats":[)"
    R"({"format_id":"140","ext":"m4a","protocol":"https","vcodec":"none","acodec":"mp4a.40.2","abr":129.5,"filesize":3456789},)"
    R"({"format_id":"137","ext":"mp4","protocol":"https","vcodec":"avc1.640028","acodec":"none","height":1080,"fps":30,"tbr":4400.1,"filesize":80000000}]})";

// A probe answers at once. A download moves the bar in three steps, records its process and
// temporary folder in "downloads", and waits until it is killed.
constexpr const char* fake_tool = R"sh(#!/bin/sh
here=$(dirname "$0")
previous=
for argument in "$@"; do
  [ "$previous" = --paths ] && work=$argument
  previous=$argument
done
case "$*" in
  *--dump-single-json*) exec cat "$here/answer.json" ;;
esac
for bytes in 10000000 25000000 40000000; do
  echo "DL 137 $bytes 80000000"
  sleep 0.05
done
echo "$$ $work" >> "$here/downloads"
exec sleep 600
)sh";

// How long a click may take to show its effect before it counts as lost (a click that arrives
// while the page still handles the previous answer finds the button disabled) and is repeated.
constexpr auto click_effect_bound = 3s;
constexpr int click_attempts = 5;
constexpr auto answer_pause = 50ms;

// Polls `expression` in the page until it gives true; the page may be replacing its script context
// under an evaluation while it loads.
void wait_until(e2e::PageInspector& page, const std::string& expression) {
  const bool held = kb_test::eventually(
      [&] {
        try {
          return page.evaluate(expression, 5s) == "true";
        } catch (const std::runtime_error&) {
          return false;
        }
      },
      90s, 20ms);
  if (!held) throw std::runtime_error("the page never came to " + expression);
}

// The middle of the element with this id, in the window's coordinates.
Point middle_of(e2e::PageInspector& page, const std::string& id) {
  const std::string at = page.evaluate(
      "((r) => `${Math.round(r.x + r.width / 2)} ${Math.round(r.y + r.height / 2)}`)"
      "(document.getElementById('" +
      id + "').getBoundingClientRect())");
  std::istringstream in(at);
  char quote = 0;
  Point point;
  if (!(in >> quote >> point.x >> point.y)) throw std::runtime_error("no place for #" + id + ": " + at);
  return point;
}

}  // namespace

CancelLoop::CancelLoop(const std::string& executable) : installed_(desktop_.root() + "/installed") {
  fs::create_directories(installed_);
  fs::copy_file(executable, installed_ + "/kestrel-bay");
  kb_test::write_executable(installed_ + "/yt-dlp", fake_tool);
  kb_test::write_file(installed_ + "/answer.json", answer);
  kb_test::write_file(installed_ + "/downloads", "");

  program_ = desktop_.spawn({installed_ + "/kestrel-bay"},
                            {{"WEBKIT_INSPECTOR_HTTP_SERVER", "127.0.0.1:" + std::to_string(inspector_port_)}});
  pid_ = std::stoi(g_subprocess_get_identifier(program_.get()));
  display_.emplace(desktop_.display());
  show_video_and_find_buttons();
}

void CancelLoop::show_video_and_find_buttons() {
  e2e::PageInspector page(inspector_port_, 90s);
  // The page's handlers are registered once it shows the version.
  wait_until(page, "location.href !== 'about:blank' && document.getElementById('version').textContent !== ''");
  page.evaluate("(() => { const field = document.getElementById('url'); field.value = '" + std::string(link) +
                "'; field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })); })()");
  wait_until(page, "!document.getElementById('options').hidden");
  download_button_ = middle_of(page, "download");
  const Started first = click_download();
  cancel_button_ = middle_of(page, "cancel");
  click_cancel(first);
  wait_until(page, "document.getElementById('status').textContent === 'Скачивание отменено.'");
}

void CancelLoop::cycle() {
  click_cancel(click_download());
  // The page hears of the cancel a moment after the folder is gone; a click before that is lost.
  std::this_thread::sleep_for(answer_pause);
}

CancelLoop::Started CancelLoop::click_download() {
  const int before = downloads_started();
  for (int attempt = 0; attempt < click_attempts; ++attempt) {
    if (attempt > 0) ++repeated_clicks_;
    display_->click(title, download_button_.x, download_button_.y, 1);
    if (kb_test::eventually([&] { return downloads_started() > before; }, click_effect_bound, 5ms))
      return latest_download();
  }
  throw std::runtime_error("clicks on the download button start no download" + page_state());
}

void CancelLoop::click_cancel(const Started& download) {
  const auto ended = [&] { return !kb_test::is_alive(download.tool) && !fs::exists(download.work); };
  for (int attempt = 0; attempt < click_attempts; ++attempt) {
    if (attempt > 0) ++repeated_clicks_;
    display_->click(title, cancel_button_.x, cancel_button_.y, 1);
    if (kb_test::eventually(ended, click_effect_bound, 5ms)) return;
  }
  throw std::runtime_error("clicks on the cancel button leave the download running" + page_state());
}

std::string CancelLoop::page_state() const {
  std::string state = "\n--- page ---\n";
  try {
    e2e::PageInspector page(inspector_port_, 20s);
    state += page.evaluate(
        "JSON.stringify({ status: document.getElementById('status').textContent,"
        " shown: ['options', 'progress', 'cancel'].filter((id) => !document.getElementById(id).hidden),"
        " downloadDisabled: document.getElementById('download').disabled })");
  } catch (const std::runtime_error& error) {
    state += error.what();
  }
  return state + "\n--- program output ---\n" + kb_test::read_file(desktop_.log_path());
}

int CancelLoop::downloads_started() const {
  std::ifstream in(installed_ + "/downloads");
  int count = 0;
  for (std::string line; std::getline(in, line);) ++count;
  return count;
}

CancelLoop::Started CancelLoop::latest_download() const {
  std::ifstream in(installed_ + "/downloads");
  Started latest{};
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    fields >> latest.tool >> latest.work;
  }
  return latest;
}

long CancelLoop::resident_kib() const {
  std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  throw std::runtime_error("the program has ended");
}

}  // namespace memory_bench
