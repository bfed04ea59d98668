#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/permissions/resolved_set.h"

// The run-time permission check for calls of core-module and plug-in commands. The application's
// own commands and the shell's channel-fetch command are exempt; the router decides that before
// calling in here (is_guarded_command tells the two kinds of names apart).
namespace shell::permissions {

struct Caller {
  enum class Origin { local, remote };
  Origin origin = Origin::local;   // local: a page that the application serves itself
  std::string_view url = {};       // the page's address; looked at for remote origins
  std::string_view window = {};    // label of the calling window
  std::string_view web_view = {};  // label of the calling web view
};

// The scope entries handed to an allowed command: those of every selected grant's scope,
// then the module-wide scope of the command's module.
struct CommandScope {
  std::vector<ScopeEntry> allow = {};
  std::vector<ScopeEntry> deny = {};
};

// Whether the name is a core-module or plug-in command ("plugin:<module>|<command>"), the only
// kind this check is for.
bool is_guarded_command(std::string_view command);

// Allowed with the command's scope, or refused with "Command <command> not allowed by ACL".
std::expected<CommandScope, std::string> check_command(const ResolvedSet& set, std::string_view command,
                                                       const Caller& caller);

// For the opener: the address must match an allow entry and no deny entry. Refused with
// "Not allowed to open url <url>", followed by " with <program>" when a program was named.
std::expected<void, std::string> check_open_url(const CommandScope& scope, std::string_view url,
                                                std::optional<std::string_view> program);

}  // namespace shell::permissions
