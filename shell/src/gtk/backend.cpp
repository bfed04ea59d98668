#include "../backend.h"

#include "content_frame.h"
#include "context_menu.h"
#include "default_menu.h"
#include "gobject_ptr.h"
#include "schemes.h"
#include "web_page.h"

#include <platform/text.h>

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cmath>
#include <csignal>

namespace shell::gtk {
namespace {

class GtkBackend final : public detail::Backend {
 public:
  explicit GtkBackend(std::shared_ptr<detail::Runtime> runtime);
  ~GtkBackend() override;

  int run() override;

 private:
  static void on_activate(GtkApplication*, gpointer self) { static_cast<GtkBackend*>(self)->activate(); }
  static void quit_on_termination_signals();
  static void on_open(GtkApplication*, GFile** files, gint count, const gchar*, gpointer self);
  void activate();
  void start_web_context();
  void open_window(const WindowConfig& config);
  std::shared_ptr<detail::Page> page_of(WebKitWebView* view) const;
  std::vector<std::shared_ptr<WebPage>>::iterator find_page(WebKitWebView* view);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  void commit_document(WebKitWebView* view);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer);

  std::shared_ptr<detail::Runtime> runtime_;
  ObjectPtr<GtkApplication> application_;
  ObjectPtr<WebKitWebContext> web_context_;
  ObjectPtr<WebKitNetworkSession> network_session_;
  std::vector<std::shared_ptr<WebPage>> pages_;
};

// The process's own arguments; the program defines no options, so the shell reads them itself.
std::vector<std::string> process_arguments() {
  gchar* contents = nullptr;
  gsize length = 0;
  std::vector<std::string> arguments;
  if (!g_file_get_contents("/proc/self/cmdline", &contents, &length, nullptr)) return arguments;
  for (std::string_view rest(contents, length); !rest.empty();) {
    auto end = rest.find('\0');
    arguments.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  g_free(contents);
  return arguments;
}

// One instance per identifier on the session bus: a later launch hands its links to the running
// one (as the URIs it is opened with) and ends, or only brings it forward when it has none.
GApplicationFlags application_flags(const detail::Runtime& runtime) {
  return runtime.link_handlers.empty() ? G_APPLICATION_DEFAULT_FLAGS : G_APPLICATION_HANDLES_OPEN;
}

GtkBackend::GtkBackend(std::shared_ptr<detail::Runtime> runtime)
    : runtime_(std::move(runtime)),
      application_(
          gtk_application_new(runtime_->context.config.identity.identifier.c_str(), application_flags(*runtime_))) {
  g_signal_connect(application_.get(), "activate", G_CALLBACK(on_activate), this);
  g_signal_connect(application_.get(), "open", G_CALLBACK(on_open), this);
  g_signal_connect_swapped(application_.get(), "startup", G_CALLBACK(+[](GtkBackend* self) {
                             install_default_menu(self->application_.get(),
                                                  self->runtime_->context.config.identity.product_name);
                           }),
                           this);
}

GtkBackend::~GtkBackend() {
  g_signal_handlers_disconnect_by_data(application_.get(), this);
  for (const auto& page : pages_) {
    if (page->view()) g_signal_handlers_disconnect_by_data(page->view(), this);
    page->forget_view();
  }
}

// Only links that a handler takes become arguments: nothing else on the command line can be read
// as an option or a file to open. Links are read as UTF-8 text here, before GLib sees them, so that
// a link handed over to a running instance (which must be valid text on the bus) arrives as the
// same text as a link that starts the program.
int GtkBackend::run() {
  auto arguments = process_arguments();
  std::vector<std::string> links;
  for (std::size_t i = 1; i < arguments.size(); ++i)
    if (auto link = platform::text::decode_utf8_lossy(arguments[i]); runtime_->takes_link(link))
      links.push_back(std::move(link));
  std::vector<char*> argv{const_cast<char*>(arguments.empty() ? "" : arguments.front().c_str())};
  for (auto& link : links) argv.push_back(link.data());
  argv.push_back(nullptr);
  quit_on_termination_signals();
  return g_application_run(G_APPLICATION(application_.get()), static_cast<int>(argv.size() - 1), argv.data());
}

// Logging out, shutting down or Ctrl-C in the terminal quit the application as its Quit action
// does, so that what runs after the loop (stopping the application's work) runs for these too.
// The handlers stay for the rest of the process: a second signal while that work ends is taken
// and ignored rather than cutting it short. They reach the application through GLib's own
// signal sources, safe in a handler, and find it anew each time, so none outlives it.
void GtkBackend::quit_on_termination_signals() {
  static const bool installed = [] {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
      g_unix_signal_add(
          signal,
          [](gpointer) -> gboolean {
            if (GApplication* running = g_application_get_default()) g_application_quit(running);
            return G_SOURCE_CONTINUE;
          },
          nullptr);
    }
    return true;
  }();
  (void)installed;
}

// Links arrive before the windows open, so a page finds the links it was started with.
void GtkBackend::on_open(GtkApplication*, GFile** files, gint count, const gchar*, gpointer self) {
  auto& backend = *static_cast<GtkBackend*>(self);
  std::vector<std::string> links;
  for (gint i = 0; i < count; ++i) links.emplace_back(StringPtr(g_file_get_uri(files[i])).get());
  backend.runtime_->open_links(AppHandle(backend.runtime_), links);
  backend.activate();
}

void GtkBackend::activate() {
  // A second launch of a single-instance application activates the running one.
  if (!pages_.empty()) {
    if (auto* window = gtk_application_get_active_window(application_.get())) gtk_window_present(window);
    return;
  }
  start_web_context();
  for (const auto& window : runtime_->context.config.windows) open_window(window);
}

// Pages keep their data (local storage among it) in the application's own folders.
void GtkBackend::start_web_context() {
  const auto& identifier = runtime_->context.config.identity.identifier;
  StringPtr data(g_build_filename(g_get_user_data_dir(), identifier.c_str(), nullptr));
  StringPtr cache(g_build_filename(g_get_user_cache_dir(), identifier.c_str(), nullptr));
  network_session_.reset(webkit_network_session_new(data.get(), cache.get()));
  web_context_.reset(webkit_web_context_new());
  register_schemes(web_context_.get(), runtime_, [this](WebKitWebView* view) { return page_of(view); });
}

std::shared_ptr<detail::Page> GtkBackend::page_of(WebKitWebView* view) const {
  auto found = std::ranges::find_if(pages_, [view](const auto& page) { return page->view() == view; });
  return found == pages_.end() ? nullptr : *found;
}

std::vector<std::shared_ptr<WebPage>>::iterator GtkBackend::find_page(WebKitWebView* view) {
  return std::ranges::find_if(pages_, [view](const auto& page) { return page->view() == view; });
}

void GtkBackend::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<GtkBackend*>(self)->commit_document(view);
}

// Event listeners and progress channels belong to the document that registered them: a new
// document gets a page of its own, and the old page, without its view, delivers nothing more, so
// callback numbers that the new document hands out anew never reach the old one's registrations.
void GtkBackend::commit_document(WebKitWebView* view) {
  auto page = find_page(view);
  if (page == pages_.end()) return;
  if (!(*page)->committed()) {
    (*page)->commit();  // the window's first page replaces nothing
    return;
  }
  const std::string label = (*page)->label();
  (*page)->forget_view();
  *page = std::make_shared<WebPage>(label, view);
  (*page)->commit();
  if (runtime_->page_replaced) runtime_->page_replaced(AppHandle(runtime_), label);
}

// The window shows the application's own pages only: navigation elsewhere (a dropped file, a link
// without a handler) would replace the page.
gboolean GtkBackend::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                      gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string prefix = std::string(asset_scheme) + ":";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && std::string_view(uri).starts_with(prefix)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void GtkBackend::open_window(const WindowConfig& config) {
  ObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  for (const auto& source : runtime_->page_scripts) {
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content.get(), script);
    webkit_user_script_unref(script);
  }
  auto* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_.get(), "network-session",
                                       network_session_.get(), "user-content-manager", content.get(), nullptr));
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  limit_context_menu(WEBKIT_WEB_VIEW(view));
  gtk_widget_set_size_request(view, static_cast<int>(std::lround(config.min_width.value_or(-1))),
                              static_cast<int>(std::lround(config.min_height.value_or(-1))));

  auto* window = gtk_application_window_new(application_.get());
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), FALSE);
  gtk_window_set_title(GTK_WINDOW(window), config.title.c_str());
  gtk_window_set_resizable(GTK_WINDOW(window), config.resizable);
  // The configured size is the page's: the window adds what it draws around it.
  gtk_window_set_child(GTK_WINDOW(window), content_frame_new(view, static_cast<int>(std::lround(config.width)),
                                                             static_cast<int>(std::lround(config.height))));
  add_editing_actions(GTK_APPLICATION_WINDOW(window), view);

  pages_.push_back(std::make_shared<WebPage>(config.label, WEBKIT_WEB_VIEW(view)));
  g_signal_connect(view, "destroy", G_CALLBACK(+[](WebKitWebView* gone, GtkBackend* self) {
                     if (auto page = self->find_page(gone); page != self->pages_.end()) (*page)->forget_view();
                   }),
                   this);

  std::string start = std::string(asset_origin) + "/" + config.url;
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), start.c_str());
  gtk_window_present(GTK_WINDOW(window));
}

}  // namespace
}  // namespace shell::gtk

namespace shell::detail {

std::expected<std::unique_ptr<Backend>, std::string> create_backend(std::shared_ptr<Runtime> runtime) {
  if (!gtk_init_check()) return std::unexpected("failed to open a connection to the display");
  return std::make_unique<gtk::GtkBackend>(std::move(runtime));
}

}  // namespace shell::detail
