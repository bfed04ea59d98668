#include "cpp_literal.h"

namespace shell::codegen {
namespace {

constexpr std::size_t line_width = 100;

// Octal escapes always get three digits, so that no escape can take in the character after it
// (a hex escape would).
void append_byte(std::string& out, unsigned char byte) {
  if (byte == '"' || byte == '\\') {
    out += '\\';
    out += static_cast<char>(byte);
  } else if (byte >= 0x20 && byte < 0x7f) {
    out += static_cast<char>(byte);
  } else {
    out += '\\';
    out += static_cast<char>('0' + (byte >> 6));
    out += static_cast<char>('0' + ((byte >> 3) & 7));
    out += static_cast<char>('0' + (byte & 7));
  }
}

}  // namespace

std::string string_literal(std::string_view bytes) {
  std::string out = "\"";
  std::size_t line_start = 0;
  for (const char c : bytes) {
    if (out.size() - line_start >= line_width) {
      out += "\"\n    \"";
      line_start = out.size();
    }
    append_byte(out, static_cast<unsigned char>(c));
  }
  out += '"';
  return out;
}

}  // namespace shell::codegen
