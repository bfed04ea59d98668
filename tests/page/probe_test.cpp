// The link field: when the page probes, which answers count, and what it shows meanwhile.

#include "page_window.h"

#include "x_display.h"

#include <thread>

namespace page_test {
namespace {

std::string links(const std::vector<std::string>& ids) {
  std::string list = "[";
  for (const auto& id : ids) list += (list.size() > 1 ? "," : "") + js(link(id));
  return list + "]";
}

TEST_F(PageTest, TypingProbesOnce400MillisecondsAfterTheLastEditIgnoringBlanksAround) {
  video("abc", full_answer());
  EXPECT_EQ(shown(), "");
  // Each edit is a link the engine would accept, so a probe too early would show in the calls.
  const double last_edit =
      type_slowly({link("a"), link("ab"), link("abc"), "  " + link("abc") + "\t "}, std::chrono::milliseconds(100));
  wait_shown("options preview");
  EXPECT_EQ(fetches(), links({"abc"}));
  const double delay = std::stod(evaluate("calls[0].at")) - last_edit;
  EXPECT_GE(delay, 400);
  EXPECT_LT(delay, 900) << "a timer of its own may run late on a busy machine, but not by a second wait";
  EXPECT_EQ(probes(), std::vector<std::string>{"abc"});
  EXPECT_EQ(evaluate("document.getElementById('url').value"), js("  " + link("abc") + "\t "));
  EXPECT_EQ(status(), "");
}

TEST_F(PageTest, EditingBackToTheShownLinkKeepsItAndEnterProbesAgain) {
  video("abc", full_answer());
  type(link("abc"));
  wait_shown("options preview");
  // Another link, then back to the shown one within the wait, blanks around: nothing is probed.
  type_slowly({link("abd"), " " + link("abc") + " "}, std::chrono::milliseconds(100));
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(fetches(), links({"abc"}));
  EXPECT_EQ(shown(), "options preview");

  // "Enter", pressed on the keyboard, probes the shown video again without waiting.
  gate("abc");
  evaluate("document.getElementById('url').focus()");
  e2e::XDisplay(desktop_->display()).press("Kestrel Bay", {"Return"});
  wait_shown("loader");
  EXPECT_EQ(fetches(), links({"abc", "abc"}));
  open_gate("abc");
  wait_shown("options preview");

  // Other keys do nothing; "Enter" on blanks does nothing.
  evaluate("document.getElementById('url').dispatchEvent(new KeyboardEvent('keydown', { key: 'a' }))");
  type("   ");
  EXPECT_EQ(shown(), "");
  press_enter();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(fetches(), links({"abc", "abc"}));
  EXPECT_EQ(shown(), "");
}

TEST_F(PageTest, ClearingTheFieldDuringAProbeHidesTheLoaderAndItsAnswerIsIgnored) {
  video("slow", full_answer());
  gate("slow");
  type_and_enter(link("slow"));
  EXPECT_EQ(shown(), "loader");
  type("");
  EXPECT_EQ(shown(), "");
  open_gate("slow");
  wait_answered("fetch_video", 1);
  EXPECT_EQ(shown(), "");
  EXPECT_EQ(text("title"), "");
  EXPECT_EQ(status(), "");
}

// The older probes answer with a video or fail; either way only the latest changes the page.
TEST_F(PageTest, OfOverlappingProbesOnlyTheLatestChangesThePage) {
  std::vector<std::string> ids;
  for (const std::string older : {"video", "failure"}) {
    SCOPED_TRACE(older);
    const auto id = [&](const char* name) { return older + "-" + name; };
    for (const char* name : {"old1", "new1", "old2", "new2"}) {
      auto answer = full_answer();
      answer.title = id(name);
      if (older == "failure" && name[0] == 'o') probe_error(id(name), "Видео недоступно");
      else video(id(name), answer);
      gate(id(name));
      ids.push_back(id(name));
    }
    const int answered = older == "video" ? 0 : 4;
    // The older answer comes first: the loader stays until the newer one, and no message shows.
    type_and_enter(link(id("old1")));
    type_and_enter(link(id("new1")));
    open_gate(id("old1"));
    wait_answered("fetch_video", answered + 1);
    EXPECT_EQ(shown(), "loader");
    open_gate(id("new1"));
    wait_answered("fetch_video", answered + 2);
    EXPECT_EQ(shown(), "options preview");
    EXPECT_EQ(text("title"), id("new1"));

    // The older answer comes last: it changes nothing.
    type_and_enter(link(id("old2")));
    type_and_enter(link(id("new2")));
    open_gate(id("new2"));
    wait_answered("fetch_video", answered + 3);
    EXPECT_EQ(text("title"), id("new2"));
    open_gate(id("old2"));
    wait_answered("fetch_video", answered + 4);
    EXPECT_EQ(shown(), "options preview");
    EXPECT_EQ(text("title"), id("new2"));
    EXPECT_EQ(status(), "");
  }
  EXPECT_EQ(fetches(), links(ids));
}

TEST_F(PageTest, AnEditDuringAProbeProbesAgainEvenToTheSameLink) {
  video("same", full_answer());
  gate("same");
  type_and_enter(link("same"));
  type(" " + link("same"));
  wait_until("calls.length === 2");
  EXPECT_EQ(fetches(), links({"same", "same"}));
  open_gate("same");
  wait_answered("fetch_video", 2);
  EXPECT_EQ(shown(), "options preview");
}

TEST_F(PageTest, AFailedProbeShowsTheMessageAsTextAndEnterTriesAgain) {
  probe_error("gone", "<b>Видео</b> недоступно");
  type_and_enter(link("gone"));
  wait_answered("fetch_video", 1);
  EXPECT_EQ(shown(), "status");
  EXPECT_EQ(status(), "error: <b>Видео</b> недоступно");
  EXPECT_EQ(evaluate("document.getElementById('status').children.length"), "0");

  video("back", full_answer());
  type_and_enter(link("back"));
  EXPECT_EQ(status(), "") << "a new probe clears the message at once";
  wait_answered("fetch_video", 2);
  EXPECT_EQ(shown(), "options preview");
}

}  // namespace
}  // namespace page_test
