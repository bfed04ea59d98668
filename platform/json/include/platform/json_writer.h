#pragma once

// A compact JSON writer: no white space, commas placed by the writer, the text handed on whole.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::json {

class Writer {
 public:
  Writer();  // room for 128 bytes, enough for small messages without growing

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // A member's key, preceded by "," unless it is the object's first member.
  void key(std::string_view name);

  void null();
  // Escapes only '"', '\\' and U+0000..U+001F; everything else is written as its bytes.
  void string(std::string_view utf8);
  void unsigned_integer(std::uint64_t value);
  // The number form of append_number; null when the value is not finite.
  void number(double value);

  // The value, or null when there is none.
  void string_or_null(const std::optional<std::string>& utf8);
  void unsigned_or_null(std::optional<std::uint64_t> value);
  void number_or_null(std::optional<double> value);

  // The text written so far; the writer is left empty.
  std::string take();

 private:
  void separate();

  std::string out_;
  bool needs_comma_ = false;
};

// Appends a finite double in the shortest digits that read back as the same value: plain
// notation with at least one fractional digit ("212.0", "0.00001") for decimal exponents from
// -5 to 15, otherwise "d.ddde+E" ("1e+16", "1.5e-7").
void append_number(std::string& out, double value);

}  // namespace platform::json
