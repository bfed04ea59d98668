#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kestrel_bay::ytdlp {

// Turns the tool's progress records into percentages for the page.
class DownloadProgress {
 public:
  // With the chosen size the share is of that; without it, of the totals the tool reports.
  explicit DownloadProgress(std::optional<std::uint64_t> size) : size_(size) {}

  // Takes the fields of one record, "<format id> <downloaded> <total>" (further fields are
  // ignored), and gives the percentage to send when it has grown past the last one sent.
  std::optional<double> record(std::string_view fields);

 private:
  struct Entry {
    double downloaded;
    double total;
  };

  std::optional<std::uint64_t> size_;
  std::map<std::string, Entry, std::less<>> formats_;
  double last_sent_ = 0;
};

// A decimal number as the tool writes it: an optional sign, digits, an optional fraction and
// exponent. Anything else, "NA" for instance, is none.
std::optional<double> read_decimal(std::string_view text);

}  // namespace kestrel_bay::ytdlp
