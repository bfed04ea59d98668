#pragma once

#include <clocale>
#include <stdexcept>
#include <string>

namespace kb_test {

// The whole process in a locale, as the application is in the desktop's, and back in "C" after.
class ProcessLocale {
 public:
  explicit ProcessLocale(const char* name) {
    if (std::setlocale(LC_ALL, name) == nullptr)
      throw std::runtime_error(std::string("locale ") + name + " is missing: run scripts/setup");
  }
  ProcessLocale(const ProcessLocale&) = delete;
  ProcessLocale& operator=(const ProcessLocale&) = delete;
  ~ProcessLocale() { std::setlocale(LC_ALL, "C"); }
};

}  // namespace kb_test
