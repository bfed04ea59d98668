#pragma once
// What a test sees of a window from the X server: its size hints, and key presses sent through
// the XTEST extension as a user would type them.

struct _XDisplay;

#include <optional>
#include <string>
#include <vector>

namespace e2e {

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

class XDisplay {
 public:
  explicit XDisplay(const std::string& name);
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  // The minimum size that the top-level window titled `title` declares to window managers.
  std::optional<Size> minimum_size(const std::string& title);
  // Moves the pointer into the window titled `title` (which gives it the keyboard without a
  // window manager) and presses the keys together, e.g. {"Control_L", "q"}.
  void press(const std::string& title, const std::vector<std::string>& keys);

 private:
  unsigned long find(const std::string& title);

  ::_XDisplay* display_;
};

}  // namespace e2e
