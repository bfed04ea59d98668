#pragma once

#include <map>
#include <string>
#include <vector>

namespace platform::process::detail {

// A child's environment as exec takes it: the inherited entries ("NAME=value", a list ended by a
// null pointer, as `environ`) without those of the names set, then the names set with their values.
class ChildEnvironment {
 public:
  ChildEnvironment(char* const* inherited, const std::map<std::string, std::string>& set);
  ChildEnvironment(const ChildEnvironment&) = delete;
  ChildEnvironment& operator=(const ChildEnvironment&) = delete;

  // Ended by a null pointer; valid while this object lives.
  char* const* entries() const { return pointers_.data(); }

 private:
  std::vector<std::string> entries_;
  std::vector<char*> pointers_;
};

}  // namespace platform::process::detail
