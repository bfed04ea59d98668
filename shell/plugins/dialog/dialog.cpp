// Native dialogs: the open dialog picks files or folders. The save dialog and message boxes are
// offered to pages (page API, alert and confirm) but not implemented: they answer as unsupported.

#include "file_picker.h"
#include "scripts.h"

#include "shell/command_args.h"
#include "shell/plugins.h"

#include <platform/json_writer.h>
#include <platform/text.h>

#include <span>

namespace shell::plugins {
namespace {

std::expected<PickRequest, std::string> pick_request(const CommandCall& call) {
  const CommandArgs args(call.payload, call.name, {"directory", "multiple", "defaultPath", "title"});
  auto directory = optional_command_arg(args, "directory", read_boolean);
  if (!directory) return std::unexpected(directory.error());
  auto multiple = optional_command_arg(args, "multiple", read_boolean);
  if (!multiple) return std::unexpected(multiple.error());
  auto start = optional_command_arg(args, "defaultPath", read_text);
  if (!start) return std::unexpected(start.error());
  auto title = optional_command_arg(args, "title", read_text);
  if (!title) return std::unexpected(title.error());
  return PickRequest{directory->value_or(false), multiple->value_or(false), *start, *title};
}

// The page can only hold text: a chosen path whose name is in another encoding would come back to
// the shell as a different path, so the choice is refused, naming the path as well as text can.
std::expected<void, std::string> all_utf8(const std::vector<std::string>& paths) {
  for (const auto& path : paths)
    if (!platform::text::is_valid_utf8(path))
      return std::unexpected("the chosen path is not valid UTF-8 text: \"" + platform::text::decode_utf8_lossy(path) +
                             "\"; rename it or choose another one");
  return {};
}

// null when cancelled; one path, or the list of paths when several could be chosen.
std::string answer(const std::vector<std::string>& paths, bool multiple) {
  if (paths.empty()) return "null";
  platform::json::Writer writer;
  if (multiple) writer.begin_array();
  for (const auto& path : multiple ? std::span(paths) : std::span(paths).first(1)) writer.string(path);
  if (multiple) writer.end_array();
  return writer.take();
}

class Dialog final : public Plugin {
 public:
  std::string_view name() const override { return "dialog"; }
  std::string_view page_script() const override { return dialog_message_boxes_js; }

  bool handle(std::string_view command, CommandCall call) override {
    if (command != "open") return false;
    auto request = pick_request(call);
    if (!request) {
      call.resolver.reject(request.error());
      return true;
    }
    bool multiple = request->multiple;
    pick(std::move(*request), [resolver = std::move(call.resolver), multiple](std::vector<std::string> paths) {
      if (auto text = all_utf8(paths); !text) resolver.reject(std::move(text.error()));
      else resolver.resolve(answer(paths, multiple));
    });
    return true;
  }
};

}  // namespace

std::unique_ptr<Plugin> dialog() { return std::make_unique<Dialog>(); }

}  // namespace shell::plugins
