// Start-up: the version, the folder and its memory, and the links the program is opened with.

#include "page_window.h"

#include <thread>

namespace page_test {
namespace {

// The page is loaded anew with nothing stored, so the folder shown must come from the desktop's
// downloads folder; the stored value reads as "null" because nothing was written for it.
TEST_F(PageTest, StartsIdleWithTheVersionAndTheDownloadsFolderWhichItDoesNotStore) {
  EXPECT_EQ(text("version"), version);
  // The folder is filled in some time after the page starts, so the test waits for any text before
  // comparing it.
  wait_until("document.getElementById('folder').textContent !== ''");
  EXPECT_EQ(text("folder"), desktop_->downloads());
  EXPECT_EQ(evaluate("localStorage.getItem('outputDir')"), "null");
  EXPECT_EQ(shown(), "");
  EXPECT_EQ(status(), "");
}

TEST_F(PageTest, TheChosenFolderIsStoredUsedAndKeptWhenThePickerIsCancelled) {
  // The folder name holds a blank, markup and an ampersand; it only comes back unchanged if the
  // page treats it as plain text all the way through.
  const std::string chosen = desktop_->home() + "/Clips <i>& sound";
  show_video("abc", full_answer());
  // The picker's next answer uses the portal's JSON form: response 0 is a choice, and uris holds a
  // single file: URI of the folder.
  answer_picker(R"({"response": 0, "uris": [")" + file_uri(chosen) + "\"]}");
  click("#choose-folder");
  wait_until("document.getElementById('folder').textContent === " + js(chosen));
  EXPECT_EQ(evaluate("localStorage.getItem('outputDir')"), js(chosen));
  // The first recorded call must ask for one folder, not files or several, and must start in the
  // downloads folder.
  const std::string picked = desktop_calls().at(0);
  for (const std::string& part : std::vector<std::string>{R"("directory": true)", R"("multiple": false)",
                                                          R"("current_folder": ")" + desktop_->downloads() + "\""})
    EXPECT_NE(picked.find(part), std::string::npos) << part << " in " << picked;

  // Response 1 is a cancel, which must leave both the shown and the stored folder as they were.
  answer_picker(R"({"response": 1})");
  click("#choose-folder");
  // The second call must start in the folder chosen before, not in the downloads folder.
  const std::string cancelled = wait_for_desktop_calls(2).at(1);
  EXPECT_NE(cancelled.find(R"("current_folder": ")" + chosen + "\""), std::string::npos) << cancelled;
  // The pause gives a wrong change to the folder time to appear before the test checks that none
  // happened.
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(text("folder"), chosen);
  EXPECT_EQ(evaluate("localStorage.getItem('outputDir')"), js(chosen));

  // The next time the page starts it shows the stored folder, and downloads go there.
  reload();
  EXPECT_EQ(text("folder"), chosen);
  // The reload drops the shown video, so it has to be shown again before a download.
  show_video("abc", full_answer());
  // The script writes a file into $work and reports it on a "FILE" line; the status then names
  // that file under the chosen folder rather than under $work.
  download_script("abc", "printf 'media' > \"$work/a [abc].mp4\"\necho \"FILE $work/a [abc].mp4\"\n");
  click("#download");
  wait_answered("download", 1);
  EXPECT_EQ(status(), "success: Готово: " + chosen + "/a [abc].mp4");

  // Whatever text is stored is the folder, even an empty one.
  evaluate("localStorage.setItem('outputDir', '')");
  // After the reload the stored empty text is shown as it is, with no fallback to the downloads
  // folder.
  reload();
  EXPECT_EQ(text("folder"), "");
}

class Links : public PageTest {
 protected:
  // Each test gets its own program, because a program keeps its latest links for the page's next
  // start.
  bool program_per_test() const override { return true; }
};

TEST_F(Links, ALaterLaunchOpensItsLinkUnlessItIsTheShownVideo) {
  video("later", full_answer());
  launch_again({app_link(link("later"))});
  wait_shown("options preview");
  EXPECT_EQ(evaluate("document.getElementById('url').value"), js(link("later")));
  EXPECT_EQ(fetches(), "[" + js(link("later")) + "]");

  // The same link again matches the video already shown, so the one-second pause must pass without
  // a second probe.
  launch_again({app_link(link("later"))});
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(fetches(), "[" + js(link("later")) + "]");
  EXPECT_EQ(shown(), "options preview");
}

// Lists of links as the deep-link plug-in announces them to the page.
TEST_F(Links, LinksWithoutAVideoAddressChangeNothingAndALaterLinkReplacesAnEarlierOne) {
  // Emits the event the deep-link plug-in sends, with the links as an array of JavaScript string
  // literals.
  auto deliver = [](const std::vector<std::string>& links) {
    std::string list;
    for (const auto& link : links) list += (list.empty() ? "" : ", ") + js(link);
    evaluate("__SHELL__.event.emit('deep-link://new-url', [" + list + "])");
  };
  // None of these yields a link: there is no url parameter, an empty one, one with no value,
  // another parameter, an empty first url, text that is not a link, and a link that cannot be
  // parsed.
  deliver({"kestrel-bay://open", "kestrel-bay://open?url=", "kestrel-bay://open?url&x=1",
           "kestrel-bay://open?x=" + link("a"), "kestrel-bay://open?url=&url=" + link("a"), "not a link",
           "kestrel-bay://[open?url=" + link("a")});
  // 700 ms outlasts the field's 400 ms wait, so a probe started by a delivered link would already
  // be in the calls.
  std::this_thread::sleep_for(700ms);
  EXPECT_EQ(evaluate("document.getElementById('url').value"), "\"\"");
  EXPECT_EQ(fetches(), "[]");
  EXPECT_EQ(shown(), "");

  video("b", full_answer());
  // The last usable link in a list wins, so only "b" is probed and "a" never reaches the tool.
  deliver({app_link(link("a")), "not a link", app_link(link("b"))});
  wait_shown("options preview");
  EXPECT_EQ(evaluate("document.getElementById('url').value"), js(link("b")));
  EXPECT_EQ(fetches(), "[" + js(link("b")) + "]");
}

class Launch : public PageTest {
 protected:
  // Only installs; each test starts the program itself, so it can pass its own launch arguments.
  void SetUp() override { install(); }
};

TEST_F(Launch, TheLinksItIsOpenedWithAreOpenedInOrderWithPlusSignsAsBlanks) {
  video("second", full_answer());
  // The second link replaces the first, so only "second" is probed; its blanks, encoded as "+",
  // come back as blanks in the field.
  start({app_link(link("first")), app_link(" " + link("second") + " ")});
  // A leading blank is encoded as "+", which is what the decoding above depends on.
  ASSERT_EQ(app_link(" x"), "kestrel-bay://open?url=+x");
  wait_until("document.getElementById('url').value === " + js(" " + link("second") + " "));
  wait_shown("options preview");
  EXPECT_EQ(probes(), std::vector<std::string>{"second"});
}

}  // namespace
}  // namespace page_test
