/*
 * Builds the application menubar, with a menu named after the product holding Quit and an Edit
 * menu, plus the per-window actions the Edit items trigger. Edit items name win.* actions, so
 * install_default_menu only sets up labels and shortcuts. add_editing_actions must run on each
 * window for the items to act, and each action runs its WebKit editing command on that window's
 * view.
 */
#include "default_menu.h"

#include "gobject_ptr.h"

#include <webkit/webkit.h>

#include <array>

namespace shell::gtk {
namespace {

struct EditingAction {
  const char* name;
  const char* label;
  const char* command;
  const char* accelerator;
};

// One table drives both the Edit menu entries and the window actions, so each name serves both.
constexpr std::array<EditingAction, 4> editing_actions{{
    {"cut", "Cut", WEBKIT_EDITING_COMMAND_CUT, "<Control>x"},
    {"copy", "Copy", WEBKIT_EDITING_COMMAND_COPY, "<Control>c"},
    {"paste", "Paste", WEBKIT_EDITING_COMMAND_PASTE, "<Control>v"},
    {"select-all", "Select All", WEBKIT_EDITING_COMMAND_SELECT_ALL, "<Control>a"},
}};

}  // namespace

void install_default_menu(GtkApplication* application, const std::string& product_name) {
  ObjectPtr<GSimpleAction> quit(g_simple_action_new("quit", nullptr));
  // The swap passes the application as the first argument, so activating the action calls
  // g_application_quit on it.
  g_signal_connect_swapped(quit.get(), "activate", G_CALLBACK(g_application_quit), application);
  g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(quit.get()));
  const char* quit_accels[] = {"<Control>q", nullptr};
  gtk_application_set_accels_for_action(application, "app.quit", quit_accels);

  ObjectPtr<GMenu> app_menu(g_menu_new());
  g_menu_append(app_menu.get(), "Quit", "app.quit");
  ObjectPtr<GMenu> edit_menu(g_menu_new());
  for (const auto& action : editing_actions) {
    std::string detailed = std::string("win.") + action.name;
    g_menu_append(edit_menu.get(), action.label, detailed.c_str());
    const char* accels[] = {action.accelerator, nullptr};
    gtk_application_set_accels_for_action(application, detailed.c_str(), accels);
  }
  ObjectPtr<GMenu> menubar(g_menu_new());
  g_menu_append_submenu(menubar.get(), product_name.c_str(), G_MENU_MODEL(app_menu.get()));
  g_menu_append_submenu(menubar.get(), "Edit", G_MENU_MODEL(edit_menu.get()));
  gtk_application_set_menubar(application, G_MENU_MODEL(menubar.get()));
}

void add_editing_actions(GtkApplicationWindow* window, GtkWidget* web_view) {
  for (const auto& action : editing_actions) {
    ObjectPtr<GSimpleAction> simple(g_simple_action_new(action.name, nullptr));
    // The command is a static string from the table, stored on the action so the shared activate
    // callback knows which command to run. The view arrives as the signal's user data.
    g_object_set_data(G_OBJECT(simple.get()), "editing-command", const_cast<char*>(action.command));
    g_signal_connect(simple.get(), "activate", G_CALLBACK(+[](GSimpleAction* self, GVariant*, gpointer view) {
                       auto* command = static_cast<const char*>(g_object_get_data(G_OBJECT(self), "editing-command"));
                       webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(view), command);
                     }),
                     web_view);
    g_action_map_add_action(G_ACTION_MAP(window), G_ACTION(simple.get()));
  }
}

}  // namespace shell::gtk
