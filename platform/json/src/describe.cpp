/*
 * Builds the phrases that faults use to name a value found in the input, and joins such a phrase
 * to what was expected in the two sentence forms, invalid type and invalid value. Strings are
 * re-escaped code point by code point so that quotes, backslashes and control characters stay
 * visible in a one-line message. Doubles go through append_number so they keep a fractional digit.
 */
#include "describe.h"

#include "platform/json_writer.h"

namespace platform::json {

namespace {

// Decodes one UTF-8 sequence of content that is known to be valid.
char32_t next_code_point(std::string_view text, std::size_t& i) {
  // A lead byte below 0x80 is a whole ASCII character and needs no continuation bytes.
  const auto lead = static_cast<unsigned char>(text[i++]);
  if (lead < 0x80) return lead;
  // Only lengths 2 to 4 are possible because the content is valid UTF-8, so any lead byte of 0x80
  // or above that is below 0xE0 is a two-byte lead.
  const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  // The mask keeps only the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three and
  // 0x07 for four. For example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
  char32_t code = lead & (0x3F >> (length - 1));
  for (int k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
  return code;
}

// Covers the C0 controls, DEL and the C1 range 0x80..0x9F; the C1 controls arrive as two-byte
// sequences, which is why the text is decoded rather than scanned byte by byte.
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

}  // namespace

std::string describe_boolean(bool value) { return value ? "boolean `true`" : "boolean `false`"; }

std::string describe_number(const Number& number) {
  if (const auto* u = std::get_if<std::uint64_t>(&number)) return "integer `" + std::to_string(*u) + "`";
  if (const auto* i = std::get_if<std::int64_t>(&number)) return "integer `" + std::to_string(*i) + "`";
  std::string text = "floating point `";
  append_number(text, std::get<double>(number));
  return text + "`";
}

std::string describe_string(std::string_view content) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string text = "string \"";
  for (std::size_t i = 0; i < content.size();) {
    const std::size_t start = i;
    // i advances past the whole sequence, and start keeps its first byte so that printable
    // characters can be copied as their original bytes.
    const char32_t c = next_code_point(content, i);
    switch (c) {
      case '"': text += "\\\""; continue;
      case '\\': text += "\\\\"; continue;
      case '\n': text += "\\n"; continue;
      case '\r': text += "\\r"; continue;
      case '\t': text += "\\t"; continue;
      case 0: text += "\\0"; continue;
    }
    if (!is_control(c)) {
      text.append(content, start, i - start);
      continue;
    }
    text += "\\u{";
    if (c >= 0x10) text += hex[c >> 4];
    text += hex[c & 0xF];
    text += '}';
  }
  return text + "\"";
}

std::string invalid_type(std::string_view found, std::string_view expected) {
  return "invalid type: " + std::string(found) + ", expected " + std::string(expected);
}

std::string invalid_value(std::string_view found, std::string_view expected) {
  return "invalid value: " + std::string(found) + ", expected " + std::string(expected);
}

}  // namespace platform::json
