/*
 * Talks to WebKit's remote inspector on the loopback interface. The constructor polls the HTTP
 * target list for a page's socket path, opens a WebSocket to it and pumps a private GLib main
 * context until a frame target is announced. Each later command is wrapped in
 * Target.sendMessageToTarget for that target. receive runs from the socket's message signal while
 * pump iterates the context; it keeps target_ current and files inner replies in replies_ by id.
 * evaluate is two sends: Runtime.evaluate on an async wrapper, then Runtime.awaitPromise on the
 * promise it returns.
 */
#include "page_inspector.h"

#include <platform/json_reader.h>
#include <platform/json_values.h>
#include <platform/json_writer.h>

#include <stdexcept>
#include <thread>

namespace e2e {
namespace {

// The text of member path[0].path[1]... of a JSON document, when it is a string.
std::optional<std::string> string_at(std::string_view json, std::initializer_list<std::string_view> path) {
  // Each found key moves the reader into that member's value, so the path descends level by level.
  // A reading error or an absent key gives nullopt.
  platform::json::Reader reader(json);
  for (auto key : path) {
    auto found = platform::json::find_member(reader, key);
    if (!found || !*found) return std::nullopt;
  }
  // A value that is not a string also gives nullopt.
  auto text = platform::json::read_string(reader);
  return text ? std::optional(*text) : std::nullopt;
}

// This looks only at a top-level key and reads its value as an unsigned 64-bit number.
std::optional<std::uint64_t> number_at(std::string_view json, std::string_view key) {
  platform::json::Reader reader(json);
  auto found = platform::json::find_member(reader, key);
  if (!found || !*found) return std::nullopt;
  auto number = platform::json::read_u64(reader);
  return number ? std::optional(*number) : std::nullopt;
}

bool flag_at(std::string_view json, std::initializer_list<std::string_view> path) {
  platform::json::Reader reader(json);
  for (auto key : path) {
    auto found = platform::json::find_member(reader, key);
    if (!found || !*found) return false;
  }
  auto kind = reader.peek();
  // A member that is missing, that is not a boolean, or that is false gives false. So a reply
  // without wasThrown counts as a normal result.
  return kind && *kind == platform::json::Kind::boolean && reader.boolean().value_or(false);
}

// This gives a quoted, escaped JSON string. send uses it to embed the method, the target id and
// the whole inner message as text.
std::string json_string(std::string_view text) {
  platform::json::Writer writer;
  writer.string(text);
  return writer.take();
}

// The WebSocket path of the first page in the inspector's HTML target list.
std::optional<std::string> page_socket_path(SoupSession* session, int port) {
  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
  SoupMessage* request = soup_message_new("GET", url.c_str());
  // The inspector's server does not serve a second request on a kept connection.
  soup_message_headers_replace(soup_message_get_request_headers(request), "Connection", "close");
  // This is a blocking request. A failed request gives no body, which becomes nullopt, and the
  // constructor then tries again.
  GBytes* body = soup_session_send_and_read(session, request, nullptr, nullptr);
  g_object_unref(request);
  if (!body) return std::nullopt;
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(body, &size));
  std::string_view listing(data, size);
  std::optional<std::string> path;
  // The path runs from the first "/socket/" in the listing up to the next single quote, or to the
  // end if there is none.
  if (auto start = listing.find("/socket/"); start != std::string_view::npos)
    path = std::string(listing.substr(start, listing.find('\'', start) - start));
  g_bytes_unref(body);
  return path;
}

}  // namespace

template <class Done>
bool PageInspector::pump(Done done, std::chrono::steady_clock::time_point deadline) {
  // done is checked before the deadline, so a condition that already holds succeeds even after the
  // deadline. Each pass dispatches at most one pending event without blocking, and sleeps 2 ms
  // when nothing was ready.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!g_main_context_iteration(context_, FALSE)) std::this_thread::sleep_for(2ms);
  }
  return true;
}

PageInspector::PageInspector(int port, std::chrono::milliseconds timeout)
    : port_(port), context_(g_main_context_new()) {
  // The context is pushed before the session is created, so the session's async work and the
  // socket's signals are dispatched on context_, which pump iterates.
  g_main_context_push_thread_default(context_);
  session_ = soup_session_new();
  try {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::optional<std::string> socket_path;
    // The deadline is checked only after a failed attempt, so even a zero timeout makes one
    // attempt. Attempts are 100 ms apart.
    while (!(socket_path = page_socket_path(session_, port_))) {
      if (std::chrono::steady_clock::now() > deadline)
        throw std::runtime_error("no page listed by the inspector within " +
                                 std::to_string(std::chrono::duration_cast<std::chrono::seconds>(timeout).count()) +
                                 " s");
      std::this_thread::sleep_for(100ms);
    }
    connect(*socket_path,
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
    // target_ is filled in by receive, from a Target.targetCreated event that is not provisional.
    if (!pump([this] { return !target_.empty(); }, deadline)) throw std::runtime_error("no frame target announced");
  } catch (...) {
    // A start that failed leaves no context pushed on the test's thread.
    release();
    throw;
  }
}

PageInspector::~PageInspector() { release(); }

void PageInspector::release() {
  if (socket_) {
    // Disconnecting first means no message can reach receive on an object that is going away.
    g_signal_handlers_disconnect_by_data(socket_, this);
    g_object_unref(socket_);
  }
  g_object_unref(session_);
  // Whatever is still pending on the context is dispatched before it is popped and dropped.
  while (g_main_context_iteration(context_, FALSE)) {
  }
  g_main_context_pop_thread_default(context_);
  g_main_context_unref(context_);
}

void PageInspector::connect(const std::string& socket_path, std::chrono::milliseconds timeout) {
  std::string url = "ws://127.0.0.1:" + std::to_string(port_) + socket_path;
  SoupMessage* request = soup_message_new("GET", url.c_str());
  struct Pending {
    SoupWebsocketConnection* socket = nullptr;
    GError* error = nullptr;
    bool done = false;
  } pending;
  soup_session_websocket_connect_async(
      session_, request, nullptr, nullptr, G_PRIORITY_DEFAULT, nullptr,
      [](GObject* session, GAsyncResult* result, gpointer data) {
        auto& pending = *static_cast<Pending*>(data);
        pending.socket = soup_session_websocket_connect_finish(SOUP_SESSION(session), result, &pending.error);
        pending.done = true;
      },
      &pending);
  g_object_unref(request);
  // The result of pump is not checked: a connection that never finished leaves pending.socket
  // null, which is reported as "timed out".
  pump([&] { return pending.done; }, std::chrono::steady_clock::now() + timeout);
  if (!pending.socket) {
    std::string reason = pending.error ? pending.error->message : "timed out";
    if (pending.error) g_error_free(pending.error);
    throw std::runtime_error("cannot connect to the page inspector: " + reason);
  }
  socket_ = pending.socket;
  // A limit of 0 lifts libsoup's cap on the size of incoming messages.
  soup_websocket_connection_set_max_incoming_payload_size(socket_, 0);
  // The unary + turns the captureless lambda into a plain function pointer for G_CALLBACK.
  g_signal_connect(socket_, "message", G_CALLBACK(+[](SoupWebsocketConnection*, gint, GBytes* bytes, gpointer self) {
                     gsize size = 0;
                     auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
                     static_cast<PageInspector*>(self)->receive(std::string_view(data, size));
                   }),
                   this);
}

// Frame targets come and go with navigations; the latest committed one is the page.
void PageInspector::receive(std::string_view text) {
  auto method = string_at(text, {"method"});
  if (method == "Target.targetCreated") {
    // A provisional target belongs to a navigation in progress. It becomes the page only when
    // Target.didCommitProvisionalTarget names it. value_or keeps the previous target when an event
    // lacks an id.
    if (!flag_at(text, {"params", "targetInfo", "isProvisional"}))
      target_ = string_at(text, {"params", "targetInfo", "targetId"}).value_or(target_);
  } else if (method == "Target.didCommitProvisionalTarget") {
    target_ = string_at(text, {"params", "newTargetId"}).value_or(target_);
  } else if (method == "Target.dispatchMessageFromTarget") {
    auto inner = string_at(text, {"params", "message"});
    if (!inner) return;
    // Only inner replies are kept, by their inner id. Outer acknowledgements and events without an
    // id are dropped.
    if (auto id = number_at(*inner, "id")) replies_[static_cast<int>(*id)] = *inner;
  }
}

std::string PageInspector::send(std::string_view method, std::string_view params, std::chrono::milliseconds timeout) {
  // Inner and outer ids come from one counter, so they never collide. The first send uses 1 inside
  // and 2 outside, and the next uses 3 and 4.
  const int inner_id = next_id_++;
  std::string inner = "{\"id\":" + std::to_string(inner_id) + R"(,"method":)" + json_string(method) + R"(,"params":)" +
                      std::string(params) + "}";
  std::string outer = "{\"id\":" + std::to_string(next_id_++) +
                      R"(,"method":"Target.sendMessageToTarget","params":{"targetId":)" + json_string(target_) +
                      R"(,"message":)" + json_string(inner) + "}}";
  soup_websocket_connection_send_text(socket_, outer.c_str());
  if (!pump([&] { return replies_.contains(inner_id); }, std::chrono::steady_clock::now() + timeout))
    throw std::runtime_error("the page did not answer " + std::string(method));
  // The reply is taken out of the map so replies_ does not grow with each command.
  std::string reply = std::move(replies_[inner_id]);
  replies_.erase(inner_id);
  // A thrown exception or a rejected promise is reported with the page's description, or with the
  // raw reply when there is none.
  if (flag_at(reply, {"result", "wasThrown"}))
    throw std::runtime_error("page exception: " +
                             string_at(reply, {"result", "result", "description"}).value_or(reply));
  return reply;
}

// The page's Runtime.evaluate does not await promises itself: the expression's value is wrapped in
// a promise of its JSON text, which Runtime.awaitPromise settles.
std::string PageInspector::evaluate(std::string_view expression, std::chrono::milliseconds timeout) {
  // The newline before the closing parenthesis stops a trailing // comment in the expression from
  // swallowing it. 'undefined' is returned explicitly because JSON.stringify(undefined) gives no
  // text.
  std::string wrapped = "(async () => { const value = await (" + std::string(expression) +
                        "\n); return value === undefined ? 'undefined' : JSON.stringify(value); })()";
  auto promise = send("Runtime.evaluate", R"({"expression":)" + json_string(wrapped) + "}", timeout);
  // The promise's objectId names the wrapper's pending promise, which the second command awaits.
  auto id = string_at(promise, {"result", "result", "objectId"});
  if (!id) throw std::runtime_error("unexpected inspector reply: " + promise);
  auto settled =
      send("Runtime.awaitPromise", R"({"promiseObjectId":)" + json_string(*id) + R"(,"returnByValue":true})", timeout);
  // With returnByValue the value is the wrapper's string, which is the expression's JSON text.
  auto value = string_at(settled, {"result", "result", "value"});
  if (!value) throw std::runtime_error("unexpected inspector reply: " + settled);
  return *value;
}

}  // namespace e2e
