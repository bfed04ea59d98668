#pragma once
// The program in its real window with a fake yt-dlp beside it, and a user's hands on its page.
//
// The fake tool reads its script from files beside it, named by the video id of the link it is
// given (everything after "v="): <id>.json is the probe's answer (without it the probe fails with
// the message in <id>.error, or "[youtube] <id>: Video unavailable"); while <id>.gate exists the
// probe waits for <id>.open; a download runs <id>.download as a /bin/sh body with $work (the
// temporary folder) and $format.
// Every probe appends its id to "probes", every download its format to "downloads". Download
// scripts may wait with `step NAME` until the test releases NAME.
//
// The desktop's portal (folder picker) and file manager are fakes that record what they are asked.
//
// The page's command calls are recorded in window.calls: command, arguments, the times made (at)
// and answered (settledAt) on the page's clock, and whether answered (settled).

#include "app_session.h"

#include "ytdlp/types.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace page_test {

using namespace std::chrono_literals;

inline constexpr const char* version = "1.2026.320";

// A link to the watch page of the video `id`.
std::string link(std::string_view id);

// The probe answer of a video in yt-dlp's form, built from the format objects given.
struct Answer {
  std::string title = "Кестрел <b>Бэй</b> & \"друзья\"";
  // The policy admits thumbnails from the service's image host only; tests use other hosts so that
  // nothing leaves the machine, and the image's source is there all the same.
  std::optional<std::string> thumbnail;  // none: no "thumbnail" key
  std::string duration = "213.5";        // JSON number, or "null"
  std::vector<std::string> formats;
  std::string json() const;
};
// Formats: sound only (m4a, 3456789 bytes), 1080p and 720p pictures without sound.
extern const std::string audio_format;
extern const std::string video_1080_format;
extern const std::string video_720_format;
Answer answer_with(std::vector<std::string> formats);
// An answer with choices in every mode.
Answer full_answer();

// The choices that the engine makes of an answer, to compare the page's chips with.
kestrel_bay::ytdlp::VideoInfo expected_info(const Answer& answer);

// A link of the program's own scheme whose url parameter holds `text`, encoded as a form does
// ("+" for a blank, percent escapes for the rest).
std::string app_link(std::string_view text);
// The file: URI of a path.
std::string file_uri(const std::string& path);

// A JavaScript string literal holding `text`, written as the page writes JSON texts.
std::string js(std::string_view text);

// The tests of one suite share one program, started for the first of them (the window takes
// seconds to come up); each later test gets the page loaded anew, with nothing stored and nothing
// scripted. Suites whose tests open links get a program of their own for each test, since the
// program keeps the latest links for the page's next start.
class PageTest : public testing::Test {
 protected:
  virtual bool program_per_test() const { return false; }
  void SetUp() override;
  void TearDown() override;  // a failed test shows what the program wrote, probed and was called
  static void TearDownTestSuite();

  // Installs the program with the fake tool on a new desktop with the fake services; any running
  // program is stopped.
  static void install();
  // Loads the page anew, keeping what it stored.
  static void reload();
  // Starts the installed program (with `arguments`), stopping any running one, and waits until
  // the page shows its version, that is until its handlers are registered and the page API
  // answered, as long as the test's time limit allows.
  static void start(std::vector<std::string> arguments = {});
  // A second launch with `arguments`, as the system starts the program for an opened link.
  void launch_again(std::vector<std::string> arguments);

  // Scripting the fake tool.
  void video(std::string_view id, const Answer& answer) const;
  void probe_error(std::string_view id, std::string_view message) const;
  void gate(std::string_view id) const;       // its probes wait ...
  void open_gate(std::string_view id) const;  // ... until this
  void download_script(std::string_view id, std::string_view body) const;
  void release(std::string_view step) const;
  std::vector<std::string> probes() const;     // the ids probed, in order
  std::vector<std::string> downloads() const;  // the formats downloaded, in order

  // The fake desktop services: what the folder picker answers next (the portal's JSON form,
  // {"response": 0, "uris": [...]} or {"response": 1} for a cancel), and the calls they received,
  // one JSON text each.
  static void answer_picker(const std::string& json);
  static std::vector<std::string> desktop_calls();
  // The calls, once there are `count` of them.
  static std::vector<std::string> wait_for_desktop_calls(std::size_t count);

  // Shows the video `id`, scripted with `answer`, as a user pressing "Enter" would.
  void show_video(std::string_view id, const Answer& answer);

  // What a user does.
  void type(std::string_view text);  // puts `text` into the link field as an edit
  // Puts each text into the field as an edit, `gap` apart, all within the page; gives the time of
  // the last edit on the page's clock (performance.now()).
  double type_slowly(const std::vector<std::string>& texts, std::chrono::milliseconds gap);
  void press_enter();
  // An edit and "Enter" at once, so that the field's wait cannot end in between.
  void type_and_enter(std::string_view text);
  void click(std::string_view selector);

  // What the page shows.
  static std::string evaluate(std::string_view expression) { return app_->evaluate(expression); }
  static void wait_until(std::string_view expression, std::chrono::milliseconds timeout = 20s) {
    app_->wait_until(expression, timeout);
  }
  // The links of the page's fetch_video calls so far, as a JSON array.
  std::string fetches();
  // Waits until `count` calls of `command` have been answered and the page has handled the answers.
  void wait_answered(std::string_view command, int count);
  // The value of an expression that gives a text.
  std::string string(std::string_view expression);
  // The shown elements among loader, options, preview, progress, cancel and reveal, and "status"
  // when the status row is displayed, space-separated.
  std::string shown();
  void wait_shown(std::string_view expected, std::chrono::milliseconds timeout = 20s);
  // The status line: its tone, ": " and its text, or the text alone in the muted tone.
  std::string status();
  // The mode chips: their modes, "*" after the active one, "!" after a disabled one.
  std::string modes();
  // The quality chips' labels, "*" after the active one, "!" after a disabled one, joined by "|".
  std::string qualities();
  // The text of the element with this id.
  std::string text(std::string_view id);

  static inline std::shared_ptr<e2e::VirtualDesktop> desktop_;
  static inline std::string installed_;
  static inline std::unique_ptr<e2e::AppSession> app_;
  static inline e2e::Subprocess services_;
};

}  // namespace page_test
