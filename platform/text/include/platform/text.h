#pragma once

#include <string>
#include <string_view>

namespace platform::text {

// The text without Unicode white space at either end; white space inside is kept.
// The input is UTF-8; a byte that starts no white-space sequence ends the trim.
std::string_view trim(std::string_view utf8);

// The Unicode default full upper-case mapping, independent of any locale:
// one character may become several ("ß" becomes "SS").
std::string to_upper(std::string_view utf8);

// Whether the bytes are well-formed UTF-8: no overlong forms, surrogates or code points beyond
// U+10FFFF, and no sequence cut short.
bool is_valid_utf8(std::string_view bytes);

// Bytes read as UTF-8, every ill-formed sequence (each maximal subpart) replaced by U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

}  // namespace platform::text
