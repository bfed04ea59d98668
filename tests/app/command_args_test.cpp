// Decoding the page's arguments: the values handed on, and the exact texts of every refusal.

#include "command_args.h"

#include "shell/progress_channel.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using kestrel_bay::decode_download_args;
using kestrel_bay::decode_fetch_video_args;

// Checks decode_fetch_video_args and decode_download_args against JSON and bytes payloads,
// comparing each refusal text in full rather than just the failure. Most expected errors are built
// with refusal, and each table of Refused rows goes through one loop that asserts failure and then
// the exact text. decode_download_args also takes main_window as its calling window.
const shell::CallingWindow main_window("main", "kb://localhost/index.html", true, {});

// Wraps any text as the JSON form of shell::Payload; the text need not be valid JSON, which the
// malformed-payload tests rely on.
shell::Payload json(std::string text) { return shell::JsonPayload{std::move(text)}; }

// The shared shape of argument refusals: for example refusal("url", "fetch_video", "x") gives
// "invalid args `url` for command `fetch_video`: x".
std::string refusal(std::string_view key, std::string_view command, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

// One table row: the payload text handed to the decoder and the whole error text expected back.
struct Refused {
  const char* payload;
  std::string expected;
};

// Keys other than url are ignored, and the string's escapes are decoded, so \" arrives as a plain
// quote.
TEST(FetchVideoArgs, TakesTheUrlText) {
  auto args = decode_fetch_video_args(json(R"({"other":1,"url":"https://youtu.be/x \"q\""})"));
  ASSERT_TRUE(args) << args.error();
  EXPECT_EQ(args->url, "https://youtu.be/x \"q\"");
}

TEST(FetchVideoArgs, RefusesAMissingOrMistypedUrl) {
  const auto missing = refusal("url", "fetch_video", "command fetch_video missing required key url");
  // The reason names what was found: numbers and booleans with their value in backticks, null,
  // sequence and map without one.
  const auto wrong = [](std::string_view found) {
    return refusal("url", "fetch_video", "invalid type: " + std::string(found) + ", expected a string");
  };
  // Missing covers an empty object, the key in another case (keys match exactly), a top-level
  // array and a top-level null.
  const Refused cases[] = {
      {"{}", missing},
      {R"({"URL":"https://youtu.be/x"})", missing},
      {R"(["https://youtu.be/x"])", missing},
      {"null", missing},
      {R"({"url":5})", wrong("integer `5`")},
      {R"({"url":-5})", wrong("integer `-5`")},
      {R"({"url":1.5})", wrong("floating point `1.5`")},
      {R"({"url":true})", wrong("boolean `true`")},
      {R"({"url":null})", wrong("null")},
      {R"({"url":["a"]})", wrong("sequence")},
      {R"({"url":{"href":"a"}})", wrong("map")},
  };
  for (const auto& c : cases) {
    auto args = decode_fetch_video_args(json(c.payload));
    ASSERT_FALSE(args) << c.payload;
    EXPECT_EQ(args.error(), c.expected) << c.payload;
  }
}

// A bytes payload has no keys to read, so the refusal is charged to the first key, url.
TEST(FetchVideoArgs, RefusesABytesPayload) {
  auto args = decode_fetch_video_args(shell::BytesPayload{{1, 2, 3}});
  ASSERT_FALSE(args);
  EXPECT_EQ(args.error(),
            refusal("url", "fetch_video",
                    "command fetch_video expected a value for key url but the IPC call used a bytes payload"));
}

// size_member goes between format and outputDir, so it must bring its own trailing comma or be
// empty; "__CHANNEL__:7" decodes to channel id 7.
std::string download_payload(std::string_view size_member) {
  return R"({"url":"https://www.youtube.com/watch?v=abc","format":"137+140",)" + std::string(size_member) +
         R"("outputDir":"/home/u/Видео","onProgress":"__CHANNEL__:7"})";
}

TEST(DownloadArgs, HandsOnEveryArgumentAndTheChannel) {
  auto args = decode_download_args(json(download_payload(R"("size":123,)")), main_window);
  ASSERT_TRUE(args) << args.error();
  EXPECT_EQ(args->url, "https://www.youtube.com/watch?v=abc");
  EXPECT_EQ(args->format, "137+140");
  EXPECT_EQ(args->size, 123u);
  EXPECT_EQ(args->output_dir, "/home/u/Видео");
  EXPECT_EQ(args->on_progress.id(), 7u);
}

TEST(DownloadArgs, SizeIsOptionalAndSpansTheWholeU64Range) {
  struct Case {
    const char* member;
    std::optional<std::uint64_t> size;
  };
  // Absent and null both give no size; 0 and 18446744073709551615, the u64 maximum, come through
  // exactly.
  const Case cases[] = {
      {"", std::nullopt},
      {R"("size":null,)", std::nullopt},
      {R"("size":0,)", 0},
      {R"("size":18446744073709551615,)", std::numeric_limits<std::uint64_t>::max()},
  };
  for (const auto& c : cases) {
    auto args = decode_download_args(json(download_payload(c.member)), main_window);
    ASSERT_TRUE(args) << c.member << ": " << args.error();
    EXPECT_EQ(args->size, c.size) << c.member;
  }
}

TEST(DownloadArgs, RefusesASizeThatIsNoU64) {
  const auto reason = [](std::string_view text) { return refusal("size", "download", text); };
  // 5.0 and 1e3 are refused as floating point although whole; -1 has a number's type but is an
  // invalid value for u64; 1e3 shows the reader's own rendering `1000.0`, and strings are shown
  // re-escaped.
  const Refused cases[] = {
      {R"("size":5.0,)", reason("invalid type: floating point `5.0`, expected u64")},
      {R"("size":-1,)", reason("invalid value: integer `-1`, expected u64")},
      {R"("size":1e3,)", reason("invalid type: floating point `1000.0`, expected u64")},
      {R"("size":"5",)", reason("invalid type: string \"5\", expected u64")},
      {R"("size":"a\"b\n",)", reason("invalid type: string \"a\\\"b\\n\", expected u64")},
      {R"("size":false,)", reason("invalid type: boolean `false`, expected u64")},
      {R"("size":[5],)", reason("invalid type: sequence, expected u64")},
      {R"("size":{},)", reason("invalid type: map, expected u64")},
  };
  for (const auto& c : cases) {
    auto args = decode_download_args(json(download_payload(c.payload)), main_window);
    ASSERT_FALSE(args) << c.payload;
    EXPECT_EQ(args.error(), c.expected) << c.payload;
  }
}

// Keys are decoded in the order url, format, size, outputDir, onProgress: the first failure is the
// one reported.
TEST(DownloadArgs, ReportsTheFirstFaultyArgumentInDecodingOrder) {
  const auto missing = [](std::string_view key) {
    return refusal(key, "download", "command download missing required key " + std::string(key));
  };
  const auto wrong = [](std::string_view key, std::string_view found, std::string_view expected) {
    return refusal(key, "download", "invalid type: " + std::string(found) + ", expected " + std::string(expected));
  };
  // Only the first fault in order is named: in {"size":-1,"outputDir":3} url is reported missing
  // though size and outputDir are also wrong. outputDir expects a "path string", the other keys "a
  // string", and onProgress's type is checked before its channel form.
  const Refused cases[] = {
      {"{}", missing("url")},
      {R"({"size":-1,"outputDir":3})", missing("url")},
      {R"({"url":"u","size":5.5})", missing("format")},
      {R"({"url":7,"format":7})", wrong("url", "integer `7`", "a string")},
      {R"({"url":"u","format":null})", wrong("format", "null", "a string")},
      {R"({"url":"u","format":"f","size":-1})",
       refusal("size", "download", "invalid value: integer `-1`, expected u64")},
      {R"({"url":"u","format":"f","size":1,"onProgress":"__CHANNEL__:1"})", missing("outputDir")},
      {R"({"url":"u","format":"f","outputDir":["/tmp"],"onProgress":5})",
       wrong("outputDir", "sequence", "path string")},
      {R"({"url":"u","format":"f","outputDir":"/tmp"})", missing("onProgress")},
      {R"({"url":"u","format":"f","outputDir":"/tmp","onProgress":3})", wrong("onProgress", "integer `3`", "a string")},
      {R"({"url":"u","format":"f","outputDir":"/tmp","onProgress":{"id":3}})", wrong("onProgress", "map", "a string")},
  };
  for (const auto& c : cases) {
    auto args = decode_download_args(json(c.payload), main_window);
    ASSERT_FALSE(args) << c.payload;
    EXPECT_EQ(args.error(), c.expected) << c.payload;
  }
}

// The payload is read once for all keys: a key counts where it first appears.
TEST(DownloadArgs, TakesTheFirstOfRepeatedKeys) {
  // Later duplicates are not even checked: the second size of -1 and the second onProgress
  // "__CHANNEL__:x" would each be refused on their own, yet the first url, size 5 and channel 2
  // win.
  auto repeated =
      decode_download_args(json(R"({"size":5,"url":"first","format":"f","url":"second","outputDir":"/tmp","size":-1,)"
                                R"("onProgress":"__CHANNEL__:2","onProgress":"__CHANNEL__:x"})"),
                           main_window);
  ASSERT_TRUE(repeated) << repeated.error();
  EXPECT_EQ(repeated->url, "first");
  EXPECT_EQ(repeated->size, 5u);
  EXPECT_EQ(repeated->on_progress.id(), 2u);
}

// The payload is one JSON value: malformed anywhere, also after every argument, it is refused whole
// at the first argument with the reader's description of the fault, and nothing is handed on.
TEST(DownloadArgs, RefusesAMalformedPayloadWholeWhereverTheFaultIs) {
  // A valid object with its closing brace left off, so each row below supplies its own ending.
  const std::string whole = R"({"url":"u","format":"f","size":1,"outputDir":"/tmp","onProgress":"__CHANNEL__:1")";
  const auto refused = [](std::string_view reason) { return refusal("url", "download", reason); };
  const Refused cases[] = {
      {R"({"url":"u","format":"f" "outputDir":"/tmp","onProgress":"__CHANNEL__:1"})", refused("expected `,` or `}`")},
      {R"({"url":"u","format":"f","size":1x,"outputDir":"/tmp","onProgress":"__CHANNEL__:1"})",
       refused("expected `,` or `}`")},
      {R"({"url":"u","format":"f","outputDir":"/tm)", refused("EOF while parsing a string")},
      {R"({"url":7,"format":"f",})", refused("trailing comma")},
      {"not json", refused("expected ident")},
      {"[1,]", refused("trailing comma")},
      {"", refused("EOF while parsing a value")},
  };
  for (const auto& c : cases) {
    auto args = decode_download_args(json(c.payload), main_window);
    ASSERT_FALSE(args) << c.payload;
    EXPECT_EQ(args.error(), c.expected) << c.payload;
  }
  const Refused after_every_argument[] = {
      {", garbage", refused("key must be a string")},
      {"", refused("EOF while parsing an object")},
      {"} x", refused("trailing characters")},
      {"}}", refused("trailing characters")},
      {R"(,"x":tru})", refused("expected ident")},
      {R"(,"x":[1,{"y":nul}]})", refused("expected ident")},
      {",\"x\":\"\xFF\"}", refused("invalid unicode code point")},
      {R"(,"x":"\ud800"})", refused("unexpected end of hex escape")},
      {R"(,"x":1e400})", refused("number out of range")},
      {R"(,"\x":1})", refused("invalid escape")},
  };
  for (const auto& c : after_every_argument) {
    auto args = decode_download_args(json(whole + c.payload), main_window);
    ASSERT_FALSE(args) << c.payload;
    EXPECT_EQ(args.error(), c.expected) << c.payload;
  }
  // Only white space may follow the closing brace.
  ASSERT_TRUE(decode_download_args(json(whole + "} \n"), main_window)) << "white space may follow";
}

// Same rule for fetch_video: a fault after a valid url still refuses the call at url.
TEST(FetchVideoArgs, RefusesAMalformedPayloadWholeEvenAfterTheUrl) {
  const auto refused = [](std::string_view reason) { return refusal("url", "fetch_video", reason); };
  const Refused cases[] = {
      {R"({"url":"https://youtu.be/abc", garbage)", refused("key must be a string")},
      {R"({"url":"https://youtu.be/abc"}])", refused("trailing characters")},
      {R"({"url":"https://youtu.be/abc","a":{"b":[}})", refused("expected value")},
  };
  for (const auto& c : cases) {
    auto args = decode_fetch_video_args(json(c.payload));
    ASSERT_FALSE(args) << c.payload;
    EXPECT_EQ(args.error(), c.expected) << c.payload;
  }
}

TEST(DownloadArgs, AChannelReferenceOfAnotherFormIsRefusedWithTheShellsText) {
  // Refused forms: a non-number, an empty number, another prefix, a trailing space and an empty
  // string. The expected text comes from shell::parse_channel_reference, so both stay in step.
  for (const char* reference : {"__CHANNEL__:x", "__CHANNEL__:", "channel:1", "__CHANNEL__:1 ", ""}) {
    auto args = decode_download_args(
        json(R"({"url":"u","format":"f","outputDir":"/tmp","onProgress":")" + std::string(reference) + "\"}"),
        main_window);
    ASSERT_FALSE(args) << reference;
    EXPECT_EQ(args.error(), shell::parse_channel_reference(reference).error());
  }
  auto args =
      decode_download_args(json(R"({"url":"u","format":"f","outputDir":"/tmp","onProgress":"x"})"), main_window);
  // The channel refusal carries no "invalid args" prefix, unlike the type and missing-key
  // refusals.
  EXPECT_EQ(args.error(), R"(invalid channel reference "x", expected __CHANNEL__:<number>)");
}

// An empty bytes payload is refused just as a non-empty one is, at url.
TEST(DownloadArgs, RefusesABytesPayloadAtTheFirstKey) {
  auto args = decode_download_args(shell::BytesPayload{}, main_window);
  ASSERT_FALSE(args);
  EXPECT_EQ(args.error(),
            refusal("url", "download",
                    "command download expected a value for key url but the IPC call used a bytes payload"));
}

}  // namespace
