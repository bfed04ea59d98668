/*
 * Loads an image file with gdk-pixbuf, gives it an alpha channel when it lacks one, and accepts it
 * only as 8 bits per sample with 4 channels. It then copies the pixels row by row into a string
 * without the rows' padding. The pixbuf is released through `ObjectUnref` on every path.
 */
#include "window_icon.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <memory>
#include <stdexcept>

namespace shell::generator {
namespace {

struct ObjectUnref {
  void operator()(GdkPixbuf* pixbuf) const { g_object_unref(pixbuf); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, ObjectUnref>;

Pixbuf load(const std::filesystem::path& path) {
  GError* error = nullptr;
  // `error` is set only on failure, and its message is copied before it is freed.
  Pixbuf pixbuf(gdk_pixbuf_new_from_file(path.c_str(), &error));
  if (!pixbuf) {
    const std::string message = path.string() + ": " + error->message;
    g_error_free(error);
    throw std::runtime_error(message);
  }
  // With `false` as the substitute flag, every added alpha is opaque. The call returns a new
  // pixbuf, and the reset releases the old one.
  if (!gdk_pixbuf_get_has_alpha(pixbuf.get())) pixbuf.reset(gdk_pixbuf_add_alpha(pixbuf.get(), false, 0, 0, 0));
  return pixbuf;
}

}  // namespace

RgbaImage decode_rgba(const std::filesystem::path& path) {
  const Pixbuf pixbuf = load(path);
  if (gdk_pixbuf_get_bits_per_sample(pixbuf.get()) != 8 || gdk_pixbuf_get_n_channels(pixbuf.get()) != 4)
    throw std::runtime_error(path.string() + ": not an 8-bit RGBA image");

  RgbaImage image{gdk_pixbuf_get_width(pixbuf.get()), gdk_pixbuf_get_height(pixbuf.get()), {}};
  // Each row holds width × 4 bytes, so a 48-pixel row is 192 bytes. The stride is at least that.
  const auto row_size = static_cast<std::size_t>(image.width) * 4;
  const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf.get()));
  const auto* rows = reinterpret_cast<const char*>(gdk_pixbuf_read_pixels(pixbuf.get()));
  // Rows may be padded to the stride; the last row need not be.
  image.pixels.reserve(row_size * static_cast<std::size_t>(image.height));
  // Copying only `row_size` from each row drops the padding and never reads past the last row's
  // pixels.
  for (int y = 0; y < image.height; ++y) image.pixels.append(rows + static_cast<std::size_t>(y) * stride, row_size);
  return image;
}

}  // namespace shell::generator
