#pragma once
// The application's own commands as the page calls them: fetch_video, download, cancel_download.

#include "shell/command.h"

#include <string_view>

namespace kestrel_bay {

// The rejection of a call whose binding ended through an internal fault.
inline constexpr std::string_view internal_fault_text = "Внутренняя ошибка приложения.";

// The shell calls it on the main thread for every name that is no plug-in command. fetch_video
// and download move into detached tasks on the runtime, where their arguments are decoded, so the
// main thread only hands them on; cancel_download runs here at once. Any other name is not
// handled: the call goes back unanswered and the shell rejects it as not found.
class CommandDispatcher {
 public:
  bool operator()(shell::CommandCall call) const;
};

}  // namespace kestrel_bay
