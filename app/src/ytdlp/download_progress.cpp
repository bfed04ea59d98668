#include "ytdlp/download_progress.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace kestrel_bay::ytdlp {

namespace {

bool starts_number(std::string_view text) {
  return !text.empty() && (text.front() == '.' || (text.front() >= '0' && text.front() <= '9'));
}

// from_chars leaves a value beyond a double's range unread; rounding gives infinity above
// the range and zero below it. The decimal exponent of the first significant digit tells which.
double beyond_range(std::string_view number, bool negative) {
  const std::size_t exponent_mark = number.find_first_of("eE");
  const std::string_view mantissa = number.substr(0, exponent_mark);
  const std::string_view whole = mantissa.substr(0, mantissa.find('.'));
  const std::size_t first_digit = whole.find_first_not_of('0');
  long exponent = 0;
  if (first_digit != std::string_view::npos) {
    exponent = static_cast<long>(whole.size() - first_digit) - 1;
  } else if (whole.size() < mantissa.size()) {
    const std::string_view fraction = mantissa.substr(whole.size() + 1);
    exponent = -static_cast<long>(fraction.find_first_not_of('0')) - 1;
  }
  if (exponent_mark != std::string_view::npos) {
    std::string_view written = number.substr(exponent_mark + 1);
    if (written.starts_with('+')) written.remove_prefix(1);
    // The written exponent and the sum both saturate: any exponent beyond a long's range is far
    // beyond a double's, so only its sign still counts.
    const long saturated =
        written.starts_with('-') ? std::numeric_limits<long>::min() : std::numeric_limits<long>::max();
    long value = 0;
    if (std::from_chars(written.data(), written.data() + written.size(), value).ec != std::errc{}) value = saturated;
    if (__builtin_add_overflow(exponent, value, &exponent)) exponent = saturated;
  }
  const double magnitude = exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  return negative ? -magnitude : magnitude;
}

}  // namespace

std::optional<double> read_decimal(std::string_view text) {
  const bool negative = text.starts_with('-');
  std::string_view number = text;
  if (negative || text.starts_with('+')) number.remove_prefix(1);
  // from_chars would also take "inf" and "nan", and a second sign after a "+".
  if (!starts_number(number)) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (end != number.data() + number.size()) return std::nullopt;
  if (error == std::errc::result_out_of_range) return beyond_range(number, negative);
  if (error != std::errc{}) return std::nullopt;
  return negative ? -value : value;
}

std::optional<double> DownloadProgress::record(std::string_view fields) {
  const std::size_t first_space = fields.find(' ');
  if (first_space == std::string_view::npos) return std::nullopt;
  const std::size_t second_space = fields.find(' ', first_space + 1);
  if (second_space == std::string_view::npos) return std::nullopt;
  const std::string_view format_id = fields.substr(0, first_space);
  const std::string_view downloaded_text = fields.substr(first_space + 1, second_space - first_space - 1);
  std::string_view total_text = fields.substr(second_space + 1);
  total_text = total_text.substr(0, total_text.find(' '));

  const auto downloaded = read_decimal(downloaded_text);
  if (!downloaded) return std::nullopt;
  const Entry entry{*downloaded, read_decimal(total_text).value_or(0.0)};
  if (auto known = formats_.find(format_id); known != formats_.end()) known->second = entry;
  else formats_.emplace(format_id, entry);

  double downloaded_sum = 0;
  double total_sum = 0;
  for (const auto& [id, each] : formats_) {
    downloaded_sum += each.downloaded;
    total_sum += each.total;
  }
  const double denominator = size_ ? static_cast<double>(*size_) : total_sum;
  if (denominator <= 0) return std::nullopt;

  // Rounded down to tenths, so that the page never shows more than was downloaded.
  double percent = std::floor(downloaded_sum / denominator * 1000.0) / 10.0;
  if (percent >= 100.0 || std::isnan(percent)) percent = 100.0;
  if (percent <= last_sent_) return std::nullopt;
  last_sent_ = percent;
  return percent;
}

}  // namespace kestrel_bay::ytdlp
