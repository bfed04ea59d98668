#pragma once

#include <gtk/gtk.h>

namespace shell::gtk {

// Holds a window's content and asks for the configured size as its natural size, so that a window
// without a default size of its own opens with its content at that size. A window's default size
// would be the whole window's: under Wayland GTK draws the title bar inside it. The content's own
// minimum stays the frame's minimum.
GtkWidget* content_frame_new(GtkWidget* content, int width, int height);

}  // namespace shell::gtk
