// Runs every case of the shared URL parsing data, one test per case named by its position
// in the data's array.

#include "platform/url.h"

#include <gtest/gtest.h>
#include <simdjson.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using platform::url::Url;

// The expected components of one case, as strings named as in the data.
struct Expected {
  std::string protocol, username, password, host, hostname, port, pathname, search, hash, href;
};

struct DataCase {
  std::size_t index;
  std::string input;
  std::optional<std::string> base;
  std::optional<Expected> expected;  // none: parsing must fail
};

// Lets gtest show a case by its input in test names and messages.
void PrintTo(const DataCase& c, std::ostream* os) { *os << '"' << c.input << '"'; }

// If the key is missing or is not a string, the conversion throws and loading stops.
std::string field(simdjson::dom::object object, const char* key) { return std::string(std::string_view(object[key])); }

std::vector<DataCase> load_cases() {
  // The parsed elements point into this parser's buffers; each field is copied into a std::string
  // before the next load reuses them.
  static simdjson::dom::parser parser;
  simdjson::dom::array cases = parser.load(KB_SHARED_DATA_DIR "/url/urltestdata.json");
  std::vector<DataCase> out;
  std::size_t index = 0;
  for (simdjson::dom::element element : cases) {
    // Comment strings are counted too, so each index is the case's position in the JSON array.
    const auto position = index++;
    if (!element.is_object()) continue;  // comments
    simdjson::dom::object object = element;
    DataCase c{position, field(object, "input"), std::nullopt, std::nullopt};
    if (!object["base"].is_null()) c.base = field(object, "base");
    // A "failure" key marks a case that must not parse, whatever its value.
    if (object["failure"].error() == simdjson::NO_SUCH_FIELD) {
      c.expected = Expected{field(object, "protocol"), field(object, "username"), field(object, "password"),
                            field(object, "host"),     field(object, "hostname"), field(object, "port"),
                            field(object, "pathname"), field(object, "search"),   field(object, "hash"),
                            field(object, "href")};
    }
    out.push_back(std::move(c));
  }
  return out;
}

// The components as the data writes them: "" for an empty query or fragment.
Expected components(const Url& url) {
  const auto port = url.port ? std::to_string(*url.port) : std::string();
  const auto hostname = url.host.value_or("");
  return Expected{url.scheme + ':',
                  url.username,
                  url.password,
                  port.empty() ? hostname : hostname + ':' + port,
                  hostname,
                  port,
                  url.pathname(),
                  url.query && !url.query->empty() ? '?' + *url.query : "",
                  url.fragment && !url.fragment->empty() ? '#' + *url.fragment : "",
                  url.href()};
}

class UrlData : public testing::TestWithParam<DataCase> {};

TEST_P(UrlData, ParsesAsExpected) {
  const auto& c = GetParam();
  SCOPED_TRACE("input: " + c.input + (c.base ? "  base: " + *c.base : ""));
  std::optional<Url> base;
  if (c.base) {
    base = platform::url::parse(*c.base);
    // A base that does not parse is allowed only in cases that expect failure.
    ASSERT_TRUE(base || !c.expected) << "the base does not parse";
  }
  // If the base fails, the input is not parsed at all and counts as failing.
  const auto url = c.base && !base ? std::nullopt : platform::url::parse(c.input, base ? &*base : nullptr);
  if (!c.expected) {
    // The message is built only when the check fails, which is exactly when url holds a value, so
    // href() is never called on an empty url.
    EXPECT_FALSE(url) << "parsed as " << url->href();
    return;
  }
  ASSERT_TRUE(url) << "expected " << c.expected->href;
  const auto actual = components(*url);
  const auto& e = *c.expected;
  EXPECT_EQ(actual.href, e.href);
  EXPECT_EQ(actual.protocol, e.protocol);
  EXPECT_EQ(actual.username, e.username);
  EXPECT_EQ(actual.password, e.password);
  EXPECT_EQ(actual.host, e.host);
  EXPECT_EQ(actual.hostname, e.hostname);
  EXPECT_EQ(actual.port, e.port);
  EXPECT_EQ(actual.pathname, e.pathname);
  EXPECT_EQ(actual.search, e.search);
  EXPECT_EQ(actual.hash, e.hash);
  // The serialisation must read back as itself.
  const auto again = platform::url::parse(actual.href);
  ASSERT_TRUE(again) << "the serialisation does not parse";
  EXPECT_EQ(again->href(), actual.href);
}

// Cases are split by whether they have a base, which gives two suites; each call loads the data
// again.
std::vector<DataCase> cases_where(bool with_base) {
  std::vector<DataCase> out;
  for (auto& c : load_cases())
    if (c.base.has_value() == with_base) out.push_back(std::move(c));
  return out;
}

std::string case_name(const testing::TestParamInfo<DataCase>& info) {
  // Names come from array positions, so they stay the same whichever suite a case ends up in.
  return "case_" + std::to_string(info.param.index);
}

INSTANTIATE_TEST_SUITE_P(WithoutBase, UrlData, testing::ValuesIn(cases_where(false)), case_name);
INSTANTIATE_TEST_SUITE_P(WithBase, UrlData, testing::ValuesIn(cases_where(true)), case_name);

}  // namespace
