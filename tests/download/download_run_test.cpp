/*
 * Runs run_download end to end against scenario scripts that play the tool's part, each told where
 * to write by KB_WORK_DIR and where to leave evidence by KB_STATE. The tests check the arguments
 * passed, which FILE line is taken, how a failure's message is chosen from the exit and the error
 * stream, the messages sent to the sink, and how the reported file reaches the output folder under
 * a free name. Other tests cover refusals before the tool starts, moves across volumes through
 * /dev/shm, processes the tool leaves behind, and floods that would hang a reader of one stream at
 * a time. run blocks on the coroutine; start spawns it on a strand so that a hang becomes a
 * bounded wait.
 */
#include "ytdlp/download.h"
#include "ytdlp/tool_command.h"

#include "download_fixture.h"
#include "platform/async_runtime.h"
#include "platform/finish_child.h"
#include "support/file_system_seam.h"
#include "support/waiting.h"

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>

namespace {

namespace fs = std::filesystem;
using kb_test::folder_entries;
using kb_test::read_file;
using kb_test::ScratchFolder;
using kb_test::TmpdirOverride;
using kestrel_bay::ytdlp::DownloadResult;
using kestrel_bay::ytdlp::missing_file_error;
using kestrel_bay::ytdlp::ProgressSink;
using kestrel_bay::ytdlp::run_download;
using platform::async::block_on;

// Every run but one uses this YouTube link; the non-YouTube link tried below is refused before the
// tool runs.
constexpr const char* link = "https://www.youtube.com/watch?v=abc123";

class DownloadRunTest : public kb_test::DownloadFixture {
 protected:
  // A scenario that saves one file of that name and reports it.
  static void saving_scenario(const std::string& name, const std::string& file_name) {
    // The script writes the text media under file_name in the work folder, then prints a FILE line
    // with its full path, the line run_download takes as the saved file.
    tool_->scenario(name, "printf 'media' > \"$KB_WORK_DIR/" + file_name + "\"\n" + "echo \"FILE $KB_WORK_DIR/" +
                              file_name + "\"\n");
  }

  // Defaults: no known size, the fixture's output folder, and the fixture's sink unless one is
  // passed; active_ is the fixture's slot for the current download's cancel signal.
  DownloadResult run(const std::string& format, std::optional<std::uint64_t> size = std::nullopt,
                     std::optional<std::string> output_dir = std::nullopt, ProgressSink* sink = nullptr) {
    // block_on waits for the coroutine to end, so a hanging tool would stall the test; the tests
    // that guard against hangs use start instead.
    return block_on(
        run_download(link, format, size, output_dir.value_or(output_.path()), sink ? *sink : sink_, active_));
  }

  // A download started on the runtime, whose end the test waits for a bounded time, so that a hang
  // fails instead of stalling.
  std::future<DownloadResult> start(const std::string& format, const std::string& output_dir) {
    // use_future turns the coroutine into a std::future, so the caller can wait_for a limit and
    // fail on timeout.
    return asio::co_spawn(platform::async::AsyncRuntime::instance().new_strand(),
                          run_download(link, format, std::nullopt, output_dir, sink_, active_), asio::use_future);
  }
};

TEST_F(DownloadRunTest, PassesTheSharedAndTheDownloadsOwnArgumentsInOrder) {
  // Each argument is written NUL-terminated, so arguments holding spaces or newlines stay apart,
  // and the work folder the tool was given is recorded too.
  tool_->scenario("args",
                  "printf '%s\\0' \"$@\" > \"$KB_STATE/argv\"\nprintf '%s' \"$KB_WORK_DIR\" > \"$KB_STATE/work\"\n");
  run("args");
  const auto arguments = kb_test::read_nul_terminated(tool_->state_dir() + "/argv");
  const std::string tools = kestrel_bay::ytdlp::tools_dir();
  const std::string work_dir = read_file(tool_->state_dir() + "/work");
  // The work folder lies inside temp_ with a name starting with .tmp; tests below move it
  // elsewhere by overriding TMPDIR.
  EXPECT_TRUE(work_dir.starts_with(temp_.path() + "/.tmp")) << work_dir;
  // Order matters: the shared options first, then the format, the output template, --paths with
  // the work folder, and the link last. The progress templates define the DL and PP lines the
  // readers parse; a DL line carries the format id, the downloaded bytes, and the total or else
  // its estimate.
  const std::vector<std::string> expected = {
      "--ignore-config",
      "--no-playlist",
      "--js-runtimes",
      "deno:" + tools + "/deno",
      "--ffmpeg-location",
      tools,
      "--newline",
      "--progress",
      "--progress-template",
      "download:DL %(info.format_id)s %(progress.downloaded_bytes)s "
      "%(progress.total_bytes,progress.total_bytes_estimate)s",
      "--progress-template",
      "postprocess:PP %(progress.postprocessor)s %(progress.status)s",
      "--print",
      "after_move:FILE %(filepath)s",
      "--merge-output-format",
      "mp4/webm/mkv",
      "--format",
      "args",
      "--output",
      "%(title).180B [%(id)s].%(ext)s",
      "--paths",
      work_dir,
      link,
  };
  EXPECT_EQ(arguments, expected);
}

TEST_F(DownloadRunTest, SavesTheFileOfTheLastFileLineWholeWithItsSpaces) {
  tool_->scenario("two_files", R"(
printf 'first' > "$KB_WORK_DIR/first.mp4"
printf 'second' > "$KB_WORK_DIR/Second  clip [id].mp4"
echo "FILE $KB_WORK_DIR/first.mp4"
echo "FILE $KB_WORK_DIR/Second  clip [id].mp4"
)");
  const auto result = run("two_files");
  ASSERT_TRUE(result) << result.error();
  // Only the last FILE line counts, and its path is the whole rest of the line, double space
  // included; the first file, though written, is not moved out.
  EXPECT_EQ(*result, output_.path() + "/Second  clip [id].mp4");
  EXPECT_EQ(read_file(**result), "second");
  EXPECT_EQ(folder_entries(output_.path()), std::vector<std::string>{"Second  clip [id].mp4"});
}

TEST_F(DownloadRunTest, JudgesTheEndingFromStatusFileLineAndKeptErrorText) {
  struct Case {
    const char* name;
    const char* script;
    const char* message;
  };
  // Without a FILE line a zero exit still fails; a non-zero exit fails even after a FILE line; the
  // text after the last ERROR: prefix wins; with no ERROR line the error stream trimmed at both
  // ends is used, PP lines left out; with nothing kept, or when killed, the general failure
  // message is given. A line that is not UTF-8 stops the error reader, so a later ERROR line is
  // never seen.
  const Case cases[] = {
      {"no_file_ok", "echo 'DL f 1 2'\necho 'some other line'\n", "yt-dlp не сообщил, куда сохранил файл."},
      {"file_but_failed",
       "printf 'x' > \"$KB_WORK_DIR/x.mp4\"\necho \"FILE $KB_WORK_DIR/x.mp4\"\n"
       "echo 'ERROR: Unsupported URL' >&2\nexit 1\n",
       "Unsupported URL"},
      {"last_error_line", "printf 'WARNING: slow\\nERROR: first\\nERROR: real reason\\nlater\\n' >&2\nexit 1\n",
       "real reason"},
      {"no_error_line", "printf '  just text \\nmore\\n\\n' >&2\nexit 2\n", "just text \nmore"},
      {"postprocess_lines_are_not_error_text",
       "printf 'PP Merger finished\\nboom\\nPP FixupM4a started\\n' >&2\nexit 1\n", "boom"},
      {"silent_failure", "exit 1\n", "yt-dlp завершился с ошибкой."},
      {"killed", "kill -9 $$\n", "yt-dlp завершился с ошибкой."},
      {"broken_error_line_ends_the_reader", "printf 'ERROR: shown\\n\\377\\nERROR: never read\\n' >&2\nexit 1\n",
       "shown"},
  };
  for (const auto& c : cases) {
    tool_->scenario(c.name, c.script);
    const auto result = run(c.name);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error(), c.message) << c.name;
  }
  EXPECT_EQ(missing_file_error(), "yt-dlp не сообщил, куда сохранил файл.");
  // The size counts UTF-8 bytes: 25 Cyrillic letters at two bytes each plus 13 ASCII bytes make
  // 63.
  EXPECT_EQ(missing_file_error().size(), 63u);
}

// The invalid bytes stop the output reader right after the first DL line, 5 of 10 or 50 percent,
// so the later DL and FILE lines are never seen and the run answers the missing file message; the
// error stream's PP line is still read and sends merging.
TEST_F(DownloadRunTest, ABrokenOutputLineEndsThatReaderOnly) {
  tool_->scenario("broken_output", R"(
printf 'x' > "$KB_WORK_DIR/x.mp4"
printf 'DL f 5 10\n\377\376\nDL f 8 10\nFILE %s\n' "$KB_WORK_DIR/x.mp4"
printf 'PP Merger started\n' >&2
)");
  const auto result = run("broken_output");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), missing_file_error());
  // The two streams are read side by side: their messages may come in either order.
  auto messages = sink_.messages();
  std::sort(messages.begin(), messages.end());
  EXPECT_EQ(messages,
            (std::vector<std::string>{R"({"stage":"downloading","percent":50.0})", R"({"stage":"merging"})"}));
}

TEST_F(DownloadRunTest, SendsProgressAndAMergingMessageForEachMergerStart) {
  tool_->scenario("merging", R"(
printf 'DL v 250 750\nDL v 750 750\nnoise\n'
printf 'PP Merger started\nPP Merger finished\nPP FixupM4a started\nPP Merger started\n' >&2
printf 'DL a 250 250\n'
printf 'm' > "$KB_WORK_DIR/clip [id].mp4"
echo "FILE $KB_WORK_DIR/clip [id].mp4"
)");
  // With size 1000, 250 and 750 bytes of v give 25 and 75, and the a format's 250 brings the sum
  // to 1000, giving 100; the given size is the denominator.
  const auto result = run("merging", 1000);
  ASSERT_TRUE(result) << result.error();
  std::vector<std::string> downloading;
  int merging = 0;
  for (const auto& message : sink_.messages()) {
    if (message == R"({"stage":"merging"})") ++merging;
    else downloading.push_back(message);
  }
  // Each Merger started line sends one merging message; finished lines and other postprocessors
  // send none.
  EXPECT_EQ(merging, 2);
  // The a format's progress comes after the merger lines, yet the percentages still only rise.
  EXPECT_EQ(downloading, (std::vector<std::string>{R"({"stage":"downloading","percent":25.0})",
                                                   R"({"stage":"downloading","percent":75.0})",
                                                   R"({"stage":"downloading","percent":100.0})"}));
}

TEST_F(DownloadRunTest, APageThatIsGoneStopsNothing) {
  kb_test::BrokenSink broken;
  tool_->scenario("progress_then_save", R"(
printf 'DL v 5 10\nDL v 10 10\n'
printf 'PP Merger started\n' >&2
printf 'm' > "$KB_WORK_DIR/clip.mp4"
echo "FILE $KB_WORK_DIR/clip.mp4"
)");
  // Progress and merging messages go to a broken sink; its failure must not stop the run or the
  // save.
  const auto result = run("progress_then_save", std::nullopt, std::nullopt, &broken);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, output_.path() + "/clip.mp4");
}

TEST_F(DownloadRunTest, TakesTheFirstFreeName) {
  struct Case {
    const char* name;
    const char* file_name;
    std::vector<const char*> taken;
    const char* saved;
  };
  // The free name puts " (n)" before the last dot, counting from 1 and taking the lowest free
  // number, so a gap at 1 is used before 3. A name with no dot, or whose only dot leads, takes the
  // suffix at its end; a trailing dot stays after the suffix. A folder holds a name just as a file
  // does.
  const Case cases[] = {
      {"plain", "clip [id].mp4", {}, "clip [id].mp4"},
      {"one_taken", "clip [id].mp4", {"clip [id].mp4"}, "clip [id] (1).mp4"},
      {"two_taken", "clip [id].mp4", {"clip [id].mp4", "clip [id] (1).mp4"}, "clip [id] (2).mp4"},
      {"gap_is_used", "clip.webm", {"clip.webm", "clip (2).webm"}, "clip (1).webm"},
      {"no_extension", "noext", {"noext"}, "noext (1)"},
      {"leading_dot", ".hidden", {".hidden"}, ".hidden (1)"},
      {"ends_in_dot", "dotted.", {"dotted."}, "dotted (1)."},
      {"taken_by_a_folder", "clip.mkv", {"clip.mkv/"}, "clip (1).mkv"},
  };
  for (const auto& c : cases) {
    ScratchFolder output;
    // A trailing slash in a taken name means a folder is made there instead of a file.
    for (const std::string taken : c.taken) {
      if (taken.ends_with('/')) fs::create_directory(output.path() + "/" + taken);
      else kb_test::write_file(output.path() + "/" + taken, "older");
    }
    saving_scenario(c.name, c.file_name);
    const auto result = run(c.name, std::nullopt, output.path());
    ASSERT_TRUE(result) << c.name << ": " << result.error();
    EXPECT_EQ(*result, output.path() + "/" + c.saved) << c.name;
    EXPECT_EQ(read_file(**result), "media") << c.name;
    // Every file that held a name keeps its older content, so nothing was overwritten.
    for (const std::string taken : c.taken) {
      if (taken.ends_with('/')) continue;
      EXPECT_EQ(read_file(output.path() + "/" + taken), "older") << c.name;
    }
  }
}

// Something that appears under the free name after its look-up must not be replaced: a
// dangling link passes the look-up (its status cannot be had) but is there for the move.
TEST_F(DownloadRunTest, NeverReplacesWhatAppearsUnderTheChosenName) {
  // Once with the work folder on the output's volume and once under /dev/shm, so the rename and
  // the copy across volumes both meet the dangling link.
  for (const bool other_volume : {false, true}) {
    if (other_volume && !fs::is_directory("/dev/shm")) continue;
    ScratchFolder shm_temp("/dev/shm");
    std::optional<TmpdirOverride> on_shm;
    if (other_volume) on_shm.emplace(shm_temp.path());
    ScratchFolder output;
    fs::create_symlink(output.path() + "/nowhere", output.path() + "/clip.mp4");
    saving_scenario("raced", "clip.mp4");
    const auto result = run("raced", std::nullopt, output.path());
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, output.path() + "/clip (1).mp4");
    EXPECT_EQ(read_file(**result), "media");
    EXPECT_TRUE(fs::is_symlink(output.path() + "/clip.mp4"));
    // Had the move followed the link, nowhere would now exist.
    EXPECT_FALSE(fs::exists(output.path() + "/nowhere"));
    if (other_volume) {
      EXPECT_EQ(folder_entries(shm_temp.path()), std::vector<std::string>{});
    }
  }
}

// The nested folders a/b/c do not exist yet and must all be made before the move.
TEST_F(DownloadRunTest, CreatesTheOutputFolderWithItsParents) {
  saving_scenario("deep", "clip.mp4");
  const std::string deep = output_.path() + "/a/b/c";
  const auto result = run("deep", std::nullopt, deep);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, deep + "/clip.mp4");
  EXPECT_EQ(read_file(**result), "media");
}

TEST_F(DownloadRunTest, AnOutputFolderThatIsAFileFailsWithTheSaveMessage) {
  saving_scenario("onto_file", "clip.mp4");
  const std::string file = output_.path() + "/plain file";
  kb_test::write_file(file, "x");
  const auto result = run("onto_file", std::nullopt, file);
  ASSERT_FALSE(result);
  // The error text and number, 17 for File exists, come from the OS, after the folder's path.
  EXPECT_EQ(result.error(), "Не удалось сохранить файл в " + file + ": File exists (os error 17)");
}

// With TMPDIR on /dev/shm the work folder lies on another volume from the output, so the file must
// be copied, keep its size and 0640 mode, and leave the temporary folder empty.
TEST_F(DownloadRunTest, SavesToAnotherVolumeThroughTheCopy) {
  if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
  ScratchFolder shm_temp("/dev/shm");
  TmpdirOverride on_shm(shm_temp.path());
  tool_->scenario("big_on_shm", R"(
head -c 3000000 /dev/zero > "$KB_WORK_DIR/big.mkv"
chmod 640 "$KB_WORK_DIR/big.mkv"
echo "FILE $KB_WORK_DIR/big.mkv"
)");
  const auto result = run("big_on_shm");
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, output_.path() + "/big.mkv");
  EXPECT_EQ(fs::file_size(**result), 3000000u);
  EXPECT_EQ(fs::status(**result).permissions(), fs::perms(0640));
  EXPECT_EQ(folder_entries(shm_temp.path()), std::vector<std::string>{});
}

TEST_F(DownloadRunTest, FailuresBeforeTheToolRunsAnswerTheirMessages) {
  {
    // TMPDIR names a folder that does not exist, so making the work folder fails and its message
    // names the .tmp path; only the start is compared because the rest of the name varies.
    TmpdirOverride missing(temp_.path() + "/missing");
    const auto result = run("unused");
    ASSERT_FALSE(result);
    const std::string start = "Не удалось создать временную папку: No such file or directory (os error 2) at path \"" +
                              temp_.path() + "/missing/.tmp";
    EXPECT_TRUE(result.error().starts_with(start)) << result.error();
  }
  const std::string tool = kestrel_bay::ytdlp::tools_dir() + "/yt-dlp";
  // Moving the tool aside makes starting it fail; it is put back before any assertion, so a failed
  // check cannot leave later tests without it.
  fs::rename(tool, tool + ".away");
  const auto result = run("unused");
  fs::rename(tool + ".away", tool);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Не удалось запустить yt-dlp: No such file or directory (os error 2)");
}

TEST_F(DownloadRunTest, ABadLinkAnswersItsMessageAndLeavesTheSlotAlone) {
  // The slot already holds an earlier download's signal; the refused link must leave it there, so
  // cancelling afterwards still fires that earlier signal.
  auto [earlier, earlier_receiver] = platform::signal::make_cancel_signal();
  active_.store(std::move(earlier));
  const auto result =
      block_on(run_download("https://example.com/v", "unused", std::nullopt, output_.path(), sink_, active_));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Поддерживаются только ссылки YouTube.");
  kestrel_bay::ytdlp::cancel_download(active_);
  EXPECT_EQ(block_on(earlier_receiver.wait()), platform::signal::CancelOutcome::fired);
}

// A folder that is empty (no Downloads folder known), relative or cut short by a NUL is refused
// before anything happens: no signal stored, no temporary folder (the missing temporary directory
// would answer otherwise), no tool started, nothing saved anywhere.
TEST_F(DownloadRunTest, RefusesAnOutputFolderThatIsEmptyRelativeOrHoldsANulBeforeStartingAnything) {
  tool_->scenario("records_start",
                  "touch \"$KB_STATE/started\"\nprintf 'media' > \"$KB_WORK_DIR/clip.mp4\"\n"
                  "echo \"FILE $KB_WORK_DIR/clip.mp4\"\n");
  // ./ counts as relative too; the NUL case is built with std::string(1, '\0') because a literal
  // would end at the NUL.
  const std::pair<std::string, const char*> cases[] = {
      {"", "папка не указана"},
      {"kb-relative/dir", "нужен полный путь к папке"},
      {"./", "нужен полный путь к папке"},
      {output_.path() + std::string(1, '\0') + "/cut", "в пути к папке есть нулевой символ"},
  };
  TmpdirOverride missing(temp_.path() + "/missing");
  for (const auto& [dir, reason] : cases) {
    auto [earlier, earlier_receiver] = platform::signal::make_cancel_signal();
    active_.store(std::move(earlier));
    const auto result = run("records_start", std::nullopt, dir);
    ASSERT_FALSE(result) << dir;
    EXPECT_EQ(result.error(), "Не удалось сохранить файл в " + dir + ": " + reason);
    kestrel_bay::ytdlp::cancel_download(active_);
    EXPECT_EQ(block_on(earlier_receiver.wait()), platform::signal::CancelOutcome::fired) << dir;
  }
  // The tool never started, and the relative path was not created against the current folder.
  EXPECT_FALSE(fs::exists(tool_->state_dir() + "/started"));
  EXPECT_FALSE(fs::exists("kb-relative"));
  EXPECT_EQ(folder_entries(output_.path()), std::vector<std::string>{});
}

// Only a regular file of the tool's own temporary folder is saved. A report naming anything else
// answers as if no file had been reported, and leaves what it named where it was.
TEST_F(DownloadRunTest, SavesOnlyARegularFileInsideTheTemporaryFolder) {
  // Files outside the work folder that a report may name; each case rewrites them and checks they
  // are left unchanged.
  const std::string victim = tool_->state_dir() + "/victim.mp4";
  const std::string next_to_work = temp_.path() + "/beside.mp4";
  struct Case {
    const char* name;
    std::string script;
    const char* saved;  // none: refused
  };
  const std::string clip = "printf 'media' > \"$KB_WORK_DIR/clip.mp4\"\n";
  // Refused: a path outside, a link to outside, the folder itself with or without a trailing dot,
  // a folder named like a file, a .. escaping the folder, a sibling whose name only starts with
  // the work folder's, a path cut by a NUL, and a relative path. A . or a .. that stays inside is
  // accepted.
  const Case cases[] = {
      {"outside", "echo \"FILE $KB_STATE/victim.mp4\"\n", nullptr},
      {"link_outside",
       "ln -s \"$KB_STATE/victim.mp4\" \"$KB_WORK_DIR/clip.mp4\"\necho \"FILE $KB_WORK_DIR/clip.mp4\"\n", nullptr},
      {"the_folder", clip + "echo \"FILE $KB_WORK_DIR/.\"\n", nullptr},
      {"the_folder_bare", clip + "echo \"FILE $KB_WORK_DIR\"\n", nullptr},
      {"a_subfolder", "mkdir \"$KB_WORK_DIR/sub.mp4\"\necho \"FILE $KB_WORK_DIR/sub.mp4\"\n", nullptr},
      {"up_and_out", "mkdir \"$KB_WORK_DIR/sub\"\necho \"FILE $KB_WORK_DIR/sub/../../beside.mp4\"\n", nullptr},
      {"sibling_sharing_the_prefix",
       "mkdir \"${KB_WORK_DIR}x\"\nprintf 'media' > \"${KB_WORK_DIR}x/f.mp4\"\necho \"FILE ${KB_WORK_DIR}x/f.mp4\"\n",
       nullptr},
      {"cut_by_a_nul", clip + "printf 'FILE %s\\000.part\\n' \"$KB_WORK_DIR/clip.mp4\"\n", nullptr},
      {"relative", "cd \"$KB_WORK_DIR\"\n" + clip + "echo 'FILE clip.mp4'\n", nullptr},
      {"dot_inside", clip + "echo \"FILE $KB_WORK_DIR/./clip.mp4\"\n", "clip.mp4"},
      {"in_a_subfolder",
       "mkdir \"$KB_WORK_DIR/sub\"\nprintf 'media' > \"$KB_WORK_DIR/sub/clip.mp4\"\n"
       "echo \"FILE $KB_WORK_DIR/sub/../sub/clip.mp4\"\n",
       "clip.mp4"},
  };
  for (const auto& c : cases) {
    kb_test::write_file(victim, "a user's file");
    kb_test::write_file(next_to_work, "a user's file");
    tool_->scenario(c.name, c.script);
    ScratchFolder output;
    const auto result = run(c.name, std::nullopt, output.path());
    // A success carries an optional path; an empty one becomes saved nothing, which matches
    // neither expectation.
    const std::string outcome = result ? "saved " + result->value_or("nothing") : result.error();
    if (c.saved) {
      EXPECT_EQ(outcome, "saved " + output.path() + "/" + c.saved) << c.name;
      EXPECT_EQ(read_file(output.path() + "/" + c.saved), "media") << c.name;
    } else {
      EXPECT_EQ(outcome, missing_file_error()) << c.name;
      EXPECT_EQ(folder_entries(output.path()), std::vector<std::string>{}) << c.name;
    }
    EXPECT_EQ(read_file(victim), "a user's file") << c.name;
    EXPECT_EQ(read_file(next_to_work), "a user's file") << c.name;
    // What the scenario left beside its temporary folder.
    for (const auto& entry : folder_entries(temp_.path())) fs::remove_all(temp_.path() + "/" + entry);
  }
  fs::remove(victim);
}

// A temporary directory reached through a link, as it often is: the tool reports the path it was
// given, and its file is its own.
TEST_F(DownloadRunTest, SavesFromATemporaryDirectoryReachedThroughALink) {
  ScratchFolder links;
  fs::create_directory_symlink(temp_.path(), links.path() + "/tmp");
  TmpdirOverride linked(links.path() + "/tmp");
  saving_scenario("linked_tmp", "clip.mp4");
  const auto result = run("linked_tmp");
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, output_.path() + "/clip.mp4");
}

// The rename across volumes fails first; the copy's failure is the one that tells the user why.
TEST_F(DownloadRunTest, AFailedCopyToAnotherVolumeAnswersTheCopysErrorAndLeavesNothing) {
  if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
  ScratchFolder shm_temp("/dev/shm");
  TmpdirOverride on_shm(shm_temp.path());
  // The tool lifts the limit for itself; only the copy meets it.
  tool_->scenario("too_large", R"(
ulimit -S -f $(ulimit -H -f)
head -c 65536 /dev/zero > "$KB_WORK_DIR/big.mp4"
echo "FILE $KB_WORK_DIR/big.mp4"
)");
  const auto result = [&] {
    // FileSizeLimit lowers the limit only while the lambda runs; the result is kept outside it, so
    // the assertions run with the limit restored.
    kb_test::FileSizeLimit small(8 * 1024);
    return run("too_large");
  }();
  ASSERT_FALSE(result);
  // Error 27 is File too large: writing past the limit fails the copy, and both the partial copy
  // and the temporary folder must be gone.
  EXPECT_EQ(result.error(), "Не удалось сохранить файл в " + output_.path() + ": File too large (os error 27)");
  EXPECT_EQ(folder_entries(output_.path()), std::vector<std::string>{});
  EXPECT_EQ(folder_entries(shm_temp.path()), std::vector<std::string>{});
}

// However little the file system offers, the file is saved under the first free name and never
// replaces what stands there; and whatever way it takes, the file is flushed before it gets its
// name, so that a power loss cannot leave a name on a cut-short file.
TEST_F(DownloadRunTest, SavesWhateverTheFileSystemRefusesAndNamesOnlyAFlushedFile) {
  struct Case {
    const char* name;
    kb_test::Refusals refused;
  };
  // Each case makes the seam refuse one more way of placing the file, down to plain files only.
  const Case cases[] = {
      {"all_calls", {}},
      {"no_unnamed_files", {.unnamed_files = true}},
      {"no_no_replace_rename", {.unnamed_files = true, .no_replace_rename = true}},
      {"neither_rename_nor_links", {.no_replace_rename = true, .hard_links = true}},
      {"plain_files_only", {.unnamed_files = true, .no_replace_rename = true, .hard_links = true}},
  };
  saving_scenario("flushed", "clip.mp4");
  for (const bool other_volume : {false, true}) {
    if (other_volume && !fs::is_directory("/dev/shm")) continue;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (other_volume ? " from another volume" : " on one volume"));
      ScratchFolder shm_temp("/dev/shm");
      std::optional<TmpdirOverride> on_shm;
      if (other_volume) on_shm.emplace(shm_temp.path());
      ScratchFolder output;
      kb_test::write_file(output.path() + "/clip.mp4", "older");
      kb_test::FileSystemSeam seam(c.refused);
      const auto result = run("flushed", std::nullopt, output.path());
      ASSERT_TRUE(result) << result.error();
      EXPECT_EQ(*result, output.path() + "/clip (1).mp4");
      EXPECT_EQ(read_file(output.path() + "/clip (1).mp4"), "media");
      EXPECT_EQ(read_file(output.path() + "/clip.mp4"), "older");
      EXPECT_EQ(folder_entries(output.path()), (std::vector<std::string>{"clip (1).mp4", "clip.mp4"}));
      // The seam must have seen at least one name given, and no name given before its file was
      // flushed.
      EXPECT_GT(seam.names_given(), 0);
      EXPECT_EQ(seam.named_before_flush(), std::vector<std::string>{});
      // Only these combinations are required to have met a refused call; in the others a refused
      // call may never be reached.
      if (c.refused.hard_links || (other_volume && c.refused.unnamed_files)) {
        EXPECT_GT(seam.refusals(), 0);
      }
    }
  }
}

// The tool saves its file and exits, but a process it started keeps its output open: the run
// still saves the file a bounded time after the exit, and the process goes with the tool's group.
TEST_F(DownloadRunTest, AToolThatExitsWhileAProcessItStartedHoldsItsOutputStillSaves) {
  // The background sleep inherits the output pipe and keeps it open after the tool exits, so the
  // output reader sees no end of file.
  tool_->scenario("held_open", R"(
printf 'media' > "$KB_WORK_DIR/clip.mp4"
echo "FILE $KB_WORK_DIR/clip.mp4"
sleep 300 &
echo $! > "$KB_STATE/holder"
)");
  auto running = start("held_open", output_.path());
  // The wait allows drain_bound plus a margin, the time within which the run gives up on the held
  // pipe.
  ASSERT_EQ(running.wait_for(platform::process::drain_bound + std::chrono::seconds(10)), std::future_status::ready);
  const auto result = running.get();
  ASSERT_TRUE(result && *result) << (result ? "cancelled" : result.error());
  EXPECT_EQ(read_file(**result), "media");
  // The holder's pid is read back to see that ending the tool's group took the sleep too.
  const pid_t holder = std::stoi(read_file(tool_->state_dir() + "/holder"));
  EXPECT_TRUE(kb_test::eventually([&] { return !kb_test::is_alive(holder); }, std::chrono::seconds(10),
                                  std::chrono::milliseconds(10)));
}

// A process the tool started that holds none of its streams goes with the tool's group when the run
// ends, however the tool ended: nothing of it outlives the run (yt-dlp dying while ffmpeg merges).
TEST_F(DownloadRunTest, NothingTheToolStartedOutlivesTheRun) {
  // The sleep sends both its streams to /dev/null, so it holds no pipe of the run and only ending
  // the group can stop it.
  const std::string leave_a_process = "sleep 300 >/dev/null 2>&1 &\necho $! > \"$KB_STATE/holder\"\n";
  const std::pair<const char*, std::string> cases[] = {
      {"leaves_and_saves",
       leave_a_process + "printf 'media' > \"$KB_WORK_DIR/clip.mp4\"\necho \"FILE $KB_WORK_DIR/clip.mp4\"\n"},
      {"leaves_and_fails", leave_a_process + "echo 'ERROR: boom' >&2\nexit 1\n"},
      {"leaves_and_dies", leave_a_process + "kill -KILL $$\n"},
  };
  for (const auto& [name, script] : cases) {
    tool_->scenario(name, script);
    ScratchFolder output;
    (void)run(name, std::nullopt, output.path());
    const pid_t holder = std::stoi(read_file(tool_->state_dir() + "/holder"));
    // If the check fails, the SIGKILL after it still stops the holder so it does not outlive the
    // test.
    EXPECT_TRUE(kb_test::eventually([&] { return !kb_test::is_alive(holder); }, std::chrono::seconds(10),
                                    std::chrono::milliseconds(10)))
        << name;
    ::kill(holder, SIGKILL);
  }
}

// A line that is not UTF-8 ends the reading of its stream and closes the pipe, so a tool that then
// writes far more than a pipe holds meets the closed end instead of waiting for ever.
TEST_F(DownloadRunTest, ABrokenLineThenAFloodOnEitherStreamStillEnds) {
  // A DL line, a line of one invalid byte, then a million zero bytes, more than a pipe holds; the
  // reader stops at the invalid line and closes its end.
  const std::string flood = "printf 'DL f 1 2\\n\\377\\n'; head -c 1000000 /dev/zero";
  const struct {
    const char* name;
    std::string script;
    const char* answer;
  } cases[] = {
      // The tool dies of the closed pipe, so it ends unsuccessfully and without a word.
      {"flood_on_output", flood + "\n", "yt-dlp завершился с ошибкой."},
      {"flood_on_errors",
       "(" + flood + ") >&2\nprintf 'media' > \"$KB_WORK_DIR/clip.mp4\"\necho \"FILE $KB_WORK_DIR/clip.mp4\"\n",
       "saved"},
  };
  for (const auto& c : cases) {
    tool_->scenario(c.name, c.script);
    ScratchFolder output;
    auto running = start(c.name, output.path());
    // Sixty seconds bounds the wait, so a hang fails this case instead of stalling the suite.
    ASSERT_EQ(running.wait_for(std::chrono::seconds(60)), std::future_status::ready) << c.name;
    const auto result = running.get();
    EXPECT_EQ(result ? "saved" : result.error(), c.answer) << c.name;
  }
}

// Both streams far beyond a pipe's buffer: reading one to its end before the other would hang.
TEST_F(DownloadRunTest, HundredsOfMegabytesOnBothStreamsFinishWithoutAHang) {
  // 5555556 DL lines of 18 bytes and 6666667 warning lines of 15 bytes make just over 100
  // megabytes on each stream, both written at once.
  tool_->scenario("flood", R"(
yes 'DL f 1 1000000000' | head -n 5555556 &
yes 'warning: flood' | head -n 6666667 >&2
wait
printf 'm' > "$KB_WORK_DIR/flood.mp4"
echo "FILE $KB_WORK_DIR/flood.mp4"
)");
  const auto result = run("flood");
  // The error text is cut to 200 characters because it may hold the flood of warnings.
  ASSERT_TRUE(result) << result.error().substr(0, 200);
  EXPECT_EQ(*result, output_.path() + "/flood.mp4");
}

}  // namespace
