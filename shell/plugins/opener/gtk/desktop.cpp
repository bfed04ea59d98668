/*
 * Opens URIs with the desktop's default handler and reveals files through the file manager's bus
 * interface. reveal allocates a Reveal that owns the GFile and the completion callback. Its raw
 * pointer travels through g_bus_get and the ShowItems call, and the callback that ends the chain
 * takes it back into a unique_ptr, so it is freed once. When the bus or the file manager call
 * fails, open_folder launches the folder's URI instead.
 */
#include "../desktop.h"

#include <gio/gio.h>

#include <memory>

namespace shell::plugins {
namespace {

std::expected<void, std::string> launch_default(const char* uri) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri, nullptr, &error)) return {};
  // On failure GLib sets error, so its message is copied out before the error is freed.
  std::string message = error->message;
  g_error_free(error);
  return std::unexpected(std::move(message));
}

struct Reveal {
  GFile* file;
  RevealDone done;
  ~Reveal() { g_object_unref(file); }
};

void open_folder(std::unique_ptr<Reveal> reveal) {
  GFile* folder = g_file_get_parent(reveal->file);
  // A file with no parent opens its own URI.
  char* uri = g_file_get_uri(folder ? folder : reveal->file);
  reveal->done(launch_default(uri));
  g_free(uri);
  if (folder) g_object_unref(folder);
}

void on_shown(GObject* bus, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Reveal> reveal(static_cast<Reveal*>(data));
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
  if (!reply) return open_folder(std::move(reveal));
  g_variant_unref(reply);
  reveal->done({});
}

// The file manager's interface that desktops share for showing items.
void on_bus(GObject*, GAsyncResult* result, gpointer data) {
  GDBusConnection* bus = g_bus_get_finish(result, nullptr);
  if (!bus) return open_folder(std::unique_ptr<Reveal>(static_cast<Reveal*>(data)));
  char* uri = g_file_get_uri(static_cast<Reveal*>(data)->file);
  const char* uris[] = {uri, nullptr};
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_shown, data);
  g_free(uri);
  g_object_unref(bus);
}

}  // namespace

std::expected<void, std::string> open_uri(const std::string& uri) { return launch_default(uri.c_str()); }

void reveal(const std::string& path, RevealDone done) {
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, new Reveal{g_file_new_for_path(path.c_str()), std::move(done)});
}

}  // namespace shell::plugins
