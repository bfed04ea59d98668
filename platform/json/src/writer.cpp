/*
 * Builds compact JSON text in out_. needs_comma_ records whether the last thing written was a
 * complete value, so that the next value or key gets a comma before it. Opening brackets and keys
 * clear it, so that a first element, or a value after a colon, follows directly. The writer does
 * not check nesting or key/value order; callers must balance begin and end and write a key before
 * each member value. take() hands over the text and leaves the writer ready for a new document.
 */
#include "platform/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace platform::json {

namespace {

// Copies each run of plain bytes with one append and writes an escape only for the byte that ended
// it. Bytes of 0x80 and above pass through, so multi-byte UTF-8 stays as it is.
void append_escaped(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  auto plain_from = text.begin();
  for (auto it = text.begin(); it != text.end(); ++it) {
    const auto c = static_cast<unsigned char>(*it);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(plain_from, it);
    plain_from = it + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 0xF];
    }
  }
  out.append(plain_from, text.end());
}

}  // namespace

void append_number(std::string& out, double value) {
  // Scientific form gives the shortest round-trip digits and the exponent; the layout is ours.
  char buffer[32];
  // Scientific form gives the shortest round-trip digits and the decimal exponent, for example
  // "2.12e+02" for 212.
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  if (error != std::errc{}) std::abort();  // 32 bytes always suffice
  std::string_view text(buffer, end);
  if (text.front() == '-') {
    out += '-';
    text.remove_prefix(1);
  }
  const auto e = text.find('e');
  int exponent = 0;
  // from_chars does not accept a leading '+', so that sign is stepped over; a '-' is parsed along
  // with the exponent.
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
  std::string digits(1, text.front());
  // Drops the decimal point, leaving all significant digits: "2.12" gives "212".
  if (e > 1) digits.append(text.substr(2, e - 2));
  const auto count = static_cast<int>(digits.size());

  if (exponent < -5 || exponent > 15) {
    out += digits.front();
    if (count > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += exponent < 0 ? "e-" : "e+";
    out += std::to_string(std::abs(exponent));
  } else if (exponent < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
  } else if (count <= exponent + 1) {
    out += digits;
    out.append(static_cast<std::size_t>(exponent + 1 - count), '0');
    out += ".0";
  } else {
    out.append(digits, 0, static_cast<std::size_t>(exponent + 1));
    out += '.';
    out.append(digits, static_cast<std::size_t>(exponent + 1));
  }
}

Writer::Writer() { out_.reserve(128); }

void Writer::separate() {
  if (needs_comma_) out_ += ',';
}

void Writer::begin_object() {
  separate();
  out_ += '{';
  needs_comma_ = false;
}

// A closing bracket follows the last member directly and needs no comma, and the container counts
// as a complete value afterwards.
void Writer::end_object() {
  out_ += '}';
  needs_comma_ = true;
}

void Writer::begin_array() {
  separate();
  out_ += '[';
  needs_comma_ = false;
}

void Writer::end_array() {
  out_ += ']';
  needs_comma_ = true;
}

void Writer::key(std::string_view name) {
  separate();
  out_ += '"';
  append_escaped(out_, name);
  out_ += "\":";
  needs_comma_ = false;
}

void Writer::null() {
  separate();
  out_ += "null";
  needs_comma_ = true;
}

void Writer::string(std::string_view utf8) {
  separate();
  out_ += '"';
  append_escaped(out_, utf8);
  out_ += '"';
  needs_comma_ = true;
}

void Writer::unsigned_integer(std::uint64_t value) {
  separate();
  // 20 bytes hold the 20 digits of the largest uint64.
  char buffer[20];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out_.append(buffer, end);
  needs_comma_ = true;
}

void Writer::number(double value) {
  // NaN and infinities have no JSON form and are written as null.
  if (!std::isfinite(value)) return null();
  separate();
  append_number(out_, value);
  needs_comma_ = true;
}

void Writer::string_or_null(const std::optional<std::string>& utf8) {
  if (utf8) string(*utf8);
  else null();
}

void Writer::unsigned_or_null(std::optional<std::uint64_t> value) {
  if (value) unsigned_integer(*value);
  else null();
}

void Writer::number_or_null(std::optional<double> value) {
  if (value) number(*value);
  else null();
}

std::string Writer::take() {
  std::string text = std::move(out_);
  // The moved-from string is cleared so the writer is certainly empty, and the comma state is
  // reset for a new document.
  out_.clear();
  needs_comma_ = false;
  return text;
}

}  // namespace platform::json
