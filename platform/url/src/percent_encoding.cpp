/*
 * Decides which bytes each URL component must escape, and escapes and unescapes them. Each encode
 * set is a predicate widening a smaller one: c0_control_set, then query_set, path_set and
 * userinfo_set, with fragment_set and special_query_set branching off.
 */
#include "percent_encoding.h"

namespace platform::url {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// DEL and every byte above it, so every non-ASCII byte, are in this set.
bool c0_control_set(unsigned char b) { return b < 0x20 || b > 0x7E; }

bool fragment_set(unsigned char b) {
  return c0_control_set(b) || b == ' ' || b == '"' || b == '<' || b == '>' || b == '`';
}

bool query_set(unsigned char b) {
  return c0_control_set(b) || b == ' ' || b == '"' || b == '#' || b == '<' || b == '>';
}

bool special_query_set(unsigned char b) { return query_set(b) || b == '\''; }

bool path_set(unsigned char b) { return query_set(b) || b == '?' || b == '^' || b == '`' || b == '{' || b == '}'; }

bool userinfo_set(unsigned char b) {
  // The range covers '[', '\', ']' and '^'.
  return path_set(b) || b == '/' || b == ':' || b == ';' || b == '=' || b == '@' || (b >= '[' && b <= '^') || b == '|';
}

void percent_encode(std::string& out, char byte, EncodeSet set) {
  const auto b = static_cast<unsigned char>(byte);
  if (!set(b)) {
    out += byte;
    return;
  }
  constexpr char digits[] = "0123456789ABCDEF";
  out += '%';
  // Upper-case digits, so byte 0xE9 becomes "%E9".
  out += digits[b >> 4];
  out += digits[b & 0xF];
}

std::string percent_encode(std::string_view bytes, EncodeSet set) {
  std::string out;
  for (char b : bytes) percent_encode(out, b, set);
  return out;
}

std::string percent_decode(std::string_view input) {
  std::string out;
  for (std::size_t i = 0; i < input.size(); ++i) {
    // Lower-case hex is accepted too. A "%" without two hex digits after it, such as a final "%4",
    // is copied unchanged.
    if (input[i] == '%' && i + 2 < input.size() && hex_value(input[i + 1]) >= 0 && hex_value(input[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2]));
      i += 2;
    } else {
      out += input[i];
    }
  }
  return out;
}

}  // namespace platform::url
