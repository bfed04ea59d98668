// The picker through the desktop portal when one answers on the session bus (the desktop's own
// dialog, also from a sandbox), GTK's dialog otherwise.

#include "../file_picker.h"

#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>

#include <charconv>
#include <memory>
#include <utility>

namespace shell::plugins {
namespace {

constexpr const char* portal_name = "org.freedesktop.portal.Desktop";
constexpr const char* portal_path = "/org/freedesktop/portal/desktop";

// One picker on its way, shared by the callbacks that may still come. The portal's answer and the
// reply to the call that asked for it may arrive in either order; the first to arrive decides.
struct Pick {
  PickRequest request;
  PickDone done;
  GDBusConnection* bus = nullptr;
  guint subscription = 0;

  ~Pick() {
    if (bus) g_object_unref(bus);
  }
  // Stops listening to the portal; false when that was done already.
  bool leave_portal() {
    if (!subscription) return false;
    g_dbus_connection_signal_unsubscribe(bus, std::exchange(subscription, 0));
    return true;
  }
};
using PickPtr = std::shared_ptr<Pick>;

// Callback data: a heap copy of the pointer, taken back by the callback that owns it.
gpointer share(const PickPtr& pick) { return new PickPtr(pick); }
PickPtr take(gpointer data) {
  std::unique_ptr<PickPtr> boxed(static_cast<PickPtr*>(data));
  return *boxed;
}

GtkWindow* active_window() {
  auto* application = g_application_get_default();
  return GTK_IS_APPLICATION(application) ? gtk_application_get_active_window(GTK_APPLICATION(application)) : nullptr;
}

// The portal's name for the parent window: "x11:<id>" on X11; none elsewhere.
std::string portal_parent() {
  auto* window = active_window();
  auto* surface = window ? gtk_native_get_surface(GTK_NATIVE(window)) : nullptr;
  if (!surface || !GDK_IS_X11_SURFACE(surface)) return "";
  char id[2 * sizeof(XID)];
  auto end = std::to_chars(id, id + sizeof id, gdk_x11_surface_get_xid(surface), 16).ptr;
  return "x11:" + std::string(id, end);
}

std::vector<std::string> paths_of_uris(const char* const* uris) {
  std::vector<std::string> paths;
  for (; uris && *uris; ++uris) {
    GFile* file = g_file_new_for_uri(*uris);
    if (char* path = g_file_get_path(file)) {
      paths.emplace_back(path);
      g_free(path);
    }
    g_object_unref(file);
  }
  return paths;
}

void on_gtk_response(GtkNativeDialog* dialog, int response, gpointer data) {
  PickPtr pick = take(data);
  std::vector<std::string> paths;
  if (response == GTK_RESPONSE_ACCEPT) {
    GListModel* files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(dialog));
    for (guint i = 0; i < g_list_model_get_n_items(files); ++i) {
      auto* file = G_FILE(g_list_model_get_item(files, i));
      if (char* path = g_file_get_path(file)) {
        paths.emplace_back(path);
        g_free(path);
      }
      g_object_unref(file);
    }
    g_object_unref(files);
  }
  g_object_unref(dialog);
  pick->done(std::move(paths));
}

void pick_with_gtk(const PickPtr& pick) {
  const auto& request = pick->request;
  auto action = request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(request.title.value_or("").c_str(), active_window(),
                                                              action, request.directory ? "_Select" : nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), request.multiple);
  if (request.start) {
    GFile* folder = g_file_new_for_path(request.start->c_str());
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder, nullptr);
    g_object_unref(folder);
  }
  g_signal_connect(chooser, "response", G_CALLBACK(on_gtk_response), share(pick));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

// The request's answer: 0 chosen, 1 cancelled, anything else a portal that could not show a
// dialog, for which GTK's own one stands in.
void on_portal_response(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
                        gpointer data) {
  PickPtr pick = *static_cast<PickPtr*>(data);
  if (!pick->leave_portal()) return;
  guint32 response = 2;
  GVariant* results = nullptr;
  g_variant_get(parameters, "(u@a{sv})", &response, &results);
  const char** uris = nullptr;
  if (response == 0) g_variant_lookup(results, "uris", "^a&s", &uris);
  g_variant_unref(results);
  if (response > 1) return pick_with_gtk(pick);
  auto paths = paths_of_uris(uris);
  g_free(uris);
  pick->done(std::move(paths));
}

void on_portal_called(GObject* bus, GAsyncResult* result, gpointer data) {
  PickPtr pick = take(data);
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
  if (reply) g_variant_unref(reply);
  else if (pick->leave_portal()) pick_with_gtk(pick);
}

// The request object's path is known before the call, so the answer cannot be missed.
std::string request_path(GDBusConnection* bus, const std::string& token) {
  std::string sender = g_dbus_connection_get_unique_name(bus) + 1;
  for (char& c : sender)
    if (c == '.') c = '_';
  return std::string(portal_path) + "/request/" + sender + "/" + token;
}

GVariant* open_file_options(const PickRequest& request, const std::string& token) {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "modal", g_variant_new_boolean(TRUE));
  g_variant_builder_add(&options, "{sv}", "directory", g_variant_new_boolean(request.directory));
  g_variant_builder_add(&options, "{sv}", "multiple", g_variant_new_boolean(request.multiple));
  if (request.start)
    g_variant_builder_add(&options, "{sv}", "current_folder", g_variant_new_bytestring(request.start->c_str()));
  return g_variant_builder_end(&options);
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
  PickPtr pick = take(data);
  pick->bus = g_bus_get_finish(result, nullptr);
  if (!pick->bus) return pick_with_gtk(pick);
  static unsigned next_token = 0;
  const std::string token = "kb_pick_" + std::to_string(++next_token);
  pick->subscription = g_dbus_connection_signal_subscribe(
      pick->bus, portal_name, "org.freedesktop.portal.Request", "Response", request_path(pick->bus, token).c_str(),
      nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_portal_response, share(pick), [](gpointer data) { take(data); });
  g_dbus_connection_call(pick->bus, portal_name, portal_path, "org.freedesktop.portal.FileChooser", "OpenFile",
                         g_variant_new("(ss@a{sv})", portal_parent().c_str(), pick->request.title.value_or("").c_str(),
                                       open_file_options(pick->request, token)),
                         G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_portal_called, share(pick));
}

}  // namespace

void pick(PickRequest request, PickDone done) {
  auto started = std::make_shared<Pick>(std::move(request), std::move(done));
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, share(started));
}

}  // namespace shell::plugins
