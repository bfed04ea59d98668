#pragma once

// Scanning many bytes at a time: white space between tokens a word at a time, and the plain runs
// of string content (URLs and descriptions make up most of an answer) 16 bytes at a time with the
// vector instructions every processor of the target has: SSE2 on x86-64, NEON on AArch64.
// Elsewhere, or where KB_JSON_PORTABLE_SCAN is defined (the tests build the reader so once more),
// the plain runs are scanned a word at a time too.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if !defined(KB_JSON_PORTABLE_SCAN) && defined(__SSE2__)
#define KB_JSON_SSE2_SCAN
#include <emmintrin.h>
#elif !defined(KB_JSON_PORTABLE_SCAN) && defined(__ARM_NEON)
#define KB_JSON_NEON_SCAN
#include <arm_neon.h>
#endif

namespace platform::json::scan {

inline constexpr std::uint64_t ones = 0x0101010101010101;
inline constexpr std::uint64_t high_bits = 0x8080808080808080;

inline std::uint64_t load_word(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// The marks below set the high bit of a byte and nothing else, with no carry between bytes, so
// that they are exact on machines of either byte order.

// Marks exactly the bytes of the word equal to b.
inline std::uint64_t exactly_equal(std::uint64_t word, unsigned char b) {
  const std::uint64_t x = word ^ (ones * b);
  return ~(((x & ~high_bits) + ~high_bits) | x) & high_bits;
}

// Marks exactly the bytes of the word below 0x20: the control characters.
inline std::uint64_t controls(std::uint64_t word) {
  return ~(((word & ~high_bits) + ones * (0x80 - 0x20)) | word) & high_bits;
}

// The offset of the first byte in memory order that is marked.
inline std::size_t first_marked_byte(std::uint64_t marks) {
  const int bits = std::endian::native == std::endian::little ? std::countr_zero(marks) : std::countl_zero(marks);
  return static_cast<std::size_t>(bits) / 8;
}

// Marks for the bytes at p that end a plain run of string: '"', '\\' or a control character,
// as a block's worth of marks; first_run_end tells the offset of the first one.
#if defined(KB_JSON_SSE2_SCAN)

inline constexpr std::ptrdiff_t run_block = 16;

// One bit per byte.
inline unsigned run_end_marks(const char* p) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i quotes = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'));
  const __m128i backslashes = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'));
  const __m128i below_space = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1F)), bytes);
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(quotes, backslashes), below_space)));
}

inline std::size_t first_run_end(unsigned marks) { return static_cast<std::size_t>(std::countr_zero(marks)); }

#elif defined(KB_JSON_NEON_SCAN)

inline constexpr std::ptrdiff_t run_block = 16;

// Four bits per byte: NEON has no move-mask, but narrowing each 16-bit lane by a shift of 4
// packs the 16 byte results into one word.
inline std::uint64_t run_end_marks(const char* p) {
  const uint8x16_t bytes = vld1q_u8(reinterpret_cast<const std::uint8_t*>(p));
  const uint8x16_t quotes = vceqq_u8(bytes, vdupq_n_u8('"'));
  const uint8x16_t backslashes = vceqq_u8(bytes, vdupq_n_u8('\\'));
  const uint8x16_t below_space = vcltq_u8(bytes, vdupq_n_u8(0x20));
  const uint8x16_t ends = vorrq_u8(vorrq_u8(quotes, backslashes), below_space);
  return vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(ends), 4)), 0);
}

inline std::size_t first_run_end(std::uint64_t marks) { return static_cast<std::size_t>(std::countr_zero(marks)) / 4; }

#else

inline constexpr std::ptrdiff_t run_block = 8;

inline std::uint64_t run_end_marks(const char* p) {
  const std::uint64_t word = load_word(p);
  return exactly_equal(word, '"') | exactly_equal(word, '\\') | controls(word);
}

inline std::size_t first_run_end(std::uint64_t marks) { return first_marked_byte(marks); }

#endif

// The first '"', '\\' or control character at or after p: where a plain run of string ends.
// Inlined into each of its few callers.
[[gnu::always_inline]] inline const char* end_of_plain_run(const char* p, const char* end) {
  for (; end - p >= run_block; p += run_block) {
    if (const auto marks = run_end_marks(p)) return p + first_run_end(marks);
  }
  while (p != end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20) ++p;
  return p;
}

}  // namespace platform::json::scan
