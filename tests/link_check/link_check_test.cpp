#include "ytdlp/link_check.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

using kestrel_bay::ytdlp::validate_url;

constexpr std::string_view not_a_link = "Это не похоже на ссылку.";
constexpr std::string_view only_youtube = "Поддерживаются только ссылки YouTube.";

struct Case {
  std::string_view link;
  std::string_view href;     // the accepted link's serialisation, or
  std::string_view message;  // the refusal
};

constexpr Case cases[] = {
    // White space around the link is dropped, also beyond ASCII.
    {"  https://www.youtube.com/watch?v=abc  ", "https://www.youtube.com/watch?v=abc", {}},
    {"\thttps://youtu.be/abc\t", "https://youtu.be/abc", {}},
    {"\r\nhttps://youtu.be/abc\n", "https://youtu.be/abc", {}},
    {"\u00A0https://youtu.be/abc\u00A0", "https://youtu.be/abc", {}},
    {"\u3000https://youtu.be/abc\u2028", "https://youtu.be/abc", {}},
    // Not a URL at all.
    {"", {}, not_a_link},
    {" \t\r\n\u00A0 ", {}, not_a_link},
    {"www.youtube.com/watch?v=abc", {}, not_a_link},
    {"youtube.com", {}, not_a_link},
    {"https://", {}, not_a_link},
    // Every accepted host.
    {"https://youtu.be/abc", "https://youtu.be/abc", {}},
    {"https://www.youtu.be/abc", "https://www.youtu.be/abc", {}},
    {"https://youtube.com/watch?v=abc", "https://youtube.com/watch?v=abc", {}},
    {"https://www.youtube.com/watch?v=abc", "https://www.youtube.com/watch?v=abc", {}},
    {"https://m.youtube.com/watch?v=abc", "https://m.youtube.com/watch?v=abc", {}},
    {"https://music.youtube.com/watch?v=abc", "https://music.youtube.com/watch?v=abc", {}},
    {"http://www.youtube.com/watch?v=abc", "http://www.youtube.com/watch?v=abc", {}},
    // Scheme and host are compared after normalisation; path and query keep their case.
    {"HTTPS://WWW.YouTube.COM/Watch?v=AbC#T", "https://www.youtube.com/Watch?v=AbC#T", {}},
    {"https://\uFF39\uFF4F\uFF55\uFF34\uFF55\uFF42\uFF45.com/", "https://youtube.com/", {}},
    {"https://youtube.com", "https://youtube.com/", {}},
    {"https://m.youtube.com/any/path/at/all", "https://m.youtube.com/any/path/at/all", {}},
    // Ports: the default one vanishes, any other is refused.
    {"https://www.youtube.com:443/watch?v=abc", "https://www.youtube.com/watch?v=abc", {}},
    {"http://youtube.com:80/", "http://youtube.com/", {}},
    {"https://youtube.com:8080/", {}, only_youtube},
    {"http://youtube.com:443/", {}, only_youtube},
    // Other hosts, however close.
    {"https://youtube.com./watch?v=abc", {}, only_youtube},
    {"https://youtube.co/watch?v=abc", {}, only_youtube},
    {"https://www.youtube.co/watch?v=abc", {}, only_youtube},
    {"https://youtu.b/abc", {}, only_youtube},
    {"https://youtube.de/watch?v=abc", {}, only_youtube},
    {"https://gaming.youtube.com/", {}, only_youtube},
    {"https://notyoutube.com/", {}, only_youtube},
    {"https://youtube.com.example/", {}, only_youtube},
    {"http://142.250.74.14/", {}, only_youtube},
    {"http://[2a00:1450:4001::200e]/", {}, only_youtube},
    // Other schemes, and URLs without a host.
    {"ftp://youtube.com/", {}, only_youtube},
    {"httpx://youtube.com/", {}, only_youtube},
    {"https2://www.youtube.com/watch?v=abc", {}, only_youtube},
    {"file://youtube.com/watch", {}, only_youtube},
    {"ws://youtube.com/", {}, only_youtube},
    {"mailto:someone@youtube.com", {}, only_youtube},
    {"javascript:alert(1)", {}, only_youtube},
    // User information.
    {"https://user@youtube.com/", {}, only_youtube},
    {"https://:secret@youtube.com/", {}, only_youtube},
    {"https://youtube.com:443@example.com/", {}, only_youtube},
    {"https://:@youtube.com/watch?v=abc", "https://youtube.com/watch?v=abc", {}},
};

TEST(ValidateUrl, AcceptsOnlyYouTubeLinksAndNormalisesThem) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    const auto result = validate_url(c.link);
    if (!c.href.empty()) {
      ASSERT_TRUE(result) << result.error();
      EXPECT_EQ(result->href(), c.href);
    } else {
      ASSERT_FALSE(result) << result->href();
      EXPECT_EQ(result.error(), c.message);
    }
  }
}

}  // namespace
