#include "ytdlp/free_target_path.h"

namespace kestrel_bay::ytdlp {

std::string numbered_name(const platform::files::FileNameParts& name, std::uint64_t n) {
  std::string numbered = name.stem;
  if (n > 0) numbered += " (" + std::to_string(n) + ")";
  if (name.extension) numbered += "." + *name.extension;
  return numbered;
}

TargetPath free_target_path(std::string_view folder, const platform::files::FileNameParts& name, std::uint64_t first) {
  for (std::uint64_t n = first;; ++n) {
    std::string path = platform::files::join_path(folder, numbered_name(name, n));
    if (!platform::files::path_exists(path)) return {std::move(path), n};
  }
}

}  // namespace kestrel_bay::ytdlp
