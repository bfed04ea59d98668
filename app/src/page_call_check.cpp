/*
 * Checks a page's call against the permissions resolved in the application context, describing the
 * caller by its window's origin, URL and label.
 */
#include "page_call_check.h"

#include "shell/permissions/check.h"
#include "shell/permissions/state.h"

namespace kestrel_bay {

std::expected<void, std::string> check_page_call(const shell::CommandCall& call) {
  using shell::permissions::Caller;
  const auto& permissions = call.app.context().permissions;
  const Caller caller{.origin = call.window.local() ? Caller::Origin::local : Caller::Origin::remote,
                      .url = call.window.url(),
                      .window = call.window.label(),
                      .web_view = call.window.label()};  // each window has one web view, of its label
  // When the context holds no permissions, the call is still checked, against a
  // default-constructed resolved set, rather than let through.
  auto checked = shell::permissions::check_command(permissions ? permissions->resolved : shell::permissions::ResolvedSet{},
                                                   call.name, caller);
  if (!checked) return std::unexpected(std::move(checked.error()));
  return {};
}

}  // namespace kestrel_bay
