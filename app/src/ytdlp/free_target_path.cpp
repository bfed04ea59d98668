/*
 * Finds an unused file name in an open folder by numbering the stem and trying numbers upwards
 * until no entry answers.
 */
#include "ytdlp/free_target_path.h"

namespace kestrel_bay::ytdlp {

std::string numbered_name(const platform::files::FileNameParts& name, std::uint64_t n) {
  std::string numbered = name.stem;
  // With stem "clip" and extension "mp4", 0 gives "clip.mp4" and 2 gives "clip (2).mp4".
  if (n > 0) numbered += " (" + std::to_string(n) + ")";
  if (name.extension) numbered += "." + *name.extension;
  return numbered;
}

TargetName free_target_path(const platform::files::OpenFolder& folder, const platform::files::FileNameParts& name,
                            std::uint64_t first) {
  for (std::uint64_t n = first;; ++n) {
    std::string numbered = numbered_name(name, n);
    if (!platform::files::name_exists(folder, numbered)) return {std::move(numbered), n};
  }
}

}  // namespace kestrel_bay::ytdlp
