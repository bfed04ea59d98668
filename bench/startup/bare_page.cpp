// The start-up benchmark's baseline: the least a GTK 4 program does to show the application's page
// in a WebKit view. One window of the application's size; the page's files come from the folder
// named by the only argument, through a custom scheme as the application serves its own.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace {

const char* page_folder = nullptr;

const char* content_type(const char* path) {
  if (g_str_has_suffix(path, ".js")) return "text/javascript";
  if (g_str_has_suffix(path, ".css")) return "text/css";
  return "text/html";
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  g_autofree char* file = g_build_filename(page_folder, path, nullptr);
  char* contents = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  if (!g_file_get_contents(file, &contents, &length, &error)) {
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  GInputStream* stream = g_memory_input_stream_new_from_data(contents, static_cast<gssize>(length), g_free);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(length), content_type(path));
  g_object_unref(stream);
}

void activate(GtkApplication* application, gpointer) {
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  auto* context = webkit_web_view_get_context(view);
  webkit_web_context_register_uri_scheme(context, "bench", serve, nullptr, nullptr);
  auto* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "bench");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bench");

  auto* window = gtk_application_window_new(application);
  gtk_window_set_title(GTK_WINDOW(window), "Kestrel Bay");
  gtk_window_set_default_size(GTK_WINDOW(window), 1320, 780);
  gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(view));
  webkit_web_view_load_uri(view, "bench://localhost/index.html");
  gtk_window_present(GTK_WINDOW(window));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    g_printerr("usage: %s PAGE_FOLDER\n", argv[0]);
    return 2;
  }
  page_folder = argv[1];
  GtkApplication* application = gtk_application_new("com.local.kestrelbay.bare", G_APPLICATION_DEFAULT_FLAGS);
  g_signal_connect(application, "activate", G_CALLBACK(activate), nullptr);
  const int status = g_application_run(G_APPLICATION(application), 1, argv);
  g_object_unref(application);
  return status;
}
