/*
 * Trims, upper-cases, checks and repairs UTF-8 text, all without shared state between calls.
 * Trimming removes whole sequences from the white-space table at either end, upper-casing runs an
 * ICU case map for the root locale that each call opens and closes, and checking and lossy
 * decoding step through the bytes one code point at a time with ICU's U8 macros.
 */
#include "platform/text.h"

#include <unicode/ucasemap.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace platform::text {

namespace {

// Every White_Space code point, as its UTF-8 bytes.
constexpr std::array<std::string_view, 25> white_space_sequences = {
    "\x09",         "\x0A",         "\x0B",         "\x0C",         "\x0D",         "\x20",         "\xC2\x85",
    "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84",
    "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
    "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
};

// Gives the length of the first table entry the text starts with, or 0, which is what ends trim's
// loop.
std::size_t leading_white_space(std::string_view s) {
  for (auto seq : white_space_sequences)
    if (s.starts_with(seq)) return seq.size();
  return 0;
}

std::size_t trailing_white_space(std::string_view s) {
  for (auto seq : white_space_sequences)
    if (s.ends_with(seq)) return seq.size();
  return 0;
}

// Whether the eight bytes at p are all ASCII.
bool is_ascii_word(const uint8_t* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return (word & 0x8080808080808080) == 0;
}

struct CaseMapCloser {
  void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

}  // namespace

// Strips one sequence at a time from the front until none matches, then from the back: " \t a "
// loses space, tab and space, then the last space, leaving "a".
std::string_view trim(std::string_view s) {
  while (auto n = leading_white_space(s)) s.remove_prefix(n);
  while (auto n = trailing_white_space(s)) s.remove_suffix(n);
  return s;
}

// Empty input returns before any case map is opened.
std::string to_upper(std::string_view s) {
  if (s.empty()) return {};
  UErrorCode status = U_ZERO_ERROR;
  // "" names the root locale: no language-specific rules.
  std::unique_ptr<UCaseMap, CaseMapCloser> map(ucasemap_open("", 0, &status));
  if (U_FAILURE(status)) throw std::runtime_error(u_errorName(status));
  std::string out(s.size(), '\0');
  for (;;) {
    status = U_ZERO_ERROR;
    // Status is reset on each pass, since an ICU call does nothing once status holds a failure. On
    // U_BUFFER_OVERFLOW_ERROR, n is the length needed, so the buffer grows to n and the call is
    // repeated.
    int32_t n = ucasemap_utf8ToUpper(map.get(), out.data(), static_cast<int32_t>(out.size()), s.data(),
                                     static_cast<int32_t>(s.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(static_cast<std::size_t>(n));
      continue;
    }
    if (U_FAILURE(status)) throw std::runtime_error(u_errorName(status));
    out.resize(static_cast<std::size_t>(n));
    return out;
  }
}

// Every string the JSON reader takes is checked here: runs of ASCII, most of any answer, are
// passed over eight bytes at a time.
bool is_valid_utf8(std::string_view bytes) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const std::size_t length = bytes.size();
  for (std::size_t i = 0; i < length;) {
    // With fewer than eight bytes left, or a non-ASCII byte among them, U8_NEXT decodes one code
    // point, advances i past it, and sets c negative for an ill-formed sequence.
    if (length - i >= 8 && is_ascii_word(data + i)) {
      i += 8;
      continue;
    }
    UChar32 c;
    U8_NEXT(data, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

std::string decode_utf8_lossy(std::string_view bytes) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const std::size_t length = bytes.size();
  std::string out;
  // Only a starting size: one stray byte becomes three bytes of U+FFFD, so the output can outgrow
  // the input.
  out.reserve(length);
  for (std::size_t i = 0; i < length;) {
    const std::size_t start = i;
    UChar32 c;
    U8_NEXT_OR_FFFD(data, i, length, c);
    // A well-formed U+FFFD comes out as the same bytes.
    if (c == 0xFFFD) {
      out.append("\xEF\xBF\xBD");
    } else {
      // Any other sequence is well-formed and copied as its own bytes.
      out.append(bytes.substr(start, i - start));
    }
  }
  return out;
}

}  // namespace platform::text
