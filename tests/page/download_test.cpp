// One download at a time: progress, merging, the three outcomes, and links that come in meanwhile.

#include "page_window.h"

#include "fake_tool.h"

#include <thread>

namespace page_test {
namespace {

using kestrel_bay::ytdlp::Choice;

// The byte count that the engine turns into `percent` of the choice's size.
std::string bytes_for(const Choice& choice, int percent) { return std::to_string(*choice.size * percent / 100 + 1); }

class Download : public PageTest {
 protected:
  // Shows the video "abc" and gives its choice of 720p with sound, the second one.
  Choice show_abc() {
    const auto choices = expected_info(full_answer()).choices.video_audio;
    show_video("abc", full_answer());
    click("#qualities .chip:nth-child(2)");
    return choices.at(1);
  }
  // The bar: its text and its fill's width.
  std::string bar() {
    return string(
        "document.getElementById('progress-text').textContent + ' ' + "
        "document.getElementById('progress-fill').style.width");
  }
  // Whether the controls that could start or change a download (field, folder button, download
  // button, mode and quality chips) are disabled: "all", "none", or one x or - for each.
  std::string disabled() {
    return string(R"((() => {
      const flags = [...document.querySelectorAll('#url, #choose-folder, #download, #modes .chip, #qualities .chip')]
        .map((control) => control.disabled);
      return flags.every((flag) => flag) ? 'all' : flags.every((flag) => !flag) ? 'none'
        : flags.map((flag) => (flag ? 'x' : '-')).join('');
    })())");
  }
};

TEST_F(Download, ProgressThenMergingThenTheSavedFile) {
  const Choice choice = show_abc();
  const std::string saved = desktop_->downloads() + "/Клип <br>&amp; [abc].mp4";
  download_script("abc", "echo 'DL 136 " + bytes_for(choice, 25) +
                             " NA'\n"
                             "step quarter\n"
                             "echo 'PP Merger started' >&2\n"
                             "step merged\n"
                             "echo 'DL 140 " +
                             bytes_for(choice, 25) +
                             " NA'\n"
                             "step finish\n"
                             "printf 'media' > \"$work/Клип <br>&amp; [abc].mp4\"\n"
                             "echo \"FILE $work/Клип <br>&amp; [abc].mp4\"\n");
  click("#download");
  EXPECT_EQ(shown(), "options preview progress cancel status");
  EXPECT_EQ(status(), "Скачиваю…");
  EXPECT_EQ(disabled(), "all");
  wait_until("document.getElementById('progress-text').textContent === '25.0%'");
  EXPECT_EQ(bar(), "25.0% 25%");
  EXPECT_EQ(evaluate("calls.at(-1).args"), R"({"url":")" + link("abc") + R"(","format":")" + choice.format +
                                               R"(","size":)" + std::to_string(*choice.size) + R"(,"outputDir":")" +
                                               desktop_->downloads() + R"(","onProgress":")" +
                                               string("calls.at(-1).args.onProgress") + R"("})");
  EXPECT_TRUE(string("calls.at(-1).args.onProgress").starts_with("__CHANNEL__:"));

  release("quarter");
  wait_until("document.getElementById('status').textContent === 'Склеиваю видео и звук…'");
  EXPECT_EQ(status(), "Склеиваю видео и звук…") << "in the muted tone";
  EXPECT_EQ(bar(), "25.0% 25%");
  release("merged");
  wait_until("document.getElementById('progress-text').textContent === '50.0%'");
  EXPECT_EQ(status(), "Склеиваю видео и звук…");

  release("finish");
  wait_answered("download", 1);
  EXPECT_EQ(status(), "success: Готово: " + saved);
  EXPECT_EQ(evaluate("document.getElementById('status').children.length"), "0");
  EXPECT_EQ(bar(), "100.0% 100%");
  EXPECT_EQ(shown(), "options preview progress reveal status");
  EXPECT_EQ(disabled(), "none");
  EXPECT_EQ(kb_test::read_file(saved), "media");
  EXPECT_EQ(downloads(), std::vector<std::string>{choice.format});

  // Mode and quality clicks keep the outcome.
  click("#modes [data-mode=audio]");
  click("#qualities .chip");
  EXPECT_EQ(status(), "success: Готово: " + saved);
  EXPECT_EQ(shown(), "options preview progress reveal status");

  // The file manager opens, whatever the desktop's: the button names none.
  EXPECT_EQ(text("reveal"), "Показать в папке");
  click("#reveal");
  EXPECT_EQ(wait_for_desktop_calls(1), std::vector<std::string>{R"({"call": "ShowItems", "uris": [")" +
                                                                file_uri(saved) + R"("], "startup_id": ""})"});
}

// Messages come in order and before the answer: a burst right up to the end leaves the outcome.
TEST_F(Download, ProgressUpToTheLastMomentLeavesTheOutcomeInPlace) {
  const Choice choice = show_abc();
  download_script("abc", "i=1\nwhile [ $i -le 99 ]; do echo \"DL 136 $((" + std::to_string(*choice.size) +
                             " * i / 100 + 1)) NA\"; i=$((i + 1)); done\n"
                             "echo 'PP Merger started' >&2\nprintf 'media' > \"$work/a [abc].mp4\"\n"
                             "echo \"FILE $work/a [abc].mp4\"\n");
  click("#download");
  wait_answered("download", 1);
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(status(), "success: Готово: " + desktop_->downloads() + "/a [abc].mp4");
  EXPECT_EQ(bar(), "100.0% 100%");
}

TEST_F(Download, CancelHidesTheBarAndSaysSo) {
  const Choice choice = show_abc();
  download_script("abc", "echo 'DL 136 " + bytes_for(choice, 25) + " NA'\nstep never\n");
  click("#download");
  wait_until("document.getElementById('progress-text').textContent === '25.0%'");
  click("#cancel");
  wait_answered("download", 1);
  EXPECT_EQ(status(), "Скачивание отменено.");
  EXPECT_EQ(shown(), "options preview status");
  EXPECT_EQ(disabled(), "none");
  EXPECT_EQ(evaluate("calls.filter((call) => call.command === 'cancel_download').map((call) => call.args)"), "[{}]");
}

TEST_F(Download, AFailureKeepsTheBarAndTheUserMayStartAgain) {
  const Choice choice = show_abc();
  download_script("abc", "echo 'DL 136 " + bytes_for(choice, 25) +
                             " NA'\nstep fail\n"
                             "echo 'ERROR: <i>диск</i> полон' >&2\nexit 1\n");
  click("#download");
  wait_until("document.getElementById('progress-text').textContent === '25.0%'");
  release("fail");
  wait_answered("download", 1);
  EXPECT_EQ(status(), "error: <i>диск</i> полон");
  EXPECT_EQ(evaluate("document.getElementById('status').children.length"), "0");
  EXPECT_EQ(shown(), "options preview progress status");
  EXPECT_EQ(bar(), "25.0% 25%");
  EXPECT_EQ(disabled(), "none");

  // The second run fails at once: what it shows when it starts is read in the same turn as the click.
  EXPECT_EQ(string("document.getElementById('download').click(), "
                   "document.getElementById('status').textContent + ' ' + "
                   "document.getElementById('progress-text').textContent"),
            "Скачиваю… 0.0%");
  wait_answered("download", 2);
  EXPECT_EQ(downloads(), (std::vector<std::string>{choice.format, choice.format}));
}

// With no Downloads folder and none chosen the folder is empty: the download is refused before
// its tool starts, and the page says why.
TEST_F(Download, AnEmptyFolderIsRefusedBeforeTheToolStarts) {
  evaluate("localStorage.setItem('outputDir', '')");
  reload();
  ASSERT_EQ(text("folder"), "");
  show_abc();
  download_script("abc", "printf 'media' > \"$work/a [abc].mp4\"\necho \"FILE $work/a [abc].mp4\"\n");
  click("#download");
  wait_answered("download", 1);
  EXPECT_EQ(status(), "error: Не удалось сохранить файл в : папка не указана");
  EXPECT_EQ(downloads(), std::vector<std::string>{});
}

TEST_F(Download, AnEditWhoseWaitEndsDuringTheDownloadIsProbedAfterIt) {
  show_abc();
  video("next", full_answer());
  download_script("abc", "step finish\nprintf 'media' > \"$work/a [abc].mp4\"\necho \"FILE $work/a [abc].mp4\"\n");
  // The user edits the link and clicks at once, within the field's wait.
  evaluate("(() => { const field = document.getElementById('url'); field.value = " + js(link("next")) +
           "; field.dispatchEvent(new InputEvent('input')); document.getElementById('download').click(); })()");
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  EXPECT_EQ(fetches(), "[" + js(link("abc")) + "]") << "no probe during the download";
  EXPECT_EQ(shown(), "options preview progress cancel status");

  release("finish");
  wait_answered("download", 1);
  wait_until("calls.at(-1).command === 'fetch_video' && calls.at(-1).settled");
  EXPECT_EQ(fetches(), "[" + js(link("abc")) + "," + js(link("next")) + "]");
  EXPECT_GE(std::stod(evaluate("calls.at(-1).at - calls.find((call) => call.command === 'download').settledAt")), 400);
  EXPECT_EQ(shown(), "options preview");
  EXPECT_EQ(status(), "");
}

class LinksDuringADownload : public Download {
 protected:
  bool program_per_test() const override { return true; }
};

TEST_F(LinksDuringADownload, WaitAndOnlyTheLatestIsOpenedAfterIt) {
  show_abc();
  video("later", full_answer());
  download_script("abc", "step abc-done\nprintf 'media' > \"$work/a [abc].mp4\"\necho \"FILE $work/a [abc].mp4\"\n");
  click("#download");
  launch_again({app_link(link("earlier"))});
  launch_again({app_link(link("later"))});
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(evaluate("document.getElementById('url').value"), js(link("abc"))) << "the field waits too";
  EXPECT_EQ(fetches(), "[" + js(link("abc")) + "]");
  release("abc-done");
  wait_answered("download", 1);
  EXPECT_EQ(evaluate("document.getElementById('url').value"), js(link("later")));
  wait_until("calls.at(-1).command === 'fetch_video' && calls.at(-1).settled");
  EXPECT_EQ(fetches(), "[" + js(link("abc")) + "," + js(link("later")) + "]");
  EXPECT_EQ(shown(), "options preview");

  // The shown video's own link, opened during a download, changes nothing after it.
  download_script("later",
                  "step later-done\nprintf 'media' > \"$work/b [later].mp4\"\necho \"FILE $work/b [later].mp4\"\n");
  click("#download");
  launch_again({app_link(link("later"))});
  std::this_thread::sleep_for(1s);
  release("later-done");
  wait_answered("download", 2);
  std::this_thread::sleep_for(700ms);
  EXPECT_EQ(fetches(), "[" + js(link("abc")) + "," + js(link("later")) + "]");
  EXPECT_EQ(status(), "success: Готово: " + desktop_->downloads() + "/b [later].mp4");
}

}  // namespace
}  // namespace page_test
