// A tiny application on the shell for the end-to-end tests: the test page, a few commands that
// exercise answers, rejections and channels, a plug-in and a permission check.

#include "test_context.h"

#include "shell/app.h"
#include "shell/command_args.h"
#include "shell/progress_channel.h"

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

// Counts every call that reaches handle, whatever its name, and is read back by "calls".
struct CallCounter {
  std::atomic<int> calls{0};
};

// Channels kept beyond their call, to send on later; main thread only.
struct HeldChannels {
  std::vector<shell::ProgressChannel> channels;
};

// The windows whose page was replaced, as the shell told the application; main thread only.
struct Replacements {
  std::vector<std::string> windows;
};

// Quotes each text and joins them into a JSON array. For example {"a","b"} gives ["a","b"] and an
// empty vector gives [].
std::string json_list(const std::vector<std::string>& texts) {
  std::string list;
  for (const auto& text : texts) list += (list.empty() ? "\"" : ",\"") + text + "\"";
  return "[" + list + "]";
}

// Sends `count` messages from another thread, drops the channel, then answers.
void progress(shell::CommandCall call) {
  // If onProgress is missing, an empty id is passed to open; if count is missing, no messages are
  // sent.
  const shell::CommandArgs args(call.payload, call.name, {"onProgress", "count"});
  auto channel =
      shell::ProgressChannel::open(shell::command_arg(args, "onProgress", shell::read_text).value_or(""), call.window);
  // If the channel does not open, the call is rejected with open's error and no thread starts.
  if (!channel) return call.resolver.reject(channel.error());
  int count = static_cast<int>(shell::command_arg(args, "count", platform::json::read_u32).value_or(0));
  // The call and the channel move into a detached thread, so the handler returns before any
  // message is sent. The lambda is mutable so that the channel can be moved out inside it.
  std::thread([call = std::move(call), channel = std::move(*channel), count]() mutable {
    for (int i = 0; i < count; ++i) channel.send("{\"n\":" + std::to_string(i) + "}");
    { auto done = std::move(channel); }
    call.resolver.resolve("\"done\"");
  }).detach();
}

bool handle(shell::CommandCall call) {
  // The count is raised before the name is checked, so unknown commands and "drop" are counted
  // too.
  call.app.state().get<CallCounter>().calls++;
  if (call.name == "echo") {
    // A bytes payload is answered with its length, for example 3 bytes give {"bytes":3}. A JSON
    // payload is echoed back as it came.
    if (const auto* bytes = std::get_if<shell::BytesPayload>(&call.payload))
      call.resolver.resolve("{\"bytes\":" + std::to_string(bytes->bytes.size()) + "}");
    else call.resolver.resolve(std::get<shell::JsonPayload>(call.payload).text);
  } else if (call.name == "fail") {
    call.resolver.reject("the test command failed");
  } else if (call.name == "progress") {
    progress(std::move(call));
  } else if (call.name == "hold") {
    const shell::CommandArgs args(call.payload, call.name, {"onProgress"});
    auto channel = shell::ProgressChannel::open(shell::command_arg(args, "onProgress", shell::read_text).value_or(""),
                                                call.window);
    if (!channel) {
      call.resolver.reject(channel.error());
    } else {
      // The channel is kept in managed state after the call resolves with null, so that
      // "send_held" can use it later.
      call.app.state().get<HeldChannels>().channels.push_back(std::move(*channel));
      call.resolver.resolve("null");
    }
  } else if (call.name == "send_held") {
    // Each held channel sends one message and ends.
    for (const auto& channel : std::exchange(call.app.state().get<HeldChannels>().channels, {}))
      channel.send(R"({"held":true})");
    call.resolver.resolve("null");
  } else if (call.name == "replacements") {
    call.resolver.resolve(json_list(call.app.state().get<Replacements>().windows));
  } else if (call.name == "calls") {
    call.resolver.resolve(std::to_string(call.app.state().get<CallCounter>().calls.load()));
  } else if (call.name == "window") {
    // Answers with a three-item JSON array: the window's label, its URL, and whether it is local.
    call.resolver.resolve("[\"" + call.window.label() + "\",\"" + call.window.url() + "\"," +
                          (call.window.local() ? "true" : "false") + "]");
  } else if (call.name != "drop") {
    // Unknown names return false. "drop" returns true without answering, so its resolver goes away
    // with the call.
    return false;
  }
  return true;
}

// Its page script adds window.__SHELL__.greeter.hello, which invokes plugin:greeter|hello.
class Greeter final : public shell::Plugin {
 public:
  std::string_view name() const override { return "greeter"; }
  std::string_view page_script() const override {
    return "if (window.__SHELL__) window.__SHELL__.greeter = "
           "{ hello: () => window.__SHELL__.core.invoke('plugin:greeter|hello') };";
  }
  bool handle(std::string_view command, shell::CommandCall call) override {
    // "hello" and "secret" get the same answer here; only check treats "secret" differently.
    if (command != "hello" && command != "secret") return false;
    call.resolver.resolve("\"hello from greeter\"");
    return true;
  }
};

// The application's own condition, asked after the permission state has granted the call.
std::expected<void, std::string> check(const shell::CommandCall& call) {
  // The full name, including the plug-in prefix, is compared.
  if (call.name == "plugin:greeter|secret") return std::unexpected("the host keeps its secrets");
  return {};
}

}  // namespace

// Exits with 101 and prints the reason on standard error if either the builder or the build fails.
int main() {
  auto builder = shell::AppBuilder::with_defaults();
  if (!builder) {
    std::fprintf(stderr, "%s\n", builder.error().c_str());
    return 101;
  }
  builder->plugin(std::make_unique<Greeter>())
      .manage<CallCounter>()
      .manage<HeldChannels>()
      .manage<Replacements>()
      .invoke_handler(handle)
      .command_check(check)
      .on_page_replaced([](const shell::AppHandle& app, std::string_view window) {
        // Records each replaced window's label, which the "replacements" command reports.
        app.state().get<Replacements>().windows.emplace_back(window);
      });
  auto app = std::move(*builder).build(shell_test::test_context());
  if (!app) {
    std::fprintf(stderr, "failed to start the app: %s\n", app.error().c_str());
    return 101;
  }
  // The event loop owns the application from here, and its result becomes the exit status.
  return shell::run_event_loop(std::move(*app));
}
