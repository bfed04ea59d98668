#include "platform/locale_text.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>

namespace platform::posix {

namespace {

const auto no_conversion = reinterpret_cast<iconv_t>(-1);

// One conversion into UTF-8, closed when dropped. A descriptor carries the state of one
// conversion, so every text gets its own and no two threads share one.
class Utf8Conversion {
 public:
  // From ASCII, which the C library has built in, when the modules for the encoding are missing:
  // the ASCII part of a text is then still read.
  explicit Utf8Conversion(const char* encoding) : descriptor_(::iconv_open("UTF-8", encoding)) {
    if (descriptor_ == no_conversion) descriptor_ = ::iconv_open("UTF-8", "ASCII");
  }
  Utf8Conversion(const Utf8Conversion&) = delete;
  Utf8Conversion& operator=(const Utf8Conversion&) = delete;
  ~Utf8Conversion() {
    if (descriptor_ != no_conversion) ::iconv_close(descriptor_);
  }

  std::string convert(std::string_view text) const {
    std::string utf8;
    char* in = const_cast<char*>(text.data());
    std::size_t in_left = text.size();
    while (in_left > 0) {
      char chunk[256];
      char* out = chunk;
      std::size_t out_left = sizeof chunk;
      const bool stopped = ::iconv(descriptor_, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1);
      utf8.append(chunk, out);
      // A full chunk only pauses the conversion; any other stop is at a byte that cannot be read.
      if (stopped && errno != E2BIG) {
        utf8 += "\xEF\xBF\xBD";
        ++in;
        --in_left;
      }
    }
    return utf8;
  }

 private:
  iconv_t descriptor_;
};

}  // namespace

std::string locale_text_to_utf8(std::string_view text) {
  // The calling thread's locale, as the C library's own texts follow it.
  const char* encoding = ::nl_langinfo(CODESET);
  if (std::string_view(encoding) == "UTF-8") return std::string(text);
  return Utf8Conversion(encoding).convert(text);
}

}  // namespace platform::posix
