/*
 * Checks, through a table of record sequences, that DownloadProgress turns the fields of the
 * tool's progress records into percentages and yields one only when it rises above the last one
 * yielded. Bytes are summed over every format and divided by either the given size or the formats'
 * summed totals. A second test pins which texts read_decimal accepts, and how exponents too large
 * or too small for a double end at infinity or zero.
 */
#include "ytdlp/download_progress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using kestrel_bay::ytdlp::DownloadProgress;
using kestrel_bay::ytdlp::read_decimal;

// One scenario: the size given to the constructor, the records fed in order, and exactly the
// percentages expected back.
struct ProgressCase {
  const char* name;
  std::optional<std::uint64_t> size;
  std::vector<const char*> records;  // the fields after "DL "
  std::vector<double> sent;
};

// In SecondFormatJoinsTheDenominator, 500 of 1000 gives 50; the audio entry makes the total 2000,
// so 500, 900 and 1100 bytes give 25, 45 and 55, and only 55 exceeds 50. In TenthsOf10000Bytes, 4
// bytes (0.04 percent) yield nothing, 9999 yield 99.9 rather than 100, and 10001 yield nothing
// more.
const ProgressCase progress_cases[] = {
    {"SizeGivenSumsAllFormats", 1000, {"v 100 600", "a 50 400", "v 600 600", "a 400 400"}, {10.0, 15.0, 65.0, 100.0}},
    {"SizeZeroSendsNothing", 0, {"v 5 10", "v 10 10"}, {}},
    {"SizeBelowTheRealTotalStopsAt100Once", 100, {"v 50 200", "v 150 200", "v 200 200"}, {50.0, 100.0}},
    {"SecondFormatJoinsTheDenominator",
     std::nullopt,
     {"v 500 1000", "a 0 1000", "a 400 1000", "a 600 1000"},
     {50.0, 55.0}},
    {"TwoFieldsAreIgnored", 100, {"v 10", "v 20 100"}, {20.0}},
    {"AFourthFieldIsIgnored", 100, {"v 10 100 extra"}, {10.0}},
    {"ANonNumericDownloadedFieldIgnoresTheRecord", 100, {"v x 100", "v  100", "v 5 100"}, {5.0}},
    {"ANonNumericTotalCountsAsZero", std::nullopt, {"v 20 NA", "a 10 100", "v 30 NA"}, {30.0, 40.0}},
    {"ANonNumericTotalWithSizeGiven", 100, {"v 20 NA"}, {20.0}},
    {"TenthsOf10000Bytes",
     10000,
     {"v 4 10000", "v 10 10000", "v 9999 10000", "v 10000 10000", "v 10001 10000"},
     {0.1, 99.9, 100.0}},
    {"RoundsDownNeverUp", std::nullopt, {"v 12345 100000", "v 12399 100000"}, {12.3}},
    {"ALaterRecordReplacesTheFormatsEntry", std::nullopt, {"v 50 100", "v 20 100", "v 60 100"}, {50.0, 60.0}},
    {"NumbersWithSignsFractionsAndExponents", std::nullopt, {"v 1e3 1E+4", "v +2500.5 10000.0"}, {10.0, 25.0}},
    {"AnInfiniteShareCountsAs100", 1, {"v 1e400 1"}, {100.0}},
    {"AnExponentBeyondAnyNumberCountsAs100", 1, {"v 11e9223372036854775807 1"}, {100.0}},
};

class DownloadProgressCases : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(DownloadProgressCases, SendsOnlyGrowingPercentages) {
  const auto& c = GetParam();
  DownloadProgress progress(c.size);
  std::vector<double> sent;
  for (const char* record : c.records)
    if (auto percent = progress.record(record)) sent.push_back(*percent);
  // Comparing the whole vector checks both the values and that no repeated or falling percentage
  // was yielded.
  EXPECT_EQ(sent, c.sent);
}

INSTANTIATE_TEST_SUITE_P(Table, DownloadProgressCases, ::testing::ValuesIn(progress_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadDecimal, ReadsTheToolsNumbersAndNothingElse) {
  const std::pair<const char*, std::optional<double>> cases[] = {
      {"12", 12.0},
      {"-1.5", -1.5},
      {"+2", 2.0},
      {".5", 0.5},
      {"5.", 5.0},
      {"1e3", 1000.0},
      {"1E+3", 1000.0},
      {"2.5e-1", 0.25},
      {"NA", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"", std::nullopt},
      {"1x", std::nullopt},
      {"+-1", std::nullopt},
      {"--1", std::nullopt},
      {" 1", std::nullopt},
      {"1e400", INFINITY},
      {"-1e400", -INFINITY},
      {"1e-400", 0.0},
      // Exponents at and beyond a long's range: the value is beyond a double's either way.
      {"11e9223372036854775807", INFINITY},
      {"-11e9223372036854775807", -INFINITY},
      {"0.001e99999999999999999999", INFINITY},
      {"100e-99999999999999999999", 0.0},
      {"0.1e-9223372036854775808", 0.0},
      {"1e-9223372036854775809", 0.0},
  };
  // The streamed text names the failing case, which the loop would otherwise hide.
  for (const auto& [text, value] : cases) EXPECT_EQ(read_decimal(text), value) << text;
}

}  // namespace
