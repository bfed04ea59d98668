#pragma once
// A window's page as the platform-neutral part of the shell reaches it. Main thread only.

#include <cstdint>
#include <string>
#include <string_view>

namespace shell::detail {

class Page {
 public:
  virtual ~Page() = default;

  virtual const std::string& label() const = 0;
  // Runs the page bridge's callback number `callback` with the value of a JSON text.
  virtual void run_callback(std::uint32_t callback, std::string_view json) = 0;
};

}  // namespace shell::detail
