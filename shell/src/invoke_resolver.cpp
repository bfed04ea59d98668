/*
 * Connects a command's resolver to its shared CallState, where both outcomes become one Answer,
 * and builds the CallingWindow description of the caller.
 */
#include "shell/command.h"

#include "call_state.h"

#include <utility>

namespace shell {

InvokeResolver::InvokeResolver(std::shared_ptr<detail::CallState> state) : state_(std::move(state)) {}

void InvokeResolver::drop(detail::CallState& state) noexcept { state.resolver_dropped(); }

// resolve and reject differ only in the fulfilled flag, which the scheme handler maps to 200 or
// 400.
void InvokeResolver::resolve(std::string json) const { state_->answer({true, std::move(json)}); }

void InvokeResolver::reject(std::string message) const { state_->answer({false, std::move(message)}); }

CallingWindow::CallingWindow(std::string label, std::string url, bool local, std::weak_ptr<detail::Page> page)
    : label_(std::move(label)), url_(std::move(url)), local_(local), page_(std::move(page)) {}

}  // namespace shell
