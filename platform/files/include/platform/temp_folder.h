#pragma once

#include "platform/open_folder.h"

#include <expected>
#include <optional>
#include <string>

namespace platform::files {

// A uniquely named folder in the system's temporary directory, held open from its creation on, and
// removed with its contents when the handle goes.
class TempFolder {
 public:
  // Creates ".tmp" and six random letters or digits in the temporary directory: $TMPDIR,
  // else the system's per-user folder, else "/tmp". The error is the system's text with the
  // path, e.g. `Permission denied (os error 13) at path "/x/.tmpAbc123"`.
  static std::expected<TempFolder, std::string> create();

  TempFolder(TempFolder&& other) noexcept;
  TempFolder& operator=(TempFolder&& other) noexcept;
  ~TempFolder();

  // Absolute. Like folder(), only while the handle holds the folder.
  const std::string& path() const { return folder_->path(); }
  // The folder as it was created, whatever its path leads to later.
  const OpenFolder& folder() const { return *folder_; }

  // Removes the folder with its contents now; the handle then holds nothing.
  void remove() noexcept;

 private:
  explicit TempFolder(OpenFolder folder) : folder_(std::move(folder)) {}

  std::optional<OpenFolder> folder_;
};

// The system's temporary directory as an absolute path; the error is the system's text when
// the current directory is needed and unknown.
std::expected<std::string, std::string> temp_directory();

// A path in double quotation marks, with quotation marks, backslashes and control characters
// escaped by a backslash, and bytes that are not UTF-8 as \xHH.
std::string quoted_path(std::string_view path);

}  // namespace platform::files
