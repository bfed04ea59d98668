#pragma once

#include <string>
#include <string_view>

namespace platform::posix {

// A text that the C library wrote in the encoding of the calling thread's locale, as UTF-8: taken
// as it is in a UTF-8 locale, converted in any other, where a byte that the encoding cannot read
// becomes U+FFFD.
std::string locale_text_to_utf8(std::string_view text);

}  // namespace platform::posix
