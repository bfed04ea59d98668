#include "ytdlp/tool_command.h"

#include "platform/path_metadata.h"
#include "platform/system_error.h"
#include "platform/text.h"

#include <sys/auxv.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <optional>
#include <stdexcept>

namespace kestrel_bay::ytdlp {

namespace {

using platform::files::join_path;
using platform::posix::system_error_text;

// The path the program was started by (the file name handed to exec), made absolute.
// Unlike /proc/self/exe it keeps a symbolic link unresolved, so tools placed beside a link
// to the executable are the ones used. A relative name is taken against the current
// directory, which the application never changes: it is the start-up directory.
std::expected<std::string, std::string> executable_path() {
  const auto* started_as = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
  if (started_as == nullptr || *started_as == '\0') return std::unexpected(system_error_text(ENOENT));
  std::string_view name(started_as);
  if (name.starts_with('/')) return std::string(name);
  while (name.starts_with("./")) name.remove_prefix(2);
  char* current = ::getcwd(nullptr, 0);
  if (current == nullptr) return std::unexpected(system_error_text(errno));
  std::string path = join_path(current, name);
  std::free(current);
  return path;
}

std::expected<std::string, std::string> find_tools_dir() {
  const auto executable = executable_path();
  if (!executable) return std::unexpected("app executable path is unknown: " + executable.error());
  const std::filesystem::path path(*executable);
  if (!path.has_relative_path()) return std::unexpected(std::string("app executable has a parent directory"));
  return path.parent_path().native();
}

}  // namespace

const std::string& tools_dir() {
  static const std::expected<std::string, std::string> folder = find_tools_dir();
  if (!folder) throw std::runtime_error(folder.error());
  return *folder;
}

platform::process::Command ytdlp_command() {
  const std::string& folder = tools_dir();
  platform::process::Command command(join_path(folder, "yt-dlp"));
  // The tool would follow the locale's encoding in the lines it writes and the names it gives
  // files, and fail on a title that the encoding cannot write; its interpreter's UTF-8 mode keeps
  // both in UTF-8, which the engine reads, whatever the desktop's locale.
  command.env("PYTHONUTF8", "1");
  command.arg("--ignore-config")
      .arg("--no-playlist")
      .arg("--js-runtimes")
      .arg("deno:" + join_path(folder, "deno"))
      .arg("--ffmpeg-location")
      .arg(folder);
  return command;
}

std::string stderr_error_text(std::string_view stderr_text) {
  const std::string_view trimmed = platform::text::trim(stderr_text);
  if (trimmed.empty()) return "yt-dlp завершился с ошибкой.";

  constexpr std::string_view prefix = "ERROR: ";
  std::optional<std::string_view> reason;
  for (std::size_t start = 0;;) {
    const std::size_t line_feed = trimmed.find('\n', start);
    std::string_view line = trimmed.substr(start, line_feed == std::string_view::npos ? line_feed : line_feed - start);
    if (line_feed != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with(prefix)) reason = line.substr(prefix.size());
    if (line_feed == std::string_view::npos) break;
    start = line_feed + 1;
  }
  return std::string(reason.value_or(trimmed));
}

}  // namespace kestrel_bay::ytdlp
