/*
 * Gathers and prepares the page files for the generated context: it reads the folder's files in
 * key order, Brotli-compresses bytes in a single call, and computes the SHA-256 policy source for
 * a script with GLib.
 */
#include "page_files.h"

#include <brotli/encode.h>
#include <glib.h>

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>

#include "files.h"

namespace shell::generator {

std::vector<PageFile> read_page_files(const std::filesystem::path& folder) {
  std::vector<PageFile> files;
  // The iterator does not descend, so files in subfolders are never included.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    files.push_back({"/" + entry.path().filename().string(), read_file(entry.path())});
  }
  // Directory order is unspecified, so sorting keeps the generated source the same between builds.
  // Keys are unique because file names in one folder are.
  std::ranges::sort(files, {}, &PageFile::key);
  return files;
}

std::string brotli_compress(std::string_view bytes) {
  // The buffer starts at the encoder's worst-case bound. The encoder then replaces `size` with the
  // bytes it wrote, and the resize trims the rest.
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data())))
    throw std::runtime_error("brotli compression failed");
  out.resize(size);
  return out;
}

std::string script_hash(std::string_view script) {
  // Returns, for example, "'sha256-' + 44 Base64 characters + "'", because the 32-byte digest
  // encodes to 44 characters.
  std::unique_ptr<GChecksum, decltype(&g_checksum_free)> checksum(g_checksum_new(G_CHECKSUM_SHA256), g_checksum_free);
  g_checksum_update(checksum.get(), reinterpret_cast<const guchar*>(script.data()), static_cast<gssize>(script.size()));
  std::array<guint8, 32> digest{};
  gsize digest_size = digest.size();
  g_checksum_get_digest(checksum.get(), digest.data(), &digest_size);
  std::unique_ptr<gchar, decltype(&g_free)> base64(g_base64_encode(digest.data(), digest_size), g_free);
  return "'sha256-" + std::string(base64.get()) + "'";
}

}  // namespace shell::generator
