#include "platform/system_error.h"

#include "platform/locale_text.h"

#include <cstring>

namespace platform::posix {

std::string system_error_text(int error_number) {
  char buffer[256];
  // The GNU strerror_r may return a static text instead of filling the buffer. Either is in the
  // locale's language and encoding, and the texts of this system are UTF-8.
  const char* description = strerror_r(error_number, buffer, sizeof buffer);
  return locale_text_to_utf8(description) + " (os error " + std::to_string(error_number) + ")";
}

std::string error_text(const std::error_code& error) {
  if (error.category() == std::system_category() || error.category() == std::generic_category())
    return system_error_text(error.value());
  return error.message();
}

}  // namespace platform::posix
