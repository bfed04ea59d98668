#pragma once

#include <gtk/gtk.h>

#include <string>

namespace shell::gtk {

// The shell's application menu for applications that define none: quit (Ctrl+Q) and the editing
// commands, which act on the focused window's web view.
void install_default_menu(GtkApplication* application, const std::string& product_name);
void add_editing_actions(GtkApplicationWindow* window, GtkWidget* web_view);

}  // namespace shell::gtk
