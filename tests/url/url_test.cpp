// Cases the shared parsing data leaves out: the IDNA options chosen for internationalised
// domains, and bytes that are no UTF-8.

#include "platform/url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct HrefCase {
  std::string input;
  std::optional<std::string> href;  // none: parsing fails
};

std::optional<std::string> href_of(const std::string& input) {
  const auto url = platform::url::parse(input);
  return url ? std::optional(url->href()) : std::nullopt;
}

TEST(Url, InternationalDomainsSkipHyphenAndLengthChecksButCheckBidiAndJoiners) {
  const HrefCase cases[] = {
      {"https://-\xC3\xBC.de/", "https://xn----eha.de/"},   // leading hyphen
      {"https://\xC3\xBC-.de/", "https://xn----dha.de/"},   // trailing hyphen
      {"https://" + std::string(70, 'a') + "\xC3\xBC.de/",  // label longer than 63
       "https://xn--" + std::string(70, 'a') + "-tih.de/"},
      {"https://\xD7\x90\xD7\x91.de/", "https://xn--4dbc.de/"},  // right-to-left label
      {"https://a\xD7\x90.de/", std::nullopt},                   // mixed directions
      {"https://a\xE2\x80\x8D"
       "b.de/",
       std::nullopt},                     // zero-width joiner
      {"https://%FF.de/", std::nullopt},  // decodes to no UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(href_of(c.input), c.href) << c.input;
}

TEST(Url, IllFormedUtf8CountsAsReplacementCharacter) {
  const HrefCase cases[] = {
      {"https://x/a\xFF"
       "b?\xC3#\xE2\x82",
       "https://x/a%EF%BF%BDb?%EF%BF%BD#%EF%BF%BD"},
      {"foo:\xF0\x9F", "foo:%EF%BF%BD"},
      {"https://\xFF/", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(href_of(c.input), c.href) << c.input;
}

}  // namespace
