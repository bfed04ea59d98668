#pragma once

#include <filesystem>
#include <string>

namespace shell::generator {

// A decoded image, 8-bit RGBA, rows top to bottom without padding.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::string pixels;
};

// Decodes an image file (PNG for the window icon); an image without alpha gets an opaque one.
RgbaImage decode_rgba(const std::filesystem::path& path);

}  // namespace shell::generator
