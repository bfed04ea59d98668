#pragma once
// What a test sees of a window from the X server: its size hints, and key presses sent through
// the XTEST extension as a user would type them.

struct _XDisplay;

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace e2e {

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
  friend void PrintTo(const Size& size, std::ostream* out) { *out << size.width << "×" << size.height; }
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
  // Presses the keys together wherever the keyboard goes (an open menu takes it), leaving the
  // pointer where it is.
  void press(const std::vector<std::string>& keys);
  // Presses and releases the mouse button (1 left, 3 right) at (x, y) within the window.
  void click(const std::string& title, int x, int y, unsigned int button);
  // Resizes the window as a window manager would at the user's request.
  void resize(const std::string& title, Size size);
  // The pop-up surfaces on screen (menus, tooltips): mapped windows that bypass the window manager.
  int popups();
  // Whether another client holds the keyboard, as an open menu does: a grab of our own is refused.
  bool keyboard_taken();

 private:
  unsigned long find(const std::string& title);

  ::_XDisplay* display_;
};

}  // namespace e2e
