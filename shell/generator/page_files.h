#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace shell::generator {

// One file of the page folder: its asset key ("/" and the file name) and its bytes.
struct PageFile {
  std::string key;
  std::string bytes;
};

// Every regular file directly in `folder`, ordered by key.
std::vector<PageFile> read_page_files(const std::filesystem::path& folder);

// Brotli at its highest quality: the build pays once, the executable stays small.
std::string brotli_compress(std::string_view bytes);

// The policy source that admits exactly this script: "'sha256-<Base64 of the digest>'".
std::string script_hash(std::string_view script);

}  // namespace shell::generator
