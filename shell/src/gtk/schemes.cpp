/*
 * Registers the web view's two private schemes on a WebKit context. The asset scheme serves
 * embedded page files, and the ipc scheme is the endpoint for command calls. Each registration
 * gets its own heap SchemeData holding the shared runtime and the page lookup, and WebKit frees it
 * through the destroy callback. An ipc request goes through these steps in order: preflight
 * answer, invoke-key check, command-name decoding, body reading, and then Runtime::dispatch. Its
 * answer may come later, through a CallState callback that holds its own reference to the request.
 * Both schemes are then marked secure and CORS-enabled in the context's security manager.
 */
#include "schemes.h"

#include "gobject_ptr.h"
#include "shell/serving.h"

#include <libsoup/soup.h>

#include <string>
#include <vector>

namespace shell::gtk {
namespace {

// One copy per registered scheme, so each destroy callback frees only its own. Through the
// shared_ptr, the runtime stays alive while either registration does.
struct SchemeData {
  std::shared_ptr<detail::Runtime> runtime;
  PageLookup pages;
};

void respond(WebKitURISchemeRequest* request, guint status, const char* reason, std::string body,
             const std::string& content_type, SoupMessageHeaders* headers) {
  auto length = static_cast<gint64>(body.size());
  // The body string is local and dies on return, so its bytes are duplicated into a buffer that
  // GBytes owns. The memory stream takes its own reference to the GBytes, so the unref just below
  // drops only this function's hold.
  GBytes* bytes = g_bytes_new_take(g_memdup2(body.data(), body.size()), body.size());
  ObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  ObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(response.get(), status, reason);
  webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// The bridge endpoint answers the page's own origin only; browsers send the custom header after a
// preflight, which is answered the same way.
SoupMessageHeaders* ipc_headers() {
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", std::string(asset_origin).c_str());
  soup_message_headers_append(headers, "Access-Control-Allow-Methods", "POST");
  // Produces "Content-Type, Shell-Invoke-Key", which lets the call carry the key header across the
  // preflight.
  soup_message_headers_append(headers, "Access-Control-Allow-Headers",
                              ("Content-Type, " + std::string(invoke_key_header)).c_str());
  return headers;
}

// Path resolution, fallbacks and the policy are left to serve_asset. Only a path with no asset at
// all fails, and it fails as a GIO not-found error rather than an HTTP 404 response.
void serve_asset_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& runtime = *static_cast<SchemeData*>(data)->runtime;
  auto served = serve_asset(runtime.context, webkit_uri_scheme_request_get_path(request));
  if (!served) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no page asset for %s",
                                webkit_uri_scheme_request_get_uri(request));
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // serve_asset sets a policy only for .html files, so scripts, styles and images go out without
  // this header.
  if (served->security_policy)
    soup_message_headers_append(headers, "Content-Security-Policy", served->security_policy->c_str());
  respond(request, 200, "OK", std::move(served->bytes), served->content_type, headers);
}

// A null or different-length key is refused at once. Otherwise every byte pair is XORed into
// `difference`, and the loop always covers the whole key, so its running time does not depend on
// where the first mismatch lies. Example: "ab" against "ac" gives 'b'^'c' = 1, so the result is
// false.
bool same_key(const char* presented, std::string_view key) {
  if (!presented || std::string_view(presented).size() != key.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < key.size(); ++i) difference |= presented[i] ^ key[i];
  return difference == 0;
}

// Reads 16 KiB at a time until the stream reports end (0) or a negative result. With no body
// stream the vector stays empty.
std::vector<std::uint8_t> read_body(WebKitURISchemeRequest* request) {
  std::vector<std::uint8_t> body;
  ObjectPtr<GInputStream> stream(webkit_uri_scheme_request_get_http_body(request));
  if (!stream) return body;
  std::uint8_t chunk[16384];
  gssize got = 0;
  while ((got = g_input_stream_read(stream.get(), chunk, sizeof chunk, nullptr, nullptr)) > 0)
    body.insert(body.end(), chunk, chunk + got);
  return body;
}

// Only a content type of exactly "application/octet-stream" yields raw bytes. Any other type, or
// none, makes the body JSON text, so an empty body becomes the empty string.
Payload payload_of(WebKitURISchemeRequest* request) {
  auto body = read_body(request);
  const char* type =
      soup_message_headers_get_content_type(webkit_uri_scheme_request_get_http_headers(request), nullptr);
  if (type && std::string_view(type) == "application/octet-stream") return BytesPayload{std::move(body)};
  return JsonPayload{std::string(body.begin(), body.end())};
}

// Both outcomes carry the CORS headers, so the page can read a rejection's message as well as a
// result.
void answer(WebKitURISchemeRequest* request, detail::Answer answer) {
  if (answer.fulfilled) respond(request, 200, "OK", std::move(answer.body), "application/json", ipc_headers());
  else respond(request, 400, "Bad Request", std::move(answer.body), "text/plain", ipc_headers());
}

void serve_ipc_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& scheme = *static_cast<SchemeData*>(data);
  auto& runtime = *scheme.runtime;
  // The preflight gets a bodiless 204 before the key is checked, since the key is checked only on
  // the real call.
  if (std::string_view(webkit_uri_scheme_request_get_http_method(request)) == "OPTIONS") {
    respond(request, 204, "No Content", {}, "text/plain", ipc_headers());
    return;
  }
  const char* key = soup_message_headers_get_one(webkit_uri_scheme_request_get_http_headers(request),
                                                 std::string(invoke_key_header).c_str());
  // A wrong or absent key stops the call before its name or body is read.
  if (!same_key(key, runtime.invoke_key)) {
    respond(request, 403, "Forbidden", "call refused: wrong or missing invoke key", "text/plain", ipc_headers());
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  // The leading slash is dropped and percent escapes are decoded, so "/plugin%3Afs%7Cread" becomes
  // "plugin:fs|read". Malformed escapes make the result null.
  StringPtr name(g_uri_unescape_string(path[0] == '/' ? path + 1 : path, nullptr));
  if (!name) {
    respond(request, 400, "Bad Request", "malformed command name", "text/plain", ipc_headers());
    return;
  }
  auto* view = webkit_uri_scheme_request_get_web_view(request);
  auto page = scheme.pages(view);
  // With no view or no URI the URL is empty, which makes the call remote.
  std::string url = view && webkit_web_view_get_uri(view) ? webkit_web_view_get_uri(view) : "";
  bool local = url.starts_with(std::string(asset_origin) + "/");
  // The answer callback captures a new reference to the request. That keeps the request valid
  // after this handler returns, until a plug-in answers from any later point.
  auto state = std::make_shared<detail::CallState>(
      name.get(), [request = ObjectPtr<WebKitURISchemeRequest>(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)))](
                      detail::Answer result) { answer(request.get(), std::move(result)); });
  // With no page the label is empty. The shared page converts to the weak handle that
  // CallingWindow keeps.
  CommandCall call{name.get(), payload_of(request), InvokeResolver(state),
                   CallingWindow(page ? page->label() : std::string(), url, local, page), AppHandle(scheme.runtime)};
  runtime.dispatch(std::move(call), *state);
}

}  // namespace

void register_schemes(WebKitWebContext* context, std::shared_ptr<detail::Runtime> runtime, PageLookup pages) {
  auto destroy = [](gpointer data) { delete static_cast<SchemeData*>(data); };
  webkit_web_context_register_uri_scheme(context, std::string(asset_scheme).c_str(), serve_asset_request,
                                         new SchemeData{runtime, pages}, destroy);
  webkit_web_context_register_uri_scheme(context, std::string(ipc_scheme).c_str(), serve_ipc_request,
                                         new SchemeData{runtime, pages}, destroy);
  auto* security = webkit_web_context_get_security_manager(context);
  for (auto scheme : {asset_scheme, ipc_scheme}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, std::string(scheme).c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(scheme).c_str());
  }
}

}  // namespace shell::gtk
