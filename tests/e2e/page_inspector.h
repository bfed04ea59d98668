#pragma once
// A driver for a page of a program started with WEBKIT_INSPECTOR_HTTP_SERVER=127.0.0.1:<port>:
// it finds the page in the inspector's target list, connects to its WebSocket and evaluates script
// in the page's frame target (messages wrapped in Target.sendMessageToTarget).

#include <libsoup/soup.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace e2e {

using namespace std::chrono_literals;

class PageInspector {
 public:
  // Waits until the program lists a page and its frame target is announced.
  PageInspector(int port, std::chrono::milliseconds timeout);
  ~PageInspector();
  PageInspector(const PageInspector&) = delete;
  PageInspector& operator=(const PageInspector&) = delete;

  // Evaluates `expression` in the page, awaiting a promise; gives the value as JSON text
  // ("undefined" for undefined). A thrown exception or rejected promise throws std::runtime_error
  // with the page's description of it.
  std::string evaluate(std::string_view expression, std::chrono::milliseconds timeout = 20s);

 private:
  void connect(const std::string& socket_path, std::chrono::milliseconds timeout);
  void release();
  void receive(std::string_view message);
  // One protocol command to the page's frame target; its reply, or std::runtime_error.
  std::string send(std::string_view method, std::string_view params, std::chrono::milliseconds timeout);
  // Runs the driver's loop until `done` holds; false at the deadline.
  template <class Done>
  bool pump(Done done, std::chrono::steady_clock::time_point deadline);

  int port_;
  GMainContext* context_;
  SoupSession* session_;
  SoupWebsocketConnection* socket_ = nullptr;
  std::string target_;
  int next_id_ = 1;
  std::map<int, std::string> replies_;  // by the id of the page's answer
};

}  // namespace e2e
