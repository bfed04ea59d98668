/*
 * Keeps embedded assets brotli-compressed and decompresses one on each lookup. It also assembles
 * the script hashes for a page's security policy from a global list and a per-page list.
 */
#include "shell/context.h"

#include <brotli/decode.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace shell {
namespace {

// The stored bytes are produced by our own build step, so a stream that does not decode is an
// internal fault, not something a user can meet.
std::string brotli_decompress(std::span<const std::uint8_t> compressed) {
  // The unique_ptr destroys the decoder on every path, including both throws.
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) throw std::bad_alloc();
  std::string out;
  const std::uint8_t* next_in = compressed.data();
  std::size_t available_in = compressed.size();
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  // The loop begins with NEEDS_MORE_OUTPUT so it runs at least once. Each pass fills up to 16 KiB
  // and appends exactly the bytes written (next_out - buffer), and it goes on while the decoder
  // reports a full buffer. All input is supplied at the start, so a truncated stream ends with
  // NEEDS_MORE_INPUT and throws below.
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    std::uint8_t buffer[16384];
    std::uint8_t* next_out = buffer;
    std::size_t available_out = sizeof buffer;
    result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer), next_out - buffer);
  }
  if (result != BROTLI_DECODER_RESULT_SUCCESS)
    throw std::runtime_error(std::string("corrupt embedded asset: ") +
                             BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get())));
  return out;
}

}  // namespace

PageAssets::PageAssets(std::vector<Asset> assets, std::vector<std::string> global_hashes,
                       std::map<std::string, std::vector<std::string>, std::less<>> page_hashes)
    : assets_(std::move(assets)), global_hashes_(std::move(global_hashes)), page_hashes_(std::move(page_hashes)) {}

// A linear scan where the first matching key wins. Nothing is cached, so each call decompresses
// again.
std::optional<std::string> PageAssets::get(std::string_view key) const {
  for (const auto& asset : assets_)
    if (asset.key == key) return brotli_decompress(asset.brotli);
  return std::nullopt;
}

std::vector<std::string> PageAssets::policy_hashes(std::string_view page_key) const {
  // Global hashes come first and the page's own follow. A key without an entry gets only the
  // global ones.
  std::vector<std::string> hashes = global_hashes_;
  if (auto page = page_hashes_.find(page_key); page != page_hashes_.end())
    hashes.insert(hashes.end(), page->second.begin(), page->second.end());
  return hashes;
}

}  // namespace shell
