// The keyboard in the real window: Tab and Shift+Tab go round the page's controls and never leave
// the page, since the window holds nothing else. Keys are pressed through the X server, as a
// user types them.

#include "page_window.h"

#include "x_display.h"

#include <thread>

namespace page_test {
namespace {

class Keyboard : public PageTest {
 protected:
  // Presses `keys` in the window and gives where the focus went: the control's id or, for a chip,
  // its text; "none" when no control has it, "outside" when the page has lost the keyboard. Key
  // events arrive on their own time, so the answer is the first that matches `expected`, or the
  // last seen.
  std::string press(const std::vector<std::string>& keys, const std::string& expected) {
    e2e::XDisplay(desktop_->display()).press("Kestrel Bay", keys);
    std::string seen;
    for (const auto deadline = std::chrono::steady_clock::now() + 3s; std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(20ms))
      if ((seen = string(focused)) == expected) break;
    return seen;
  }

  // Twice round `order` with Tab from its first control, then twice back with Shift+Tab.
  void go_round(const std::vector<std::string>& order) {
    evaluate("document.getElementById(" + js(order[0]) + ").focus()");
    ASSERT_EQ(string(focused), order[0]);
    const std::size_t n = order.size();
    for (std::size_t i = 1; i <= 2 * n; ++i) ASSERT_EQ(press({"Tab"}, order[i % n]), order[i % n]) << "Tab " << i;
    for (std::size_t i = 1; i <= 2 * n; ++i)
      ASSERT_EQ(press({"Shift_L", "Tab"}, order[(n - i % n) % n]), order[(n - i % n) % n]) << "Shift+Tab " << i;
  }

  static constexpr const char* focused =
      "document.hasFocus() ? ((element) => !element || element === document.body ? 'none'"
      " : element.id || element.textContent)(document.activeElement) : 'outside'";
};

// Typed text goes into the field once the keys have gone round.
TEST_F(Keyboard, TabAndShiftTabGoRoundTheControlsOfAnEmptyPage) {
  go_round({"telegram", "url"});
  ASSERT_EQ(press({"Shift_L", "Tab"}, "url"), "url");
  e2e::XDisplay(desktop_->display()).press("Kestrel Bay", {"x"});
  wait_until("document.getElementById('url').value === 'x'");
}

TEST_F(Keyboard, TabAndShiftTabGoRoundTheControlsOfTheShownVideo) {
  show_video("abc", full_answer());
  std::vector<std::string> order{"telegram", "url", "Видео + аудио", "Аудио", "Видео"};
  for (const auto& choice : expected_info(full_answer()).choices.video_audio) order.push_back(choice.label);
  order.insert(order.end(), {"choose-folder", "download"});
  go_round(order);
}

// While a download runs, the disabled controls are passed over.
TEST_F(Keyboard, TabAndShiftTabGoRoundTheControlsLeftDuringADownload) {
  show_video("abc", full_answer());
  download_script("abc", "step finish\n");
  click("#download");
  wait_shown("options preview progress cancel status");
  go_round({"telegram", "cancel"});
  release("finish");
  wait_answered("download", 1);
}

// With no control focused (after a click on the page's background) the keys still reach one.
TEST_F(Keyboard, FromNoFocusedControlTabAndShiftTabReachTheFirstAndTheLast) {
  show_video("abc", full_answer());
  for (const auto& [keys, expected] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"Tab"}, "telegram"}, {{"Shift_L", "Tab"}, "download"}}) {
    evaluate("document.activeElement.blur()");
    ASSERT_EQ(string(focused), "none");
    EXPECT_EQ(press(keys, expected), expected) << keys.front();
  }
}

// A click on the page's background moves where the keys go on from, as in a browser: here the
// label of the modes, between the link field and the first mode chip.
TEST_F(Keyboard, AfterAClickOnTheBackgroundTheKeysGoOnFromThere) {
  show_video("abc", full_answer());
  const std::string label = "document.querySelector('#options .field > span').getBoundingClientRect()";
  for (const auto& [keys, expected] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"Tab"}, "Видео + аудио"}, {{"Shift_L", "Tab"}, "url"}}) {
    evaluate("document.getElementById('download').focus()");
    e2e::XDisplay(desktop_->display())
        .click("Kestrel Bay", std::stoi(evaluate("Math.round(" + label + ".left + 2)")),
               std::stoi(evaluate("Math.round(" + label + ".top + 2)")), 1);
    wait_until("document.activeElement === document.body");
    EXPECT_EQ(press(keys, expected), expected) << keys.front();
  }
}

// Enter on a quality chip chooses it and builds the chips anew: the chosen one keeps the focus, and
// Tab goes on from it.
TEST_F(Keyboard, AQualityChosenByEnterKeepsTheFocus) {
  show_video("abc", full_answer());
  std::vector<std::string> order;
  for (const auto& choice : expected_info(full_answer()).choices.video_audio) order.push_back(choice.label);
  order.push_back("choose-folder");
  ASSERT_GE(order.size(), 3u);
  evaluate("document.getElementById('qualities').children[1].focus()");
  ASSERT_EQ(press({"Return"}, order[1]), order[1]);
  ASSERT_EQ(string("document.querySelector('#qualities .chip--active').textContent"), order[1]);
  EXPECT_EQ(press({"Tab"}, order[2]), order[2]);
}

// A download ends while «Отменить» has the focus, and the button hides: Tab and Shift+Tab still
// reach the page's controls, and the keys alone start the next download.
struct Ending {
  std::string name;
  std::string status;
  bool cancelled;  // by Enter on «Отменить»; otherwise the tool fails
  friend void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }
};

class KeyboardAfterADownload : public Keyboard, public testing::WithParamInterface<Ending> {
 protected:
  // A window that has lost the keyboard does not get it back for the next test.
  bool program_per_test() const override { return true; }
};

TEST_P(KeyboardAfterADownload, KeysGoOnWithinThePage) {
  show_video("abc", full_answer());
  // Each run fails once the test releases it by its number.
  download_script("abc", "step fail$(wc -l < \"$here/downloads\")\necho 'ERROR: диск полон' >&2\nexit 1\n");
  evaluate("document.getElementById('download').focus()");
  int started = 0;
  const auto start_download = [&] {
    e2e::XDisplay(desktop_->display()).press("Kestrel Bay", {"Return"});
    wait_until("calls.filter((call) => call.command === 'download').length === " + std::to_string(++started));
    wait_shown("options preview progress cancel status");
  };
  // From where «Отменить» stood, Tab comes round to the first control and Shift+Tab goes back to
  // «↓ Скачать».
  for (const auto& [keys, lands_on] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"Tab"}, "telegram"}, {{"Shift_L", "Tab"}, "download"}}) {
    start_download();
    ASSERT_EQ(press({"Tab"}, "cancel"), "cancel");
    if (GetParam().cancelled) e2e::XDisplay(desktop_->display()).press("Kestrel Bay", {"Return"});
    else release("fail" + std::to_string(started));
    wait_answered("download", started);
    ASSERT_EQ(status(), GetParam().status);
    ASSERT_EQ(press(keys, lands_on), lands_on) << keys.front();
    if (lands_on != "download") ASSERT_EQ(press({"Shift_L", "Tab"}, "download"), "download");
  }
  start_download();
  release("fail" + std::to_string(started));
  wait_answered("download", started);
}

INSTANTIATE_TEST_SUITE_P(Endings, KeyboardAfterADownload,
                         testing::Values(Ending{"Cancelled", "Скачивание отменено.", true},
                                         Ending{"Failed", "error: диск полон", false}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace page_test
