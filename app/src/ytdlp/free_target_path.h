#pragma once

#include "platform/open_folder.h"
#include "platform/path_metadata.h"

#include <cstdint>
#include <string>

namespace kestrel_bay::ytdlp {

// The name with number n: the stem, for n of 1 and more " (n)", then the extension part
// (a dot and the extension; a dot alone for an empty one; nothing without one).
std::string numbered_name(const platform::files::FileNameParts& name, std::uint64_t n);

struct TargetName {
  std::string name;
  std::uint64_t number;
};

// The first name in the folder, trying the numbers from `first` upwards, at which nothing
// answers a look-up through the folder's descriptor.
TargetName free_target_path(const platform::files::OpenFolder& folder, const platform::files::FileNameParts& name,
                            std::uint64_t first = 0);

}  // namespace kestrel_bay::ytdlp
