#pragma once
// The desktop's handling of addresses and files, behind the opener plug-in's commands.

#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace shell::plugins {

// Opens `uri` with the application the desktop associates with its scheme (the default browser
// for web addresses); the error is the system's description. Main thread.
std::expected<void, std::string> open_uri(const std::string& uri);

// Shows the file in the file manager with the file selected, or, when no file manager answers,
// opens the folder that holds it. `done` runs once, on the main thread. Main thread.
using RevealDone = std::move_only_function<void(std::expected<void, std::string>)>;
void reveal(const std::string& path, RevealDone done);

}  // namespace shell::plugins
