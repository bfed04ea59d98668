// Deep links: the application takes the links of its configured schemes, those it is started with
// and those a later launch hands over. The page reads the latest ones and hears of each opening.

#include "shell/plugins.h"

#include <platform/json_writer.h>

#include <optional>

namespace shell::plugins {
namespace {

constexpr std::string_view opened_event = "deep-link://new-url";

std::string json_list(const std::vector<std::string>& links) {
  platform::json::Writer writer;
  writer.begin_array();
  for (const auto& link : links) writer.string(link);
  writer.end_array();
  return writer.take();
}

class DeepLink final : public Plugin {
 public:
  std::string_view name() const override { return "deep_link"; }

  std::expected<void, std::string> init(const AppHandle& app) override {
    auto schemes = app.context().config.plugins.deep_link.desktop_schemes;
    if (schemes.empty()) return {};
    app.handle_links(std::move(schemes), [this](const AppHandle& app, std::vector<std::string> links) {
      current_ = json_list(links);
      app.emit(std::string(opened_event), *current_);
    });
    return {};
  }

  // Registering schemes at run time is left to packaging on this platform.
  bool handle(std::string_view command, CommandCall call) override {
    if (command != "get_current") return false;
    call.resolver.resolve(current_.value_or("null"));
    return true;
  }

 private:
  std::optional<std::string> current_;  // the latest links as a JSON list; main thread only
};

}  // namespace

std::unique_ptr<Plugin> deep_link() { return std::make_unique<DeepLink>(); }

}  // namespace shell::plugins
