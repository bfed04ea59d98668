/*
 * Parses and prints IPv6 addresses as eight 16-bit pieces. Ipv6Parser walks the text once, filling
 * pieces from left to right. A "::" records in compress_ where the zeros were dropped, and after
 * the walk the pieces read after it move to the end of the array. An embedded dotted IPv4 tail
 * fills the last two pieces. serialise_ipv6 writes the pieces back in lower-case hex and replaces
 * the run that compressed_run picks with "::".
 */
#include "ip_address.h"

#include <charconv>
#include <utility>

namespace platform::url {

namespace {

constexpr int eof = -1;

// Returns -1 for any non-hex value, eof included, which ends the digit loop in run().
int hex_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_digit(int c) { return c >= '0' && c <= '9'; }

class Ipv6Parser {
 public:
  explicit Ipv6Parser(std::string_view input) : input_(input) {}

  std::optional<Ipv6Address> run() {
    // A leading colon is valid only as "::". Both colons are consumed, piece 0 stays zero and
    // compress_ becomes 1.
    if (c() == ':') {
      if (!remaining().starts_with(':')) return std::nullopt;
      pointer_ += 2;
      compress_ = ++piece_index_;
    }
    while (c() != eof) {
      // Any text left after eight pieces fails.
      if (piece_index_ == 8) return std::nullopt;
      // A colon at the start of a piece is the second colon of "::", because the previous piece
      // consumed the first. A second "::" fails.
      if (c() == ':') {
        if (compress_) return std::nullopt;
        ++pointer_;
        compress_ = ++piece_index_;
        continue;
      }
      int value = 0;
      std::size_t length = 0;
      // At most four hex digits are read, so "12345" fails below: its fifth digit is neither ':',
      // '.' nor the end.
      while (length < 4 && hex_value(c()) >= 0) {
        value = value * 0x10 + hex_value(c());
        ++pointer_;
        ++length;
      }
      // The digits just read were the first IPv4 number, so the pointer rewinds to read them again
      // in decimal.
      if (c() == '.') {
        if (length == 0) return std::nullopt;
        pointer_ -= length;
        if (!read_ipv4_tail()) return std::nullopt;
        break;
      }
      if (c() == ':') {
        ++pointer_;
        // A trailing single colon, as in "1:", fails.
        if (c() == eof) return std::nullopt;
      } else if (c() != eof) {
        return std::nullopt;
      }
      address_[piece_index_++] = static_cast<std::uint16_t>(value);
    }
    // Without "::", exactly eight pieces must have been read.
    if (compress_) {
      move_pieces_after_compression();
    } else if (piece_index_ != 8) {
      return std::nullopt;
    }
    return address_;
  }

 private:
  // Bytes are read as unsigned, so no byte equals eof.
  int c() const { return pointer_ < input_.size() ? static_cast<unsigned char>(input_[pointer_]) : eof; }
  std::string_view remaining() const {
    return pointer_ < input_.size() ? input_.substr(pointer_ + 1) : std::string_view{};
  }

  // An embedded IPv4 address fills the last two pieces, as in "::ffff:192.0.2.1".
  bool read_ipv4_tail() {
    // The tail needs two free pieces.
    if (piece_index_ > 6) return false;
    int numbers_seen = 0;
    while (c() != eof) {
      if (numbers_seen > 0) {
        // Every number after the first must follow a '.', and a fifth number fails.
        if (c() != '.' || numbers_seen >= 4) return false;
        ++pointer_;
      }
      if (!is_digit(c())) return false;
      std::optional<int> ipv4_piece;
      while (is_digit(c())) {
        int number = c() - '0';
        if (!ipv4_piece) ipv4_piece = number;
        else if (*ipv4_piece == 0) return false;  // no leading zeros
        else ipv4_piece = *ipv4_piece * 10 + number;
        if (*ipv4_piece > 255) return false;
        ++pointer_;
      }
      // Two numbers make one piece, so "192.0" gives 192 * 0x100 + 0 = 0xC000.
      address_[piece_index_] = static_cast<std::uint16_t>(address_[piece_index_] * 0x100 + *ipv4_piece);
      ++numbers_seen;
      if (numbers_seen == 2 || numbers_seen == 4) ++piece_index_;
    }
    return numbers_seen == 4;
  }

  // The pieces read after "::" move to the end; the zeros they leave are the compressed run.
  void move_pieces_after_compression() {
    // For "1::2:3", compress_ is 2 and piece_index_ is 4. Swapping [7] with [3] and [6] with [2]
    // gives 1:0:0:0:0:0:2:3.
    std::size_t swaps = piece_index_ - *compress_;
    piece_index_ = 7;
    while (piece_index_ != 0 && swaps > 0) {
      std::swap(address_[piece_index_], address_[*compress_ + swaps - 1]);
      --piece_index_;
      --swaps;
    }
  }

  std::string_view input_;
  std::size_t pointer_ = 0;
  Ipv6Address address_{};
  std::size_t piece_index_ = 0;
  std::optional<std::size_t> compress_;
};

// The start of the first longest run of two or more zero pieces.
std::optional<std::size_t> compressed_run(const Ipv6Address& address) {
  std::optional<std::size_t> best;
  std::size_t best_length = 1;
  // Each run of zeros is skipped whole. For 1,0,0,2,0,0,0,3 the runs start at 1 (length 2) and 4
  // (length 3), so 4 wins. A tie keeps the earlier run, and a single zero is never chosen because
  // best_length starts at 1.
  for (std::size_t i = 0; i < address.size();) {
    std::size_t length = 0;
    while (i + length < address.size() && address[i + length] == 0) ++length;
    if (length > best_length) {
      best = i;
      best_length = length;
    }
    i += length ? length : 1;
  }
  return best;
}

}  // namespace

std::optional<Ipv6Address> parse_ipv6(std::string_view input) { return Ipv6Parser(input).run(); }

std::string serialise_ipv6(const Ipv6Address& address) {
  const auto compress = compressed_run(address);
  std::string out;
  bool ignore0 = false;
  for (std::size_t i = 0; i < address.size(); ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    // The previous piece already wrote its ':', so an inner run adds one more to make "::". At
    // index 0 both colons are written. ignore0 then skips the rest of the run, so "1::" ends in
    // "::".
    if (compress == i) {
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    char piece[4];
    // to_chars writes lower-case hex without leading zeros, and four chars hold up to ffff.
    out.append(piece, std::to_chars(piece, piece + sizeof piece, address[i], 16).ptr);
    if (i != 7) out += ':';
  }
  return out;
}

}  // namespace platform::url
