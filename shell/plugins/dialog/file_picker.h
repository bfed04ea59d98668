#pragma once
// The platform's file and folder picker, behind the dialog plug-in's commands.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace shell::plugins {

struct PickRequest {
  bool directory = false;  // folders instead of files
  bool multiple = false;
  std::optional<std::string> start;  // the folder it opens in
  std::optional<std::string> title;
};

// The chosen paths, none when the user cancels.
using PickDone = std::move_only_function<void(std::vector<std::string> paths)>;

// Shows the picker without blocking; `done` runs once, on the main thread. Main thread.
void pick(PickRequest request, PickDone done);

}  // namespace shell::plugins
