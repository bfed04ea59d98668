#pragma once

#include "platform/path_metadata.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrel_bay::ytdlp {

// The name with number n: the stem, for n of 1 and more " (n)", then the extension part
// (a dot and the extension; a dot alone for an empty one; nothing without one).
std::string numbered_name(const platform::files::FileNameParts& name, std::uint64_t n);

struct TargetPath {
  std::string path;
  std::uint64_t number;
};

// The first path in the folder, trying the numbers from `first` upwards, at which nothing
// answers a look-up.
TargetPath free_target_path(std::string_view folder, const platform::files::FileNameParts& name,
                            std::uint64_t first = 0);

}  // namespace kestrel_bay::ytdlp
