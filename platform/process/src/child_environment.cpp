#include "child_environment.h"

#include <string_view>

namespace platform::process::detail {

namespace {

// An entry without "=" is a name alone.
std::string_view entry_name(std::string_view entry) { return entry.substr(0, entry.find('=')); }

}  // namespace

ChildEnvironment::ChildEnvironment(char* const* inherited, const std::map<std::string, std::string>& set) {
  // Every inherited entry of a name set goes, also a repeated one, which a child might read first.
  for (char* const* entry = inherited; *entry != nullptr; ++entry)
    if (!set.contains(std::string(entry_name(*entry)))) entries_.emplace_back(*entry);
  for (const auto& [name, value] : set) entries_.push_back(name + "=" + value);

  pointers_.reserve(entries_.size() + 1);
  for (auto& entry : entries_) pointers_.push_back(entry.data());
  pointers_.push_back(nullptr);
}

}  // namespace platform::process::detail
