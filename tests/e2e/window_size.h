#pragma once
// What the window system is told of a program's window: the smallest content area (the page's
// part of the window) that the window keeps when resized.

#include "app_session.h"
#include "x_display.h"

#include <string>

namespace e2e {

// Under X11 without a window manager nothing is drawn around the content, so the window's declared
// minimum is its content's. Under Wayland the minimum that the program asks of the compositor is
// the window's geometry, with the title bar that GTK draws inside it: what the geometry holds beyond
// the page now is taken off. {0, 0} when the window declares none.
Size minimum_content_size(AppSession& app, const std::string& title);

}  // namespace e2e
