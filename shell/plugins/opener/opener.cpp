// The opener: addresses open in their default application within the granted scope, and files are
// revealed in the file manager. Opening paths is offered to pages but not implemented.

#include "desktop.h"
#include "scripts.h"

#include "shell/command_args.h"
#include "shell/plugins.h"

namespace shell::plugins {
namespace {

void settle(const InvokeResolver& resolver, const std::expected<void, std::string>& outcome) {
  if (outcome) resolver.resolve("null");
  else resolver.reject(outcome.error());
}

// Only an address that the call's scope allows opens; a named program is not supported.
std::expected<void, std::string> open_url(const CommandCall& call) {
  const CommandArgs args(call.payload, call.name, {"url", "with"});
  auto url = command_arg(args, "url", read_text);
  if (!url) return std::unexpected(url.error());
  auto program = optional_command_arg(args, "with", read_text);
  if (!program) return std::unexpected(program.error());
  if (auto allowed = permissions::check_open_url(call.scope, *url, *program); !allowed) return allowed;
  if (*program) return std::unexpected("opening with a chosen program is not supported by this shell");
  return open_uri(*url);
}

class Opener final : public Plugin {
 public:
  std::string_view name() const override { return "opener"; }
  std::string_view page_script() const override { return opener_link_clicks_js; }

  bool handle(std::string_view command, CommandCall call) override {
    if (command == "open_url") {
      settle(call.resolver, open_url(call));
    } else if (command == "reveal_item_in_dir") {
      const CommandArgs args(call.payload, call.name, {"path"});
      if (auto path = command_arg(args, "path", read_text))
        reveal(*path, [resolver = std::move(call.resolver)](auto outcome) { settle(resolver, outcome); });
      else call.resolver.reject(path.error());
    } else {
      return false;
    }
    return true;
  }
};

}  // namespace

std::unique_ptr<Plugin> opener() { return std::make_unique<Opener>(); }

}  // namespace shell::plugins
