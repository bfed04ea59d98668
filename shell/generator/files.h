#pragma once

#include <filesystem>
#include <string>

namespace shell::generator {

// Whole-file reads and writes; failures throw std::runtime_error naming the path.
std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& bytes);

}  // namespace shell::generator
