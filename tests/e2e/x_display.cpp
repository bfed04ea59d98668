/*
 * Holds one Xlib connection to a named display, closed by the destructor. Windows are found by
 * title with a depth-first search of the window tree from the root. They can then be queried for
 * their size hints, resized, or given key presses and clicks through XTEST fake input. Each call
 * that sends input, a resize or a grab ends with XSync, so the server has handled it before the
 * call returns.
 */
#include "x_display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <stdexcept>

namespace e2e {
namespace {

// Returns the first window, depth first, whose WM_NAME equals `title`. Children are searched only
// when the window itself does not match, and 0 means no match.
Window find_titled(Display* display, Window window, const std::string& title) {
  char* name = nullptr;
  if (XFetchName(display, window, &name) && name) {
    bool match = title == name;
    XFree(name);
    if (match) return window;
  }
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  Window found = 0;
  if (XQueryTree(display, window, &root, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count && !found; ++i) found = find_titled(display, children[i], title);
    if (children) XFree(children);
  }
  return found;
}

}  // namespace

XDisplay::XDisplay(const std::string& name) : display_(XOpenDisplay(name.c_str())) {
  if (!display_) throw std::runtime_error("cannot open display " + name);
}

XDisplay::~XDisplay() { XCloseDisplay(display_); }

unsigned long XDisplay::find(const std::string& title) {
  Window window = find_titled(display_, DefaultRootWindow(display_), title);
  if (!window) throw std::runtime_error("no window titled " + title);
  return window;
}

std::optional<Size> XDisplay::minimum_size(const std::string& title) {
  XSizeHints hints{};
  long supplied = 0;
  // min_width and min_height hold a value only when PMinSize is set in flags; a window without the
  // flag, or without hints at all, gives nullopt.
  if (!XGetWMNormalHints(display_, find(title), &hints, &supplied) || !(hints.flags & PMinSize)) return std::nullopt;
  return Size{hints.min_width, hints.min_height};
}

void XDisplay::press(const std::string& title, const std::vector<std::string>& keys) {
  Window window = find(title);
  XWindowAttributes attributes{};
  XGetWindowAttributes(display_, window, &attributes);
  int x = 0, y = 0;
  Window child = 0;
  // The window's centre in root coordinates. The pointer moves there on the current screen (-1).
  XTranslateCoordinates(display_, window, DefaultRootWindow(display_), attributes.width / 2, attributes.height / 2, &x,
                        &y, &child);
  XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
  press(keys);
}

void XDisplay::press(const std::vector<std::string>& keys) {
  // Keys go down in list order and come up in reverse, so {"Control_L", "q"} holds Control while q
  // goes down and up.
  for (const auto& key : keys)
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, XStringToKeysym(key.c_str())), True, CurrentTime);
  for (auto key = keys.rbegin(); key != keys.rend(); ++key)
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, XStringToKeysym(key->c_str())), False, CurrentTime);
  XSync(display_, False);
}

void XDisplay::click(const std::string& title, int x, int y, unsigned int button) {
  Window window = find(title);
  int root_x = 0, root_y = 0;
  Window child = 0;
  XTranslateCoordinates(display_, window, DefaultRootWindow(display_), x, y, &root_x, &root_y, &child);
  XTestFakeMotionEvent(display_, -1, root_x, root_y, CurrentTime);
  XTestFakeButtonEvent(display_, button, True, CurrentTime);
  XTestFakeButtonEvent(display_, button, False, CurrentTime);
  XSync(display_, False);
}

void XDisplay::resize(const std::string& title, Size size) {
  XResizeWindow(display_, find(title), static_cast<unsigned int>(size.width), static_cast<unsigned int>(size.height));
  XSync(display_, False);
}

int XDisplay::popups() {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  int popups = 0;
  if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) return 0;
  // A window listed may be gone by the time it is asked about; Xlib's own handler would end the test.
  XSync(display_, False);
  auto* previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display_, children[i], &attributes) && attributes.override_redirect &&
        attributes.map_state == IsViewable)
      ++popups;
  }
  // The second sync brings in the errors of the attribute queries while they are still ignored.
  XSync(display_, False);
  XSetErrorHandler(previous);
  if (children) XFree(children);
  return popups;
}

bool XDisplay::keyboard_taken() {
  // A grab on the root fails with AlreadyGrabbed only while another client holds the keyboard. A
  // grab that succeeds is released at once.
  const int grabbed =
      XGrabKeyboard(display_, DefaultRootWindow(display_), False, GrabModeAsync, GrabModeAsync, CurrentTime);
  if (grabbed == GrabSuccess) XUngrabKeyboard(display_, CurrentTime);
  XSync(display_, False);
  return grabbed == AlreadyGrabbed;
}

}  // namespace e2e
