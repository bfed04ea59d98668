/*
 * Provides the shell's three built-in modules as Plugin objects, returned by core_modules. Each
 * handle returns false for a command it does not know and true once it has resolved or rejected
 * the call. Arguments are read through CommandArgs, built on the call's payload with only the keys
 * that command reads, and a missing or mistyped argument becomes the rejection text. AppModule
 * reads identity from the runtime's config, PathModule asks GLib for user folders, and EventModule
 * forwards to the runtime's EventHub.
 */
#include "core_modules.h"

#include "runtime.h"

#include "shell/command_args.h"

#include <platform/json_writer.h>
#include <platform/text.h>

#include <glib.h>

#include <array>
#include <filesystem>
#include <utility>

namespace shell::detail {
namespace {

// Encodes the text as a JSON string literal, quotes and escapes included, because resolve expects
// a JSON value rather than raw text.
std::string json_string(std::string_view text) {
  platform::json::Writer writer;
  writer.string(text);
  return writer.take();
}

class AppModule final : public Plugin {
 public:
  explicit AppModule(const Runtime& runtime) : runtime_(runtime) {}
  std::string_view name() const override { return "app"; }

  bool handle(std::string_view command, CommandCall call) override {
    const auto& identity = runtime_.context.config.identity;
    // Each answer is a JSON string. The payload is never read, so any arguments sent with these
    // commands have no effect.
    if (command == "name") call.resolver.resolve(json_string(identity.product_name));
    else if (command == "version") call.resolver.resolve(json_string(identity.version));
    else if (command == "identifier") call.resolver.resolve(json_string(identity.identifier));
    else return false;
    return true;
  }

 private:
  const Runtime& runtime_;
};

class PathModule final : public Plugin {
 public:
  std::string_view name() const override { return "path"; }

  bool handle(std::string_view command, CommandCall call) override {
    if (command != "resolve_directory") return false;
    // A bytes payload, malformed JSON or a missing or non-text "directory" value makes command_arg
    // fail, and its error text goes to reject as it stands.
    const CommandArgs args(call.payload, call.name, {"directory"});
    auto directory = command_arg(args, "directory", read_text);
    if (!directory) {
      call.resolver.reject(directory.error());
      return true;
    }
    // An unknown name and a special folder GLib has no path for both end in "unknown folder". The
    // one exception is Downloads, which falls back to a default.
    auto path = well_known_folder(*directory);
    if (!path) call.resolver.reject("unknown folder " + *directory);
    else if (!platform::text::is_valid_utf8(*path)) call.resolver.reject(not_utf8_text(*directory, *path));
    else call.resolver.resolve(json_string(*path));
    return true;
  }

  // The page can only hold text: a path whose name is in another encoding would come back to the
  // shell as a different path, so it is refused, naming the folder as well as text can.
  static std::string not_utf8_text(std::string_view directory, std::string_view path) {
    return "the " + std::string(directory) + " folder's path is not valid UTF-8 text: \"" +
           platform::text::decode_utf8_lossy(path) + "\"; rename the folder or choose another one";
  }

 private:
  // Maps a name to a path. "home" gives GLib's home directory, and six names give XDG user
  // directories. For example, "download" with no desktop entry gives the home folder joined with
  // Downloads, while "video" with no entry gives nullopt.
  static std::optional<std::string> well_known_folder(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, GUserDirectory>, 6> special{{
        {"desktop", G_USER_DIRECTORY_DESKTOP},
        {"document", G_USER_DIRECTORY_DOCUMENTS},
        {"download", G_USER_DIRECTORY_DOWNLOAD},
        {"audio", G_USER_DIRECTORY_MUSIC},
        {"picture", G_USER_DIRECTORY_PICTURES},
        {"video", G_USER_DIRECTORY_VIDEOS},
    }};
    if (name == "home") return g_get_home_dir();
    for (const auto& [key, directory] : special)
      if (key == name) {
        if (const char* path = g_get_user_special_dir(directory)) return path;
        return directory == G_USER_DIRECTORY_DOWNLOAD ? std::optional(default_downloads_folder()) : std::nullopt;
      }
    return std::nullopt;
  }

  // A desktop that never wrote its user-folder file, or wrote it without a Downloads entry, still
  // has a Downloads folder: the one in the home folder, as desktops and other applications take it.
  // It need not exist yet; a download creates it.
  static std::string default_downloads_folder() {
    return (std::filesystem::path(g_get_home_dir()) / "Downloads").string();
  }
};

class EventModule final : public Plugin {
 public:
  explicit EventModule(Runtime& runtime) : runtime_(runtime) {}
  std::string_view name() const override { return "event"; }

  // The ternary gives an empty optional only for an unknown command. Otherwise the expected holds
  // either JSON text to resolve with or a refusal to reject with.
  bool handle(std::string_view command, CommandCall call) override {
    auto answer = command == "listen"     ? listen(call)
                  : command == "unlisten" ? unlisten(call)
                  : command == "emit"     ? emit(call)
                                          : std::optional<std::expected<std::string, std::string>>();
    if (!answer) return false;
    if (*answer) call.resolver.resolve(std::move(**answer));
    else call.resolver.reject(std::move(answer->error()));
    return true;
  }

 private:
  using Answer = std::optional<std::expected<std::string, std::string>>;

  Answer listen(const CommandCall& call) {
    const CommandArgs args(call.payload, call.name, {"event", "handler"});
    auto event = command_arg(args, "event", read_text);
    if (!event) return std::unexpected(event.error());
    auto handler = command_arg(args, "handler", platform::json::read_u32);
    if (!handler) return std::unexpected(handler.error());
    // The new listener id goes back as a JSON number. The listener is bound to the calling
    // window's page, so EventHub drops it once that page is gone.
    return std::to_string(runtime_.events.listen(call.window.page(), std::move(*event), *handler));
  }

  Answer unlisten(const CommandCall& call) {
    const CommandArgs args(call.payload, call.name, {"eventId"});
    auto id = command_arg(args, "eventId", platform::json::read_u32);
    if (!id) return std::unexpected(id.error());
    // An unknown id is not an error: nothing is removed and the call still resolves to null.
    runtime_.events.unlisten(*id);
    return "null";
  }

  // The page sends the payload as JSON text, so it travels on unparsed.
  Answer emit(const CommandCall& call) {
    const CommandArgs args(call.payload, call.name, {"event", "payload"});
    auto event = command_arg(args, "event", read_text);
    if (!event) return std::unexpected(event.error());
    // The payload is optional, and without it listeners receive null as the payload.
    auto payload = optional_command_arg(args, "payload", read_text);
    if (!payload) return std::unexpected(payload.error());
    runtime_.events.emit(*event, payload->value_or("null"));
    return "null";
  }

  Runtime& runtime_;
};

}  // namespace

// Modules appear in the order app, path, event. AppModule and EventModule hold references to the
// runtime, so it must outlive the returned modules.
std::vector<std::unique_ptr<Plugin>> core_modules(Runtime& runtime) {
  std::vector<std::unique_ptr<Plugin>> modules;
  modules.push_back(std::make_unique<AppModule>(runtime));
  modules.push_back(std::make_unique<PathModule>());
  modules.push_back(std::make_unique<EventModule>(runtime));
  return modules;
}

}  // namespace shell::detail
