/*
 * Reads JSON on demand from a borrowed buffer. The caller asks peek() for the kind of the next
 * value and then calls the matching read, or begins a container and loops on next_element or
 * next_key until they report its end. Each internal step returns false after fail() has recorded a
 * Fault in failure_, and the public methods turn that into an unexpected result by moving the
 * Fault out. Between calls the reader keeps its place in pos_, along with a pending colon after a
 * key, a flag for a container's first element and the depth of open containers. skip() walks whole
 * values with its own bracket stack, checking syntax but neither decoding strings, validating
 * UTF-8 nor converting numbers.
 */
#include "platform/json_reader.h"

#include "describe.h"
#include "scan.h"

#include "platform/text.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace platform::json {

namespace {

using scan::end_of_plain_run;

// Records nest three levels deep; the limit only bounds what the reader enters on request.
constexpr int depth_limit = 128;

bool is_white_space(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Returns -1 for a non-hex byte, which read_hex reports as "invalid escape".
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The character that a one-letter escape stands for; 0 for 'u' and for unknown letters.
char simple_escape(char letter) {
  switch (letter) {
    case '"': return '"';
    case '\\': return '\\';
    case '/': return '/';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
  }
  return 0;
}

// Callers pass scalar values up to 0x10FFFF with surrogates already excluded by read_escape. For
// example, 0xE9 becomes C3 A9 and 0x10437 becomes four bytes starting with 0xF0.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// For a well-formed number that a double cannot hold: whether it is too large rather than
// too small (which reads as zero).
bool is_too_large(std::string_view number) {
  // Only called after from_chars reports out of range, so the text has the shape that scan_number
  // accepted. Each leading integer digit from the first nonzero one raises scale, and each zero
  // between the point and the first significant fraction digit lowers it. For example, "12.5e3"
  // gives 2 + 3 = 5 > 0, so it is too large, while "0.001e-400" gives -2 - 400 = -402, so it is
  // too small.
  std::int64_t scale = 0;  // decimal exponent of the first significant digit, plus one
  bool significant = false;
  std::size_t i = number.front() == '-' ? 1 : 0;
  for (; i < number.size() && is_digit(number[i]); ++i) {
    significant = significant || number[i] != '0';
    if (significant) ++scale;
  }
  if (i < number.size() && number[i] == '.') {
    for (++i; i < number.size() && is_digit(number[i]); ++i) {
      if (!significant && number[i] == '0') --scale;
      significant = significant || number[i] != '0';
    }
  }
  // All-zero digits can never overflow, whatever the exponent.
  if (!significant) return false;
  std::int64_t exponent = 0;
  bool negative_exponent = false;
  // Anything left after the digits can only be the exponent marker, followed by at least one digit
  // as scan_digits required.
  if (i < number.size()) {  // 'e' or 'E'
    ++i;
    if (number[i] == '+' || number[i] == '-') negative_exponent = number[i++] == '-';
    // Clamping at one billion keeps exponent * 10 from overflowing on absurdly long exponents
    // while leaving the sign of the sum unchanged.
    for (; i < number.size(); ++i) exponent = std::min<std::int64_t>(exponent * 10 + (number[i] - '0'), 1'000'000'000);
  }
  return scale + (negative_exponent ? -exponent : exponent) > 0;
}

// Judges only the first byte; whether the literal or number is well formed is checked when the
// value is read or skipped.
std::optional<Kind> kind_of(char first) {
  switch (first) {
    case 'n': return Kind::null;
    case 't':
    case 'f': return Kind::boolean;
    case '"': return Kind::string;
    case '[': return Kind::array;
    case '{': return Kind::object;
  }
  if (first == '-' || is_digit(first)) return Kind::number;
  return std::nullopt;
}

}  // namespace

// The reader keeps only pointers into input, so the buffer must outlive the reader and every
// string_view it returns.
Reader::Reader(std::string_view input) : begin_(input.data()), pos_(input.data()), end_(input.data() + input.size()) {}

// Compact output has no white space or one blank between tokens; indented output has runs.
inline void Reader::skip_white_space() {
  // A single blank is handled inline; two or more in a row go to the word-at-a-time loop.
  if (pos_ == end_ || !is_white_space(*pos_)) return;
  if (++pos_ != end_ && is_white_space(*pos_)) skip_white_space_run();
}

void Reader::skip_white_space_run() {
  while (pos_ != end_ && is_white_space(*pos_)) {
    ++pos_;
    // Tests 8 bytes per step; fewer than 8 remaining bytes fall back to the outer loop, one byte
    // at a time.
    for (; end_ - pos_ >= 8; pos_ += 8) {
      const std::uint64_t word = scan::load_word(pos_);
      const std::uint64_t blanks = scan::exactly_equal(word, ' ') | scan::exactly_equal(word, '\n') |
                                   scan::exactly_equal(word, '\t') | scan::exactly_equal(word, '\r');
      // others marks every byte that is not one of the four blanks, and the first such byte is
      // where the run ends.
      if (const std::uint64_t others = ~blanks & scan::high_bits) {
        pos_ += scan::first_marked_byte(others);
        return;
      }
    }
  }
}

// Always returns false so that callers can write return fail(...). The offset counts bytes from
// the start of the input.
bool Reader::fail(const char* at, std::string description) {
  failure_ = Fault{std::move(description), static_cast<std::size_t>(at - begin_)};
  return false;
}

bool Reader::fail_looking_at(std::string_view description) {
  // Points one past the offending byte so that the reported column counts that byte as read; at
  // the end of input, the end itself is used.
  return fail(pos_ == end_ ? end_ : pos_ + 1, std::string(description));
}

template <class T>
Result<T> Reader::failure() {
  return std::unexpected(std::move(failure_));
}

Fault Reader::fault(std::string description) const {
  // Builds a Fault at the current position without storing it, for faults found after a value has
  // been read.
  return Fault{std::move(description), static_cast<std::size_t>(pos_ - begin_)};
}

std::string Reader::message(const Fault& fault) const {
  const std::string_view before(begin_, fault.offset);
  const auto line = 1 + std::count(before.begin(), before.end(), '\n');
  const auto line_start = before.rfind('\n');
  const auto column = line_start == std::string_view::npos ? fault.offset : fault.offset - line_start - 1;
  return fault.description + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// The steps of skipping are inlined into skip_value(): skipped values make up most of an answer.
[[gnu::always_inline]] inline bool Reader::peek_kind(Kind& kind) {
  // Consumes a colon left pending by next_key, so that every value read starts at the value's
  // first byte. The value itself is not consumed.
  skip_white_space();
  if (colon_pending_) {
    if (pos_ == end_) return fail(end_, "EOF while parsing an object");
    if (*pos_ != ':') return fail_looking_at("expected `:`");
    ++pos_;
    colon_pending_ = false;
    skip_white_space();
  }
  if (pos_ == end_) return fail(end_, "EOF while parsing a value");
  const auto found = kind_of(*pos_);
  if (!found) return fail_looking_at("expected value");
  kind = *found;
  return true;
}

// Must precede every value read, because null(), boolean(), begin_array(), begin_object() and
// invalid_type() dereference pos_ and rely on the byte having been checked here.
Result<Kind> Reader::peek() {
  Kind kind{};
  if (!peek_kind(kind)) return failure<Kind>();
  return kind;
}

// The literal's first byte is the one peek() looked at.
bool Reader::take_literal(std::string_view literal) {
  // Compares the rest of the literal byte by byte; a mismatch fails just past the wrong byte.
  ++pos_;
  for (const char expected : literal.substr(1)) {
    if (pos_ == end_) return fail(end_, "EOF while parsing a value");
    if (*pos_++ != expected) return fail(pos_, "expected ident");
  }
  return true;
}

Result<void> Reader::null() {
  if (!take_literal("null")) return failure<void>();
  return {};
}

Result<bool> Reader::boolean() {
  // The peeked first byte is 't' or 'f', so anything other than 't' is taken to start "false".
  const bool value = *pos_ == 't';
  if (!take_literal(value ? "true" : "false")) return failure<bool>();
  return value;
}

bool Reader::scan_digits() {
  // A digit run must have at least one digit: this rejects "-", "1." and "1e".
  if (pos_ == end_) return fail(end_, "EOF while parsing a value");
  if (!is_digit(*pos_)) return fail_looking_at("invalid number");
  while (++pos_ != end_ && is_digit(*pos_)) {
  }
  return true;
}

bool Reader::scan_number(bool& integral) {
  if (*pos_ == '-') ++pos_;
  // A leading zero may not be followed by another digit, so "01" fails at the '1', while "0",
  // "0.5" and "-0" are accepted.
  if (pos_ != end_ && *pos_ == '0') {
    ++pos_;
    if (pos_ != end_ && is_digit(*pos_)) return fail_looking_at("invalid number");
  } else if (!scan_digits()) {
    return false;
  }
  // A number stays integral only if it has no fraction and no exponent; "1e2" is therefore decoded
  // as a double.
  integral = true;
  if (pos_ != end_ && *pos_ == '.') {
    integral = false;
    ++pos_;
    if (!scan_digits()) return false;
  }
  if (pos_ != end_ && (*pos_ == 'e' || *pos_ == 'E')) {
    integral = false;
    ++pos_;
    if (pos_ != end_ && (*pos_ == '+' || *pos_ == '-')) ++pos_;
    if (!scan_digits()) return false;
  }
  return true;
}

bool Reader::decode_number(const char* start, bool integral, Number& number) {
  const bool negative = *start == '-';
  // Non-negative integers become uint64. Negative ones become int64 down to -2^63: for
  // "-9223372036854775808", magnitude is 2^63 and 0 - magnitude wraps to INT64_MIN. "-0" and
  // integers that overflow fall through to double.
  if (integral) {
    std::uint64_t magnitude = 0;
    bool overflow = false;
    for (const char* p = start + negative; p != pos_; ++p) {
      overflow |= __builtin_mul_overflow(magnitude, 10u, &magnitude);
      overflow |= __builtin_add_overflow(magnitude, static_cast<unsigned>(*p - '0'), &magnitude);
    }
    if (!overflow && !negative) {
      number = magnitude;
      return true;
    }
    if (!overflow && magnitude != 0 && magnitude <= std::uint64_t{1} << 63) {
      number = static_cast<std::int64_t>(0 - magnitude);
      return true;
    }
  }
  double value = 0;
  // Values too large in magnitude fail; values too small become a zero that keeps the sign of the
  // input.
  if (std::from_chars(start, pos_, value).ec == std::errc::result_out_of_range) {
    if (is_too_large({start, pos_})) return fail(pos_, "number out of range");
    value = negative ? -0.0 : 0.0;
  }
  number = value;
  return true;
}

Result<Number> Reader::number() {
  const char* const start = pos_;
  bool integral = false;
  Number number;
  if (!scan_number(integral) || !decode_number(start, integral, number)) return failure<Number>();
  return number;
}

bool Reader::read_hex(std::uint32_t& value) {
  // Accumulates exactly four hex digits, the most significant first: "00e9" gives 0xE9.
  value = 0;
  for (int i = 0; i < 4; ++i) {
    if (pos_ == end_) return fail(end_, "EOF while parsing a string");
    const int digit = hex_value(*pos_++);
    if (digit < 0) return fail(pos_, "invalid escape");
    value = value << 4 | static_cast<std::uint32_t>(digit);
  }
  return true;
}

bool Reader::skip_escape() {
  // Checks only the shape of the escape; surrogate pairing is checked only when a string is
  // actually read.
  if (pos_ == end_) return fail(end_, "EOF while parsing a string");
  const char letter = *pos_++;
  if (simple_escape(letter)) return true;
  std::uint32_t ignored;
  if (letter == 'u') return read_hex(ignored);
  return fail(pos_, "invalid escape");
}

bool Reader::read_escape() {
  if (pos_ == end_) return fail(end_, "EOF while parsing a string");
  const char letter = *pos_++;
  if (const char c = simple_escape(letter)) {
    scratch_ += c;
    return true;
  }
  if (letter != 'u') return fail(pos_, "invalid escape");
  std::uint32_t code;
  if (!read_hex(code)) return false;
  // A trailing surrogate is rejected unless it directly follows a leading one.
  if (code >= 0xDC00 && code <= 0xDFFF) return fail(pos_, "invalid unicode code point");
  if (code >= 0xD800 && code <= 0xDBFF) {
    // A leading surrogate must be followed by the escape of a trailing one.
    for (const char expected : {'\\', 'u'}) {
      if (pos_ == end_) return fail(end_, "EOF while parsing a string");
      if (*pos_++ != expected) return fail(pos_, "unexpected end of hex escape");
    }
    std::uint32_t trailing;
    if (!read_hex(trailing)) return false;
    if (trailing < 0xDC00 || trailing > 0xDFFF) return fail(pos_, "lone leading surrogate in hex escape");
    // Combines the pair into one code point, for example 0xD801 followed by 0xDC37 gives 0x10000 +
    // (1 << 10) + 0x37 = 0x10437.
    code = 0x10000 + ((code - 0xD800) << 10) + (trailing - 0xDC00);
  }
  append_utf8(scratch_, code);
  return true;
}

bool Reader::read_string(std::string_view& content) {
  // Fast path: a string without escapes is returned as a view into the input, with no copy.
  const char* const start = ++pos_;
  pos_ = end_of_plain_run(pos_, end_);
  if (pos_ != end_ && *pos_ == '"') {
    content = {start, pos_};
  } else {
    // Otherwise the content is assembled in scratch_, so the returned view stays valid only until
    // the next string with escapes is read.
    scratch_.assign(start, pos_);
    while (pos_ == end_ || *pos_ != '"') {
      if (pos_ == end_) return fail(end_, "EOF while parsing a string");
      // A plain run ends only at a quote, a backslash or a control byte, so any byte that is not a
      // backslash here is a raw control character.
      if (*pos_++ != '\\') return fail(pos_, "control character (\\u0000-\\u001F) found while parsing a string");
      if (!read_escape()) return false;
      const char* const run = pos_;
      pos_ = end_of_plain_run(pos_, end_);
      scratch_.append(run, pos_);
    }
    content = scratch_;
  }
  // The closing quote is passed before the UTF-8 check, so an encoding fault is reported after the
  // whole string.
  ++pos_;
  if (!text::is_valid_utf8(content)) return fail(pos_, "invalid unicode code point");
  return true;
}

[[gnu::always_inline]] inline bool Reader::skip_string() {
  // Same rules as read_string, but nothing is copied and the content's UTF-8 is not validated.
  ++pos_;
  for (;;) {
    pos_ = end_of_plain_run(pos_, end_);
    if (pos_ == end_) return fail(end_, "EOF while parsing a string");
    const char c = *pos_++;
    if (c == '"') return true;
    if (c != '\\') return fail(pos_, "control character (\\u0000-\\u001F) found while parsing a string");
    if (!skip_escape()) return false;
  }
}

Result<std::string_view> Reader::string() {
  std::string_view content;
  if (!read_string(content)) return failure<std::string_view>();
  return content;
}

bool Reader::enter() {
  // With a limit of 128, at most 127 containers can be open at once through begin_array and
  // begin_object.
  if (depth_ + 1 >= depth_limit) return fail_looking_at("recursion limit exceeded");
  ++depth_;
  ++pos_;
  // Tells the next continuation check that the first element needs no comma before it.
  container_start_ = true;
  return true;
}

Result<void> Reader::begin_array() {
  if (!enter()) return failure<void>();
  return {};
}

Result<void> Reader::begin_object() {
  if (!enter()) return failure<void>();
  return {};
}

[[gnu::always_inline]] inline bool Reader::array_continues(bool& more) {
  skip_white_space();
  if (pos_ == end_) return fail(end_, "EOF while parsing a list");
  // A closing bracket only sets more to false here; end_array or skip_value consumes it.
  more = *pos_ != ']';
  if (more && !container_start_) {
    if (*pos_ != ',') return fail_looking_at("expected `,` or `]`");
    ++pos_;
    skip_white_space();
    if (pos_ == end_) return fail(end_, "EOF while parsing a value");
    // After a comma, another element must follow, so "[1,]" fails here.
    if (*pos_ == ']') return fail_looking_at("trailing comma");
  }
  container_start_ = false;
  return true;
}

[[gnu::always_inline]] inline bool Reader::object_continues(bool& more) {
  skip_white_space();
  if (pos_ == end_) return fail(end_, "EOF while parsing an object");
  more = *pos_ != '}';
  if (more && !container_start_) {
    if (*pos_ != ',') return fail_looking_at("expected `,` or `}`");
    ++pos_;
    skip_white_space();
    if (pos_ == end_) return fail(end_, "EOF while parsing a value");
    if (*pos_ == '}') return fail_looking_at("trailing comma");
  }
  container_start_ = false;
  // Every member must start with a quoted key, checked before read_string or skip_string steps
  // past the quote.
  if (more && *pos_ != '"') return fail_looking_at("key must be a string");
  return true;
}

Result<bool> Reader::next_element() {
  bool more = false;
  if (!array_continues(more)) return failure<bool>();
  return more;
}

Result<void> Reader::end_array() {
  // Called after next_element returned false, this only consumes the bracket. When the caller
  // stops early, it instead reports what follows, naming a comma right before the bracket as a
  // trailing comma.
  skip_white_space();
  if (pos_ != end_ && *pos_ == ']') {
    ++pos_;
    --depth_;
    return {};
  }
  if (pos_ == end_) {
    fail(end_, "EOF while parsing a list");
  } else if (*pos_ == ',') {
    ++pos_;
    skip_white_space();
    fail_looking_at(pos_ != end_ && *pos_ == ']' ? "trailing comma" : "trailing characters");
  } else {
    fail_looking_at("trailing characters");
  }
  return failure<void>();
}

Result<std::optional<std::string_view>> Reader::next_key() {
  bool more = false;
  if (!object_continues(more)) return failure<std::optional<std::string_view>>();
  if (!more) return std::nullopt;
  std::string_view key;
  if (!read_string(key)) return failure<std::optional<std::string_view>>();
  // The colon between the key and its value is consumed by the next peek.
  colon_pending_ = true;
  return key;
}

Result<void> Reader::end_object() {
  // Only valid right after next_key has returned no key, because only then does pos_ stand on the
  // closing brace.
  if (pos_ == end_ || *pos_ != '}') throw std::logic_error("end_object before next_key reached the end");
  ++pos_;
  --depth_;
  return {};
}

// Containers never reach this function, because skip_value pushes them onto its own stack.
[[gnu::always_inline]] inline bool Reader::skip_scalar(Kind kind) {
  bool integral;
  switch (kind) {
    case Kind::null: return take_literal("null");
    case Kind::boolean: return take_literal(*pos_ == 't' ? "true" : "false");
    case Kind::number: return scan_number(integral);
    case Kind::string: return skip_string();
    case Kind::array:
    case Kind::object: break;
  }
  throw std::logic_error("skip_scalar on a container");
}

bool Reader::skip_value() {
  // Skipped containers are tracked on skip_stack_ rather than in depth_, so the depth limit does
  // not apply while skipping. For example, "[1,{}]" pushes '[', skips 1, pushes '{', then pops '{'
  // and '[' as their closing brackets come.
  skip_stack_.clear();
  for (;;) {
    Kind kind{};
    if (!peek_kind(kind)) return false;
    if (kind == Kind::array || kind == Kind::object) {
      skip_stack_ += *pos_++;
      container_start_ = true;
    } else if (!skip_scalar(kind)) {
      return false;
    }
    // Close what has ended, up to the next value still to skip.
    for (;;) {
      if (skip_stack_.empty()) return true;
      bool more = false;
      if (skip_stack_.back() == '[') {
        if (!array_continues(more)) return false;
        if (more) break;
      } else {
        if (!object_continues(more)) return false;
        if (more) {
          // The key is skipped without decoding, and the member's value is the next one the outer
          // loop peeks.
          if (!skip_string()) return false;
          colon_pending_ = true;
          break;
        }
      }
      // The continuation checks only look at the closing bracket, so it is consumed here.
      ++pos_;  // the closing bracket
      skip_stack_.pop_back();
    }
  }
}

Result<void> Reader::skip() {
  if (!skip_value()) return failure<void>();
  return {};
}

Fault Reader::invalid_type(std::string_view expected) {
  // Reads the offending scalar so that the message can quote it, which leaves the fault's offset
  // just after that value. Containers are named but not consumed. If reading the value itself
  // fails, that fault is returned instead.
  std::string found;
  switch (*kind_of(*pos_)) {
    case Kind::null: {
      const auto value = null();
      if (!value) return value.error();
      found = "null";
      break;
    }
    case Kind::boolean: {
      const auto value = boolean();
      if (!value) return value.error();
      found = describe_boolean(*value);
      break;
    }
    case Kind::number: {
      const auto value = number();
      if (!value) return value.error();
      found = describe_number(*value);
      break;
    }
    case Kind::string: {
      const auto value = string();
      if (!value) return value.error();
      found = describe_string(*value);
      break;
    }
    case Kind::array: found = "sequence"; break;
    case Kind::object: found = "map"; break;
  }
  return fault(json::invalid_type(found, expected));
}

// After the top-level value, only white space may remain.
Result<void> Reader::finish() {
  skip_white_space();
  if (pos_ == end_) return {};
  fail_looking_at("trailing characters");
  return failure<void>();
}

namespace {

template <class T>
Result<void> dropped(const Result<T>& read) {
  if (!read) return std::unexpected(read.error());
  return {};
}

}  // namespace

// Reads and discards one value through the public reads, so unlike skip() it also validates string
// UTF-8, decodes escapes and checks that numbers fit in range.
Result<void> read_through(Reader& reader) {
  const auto kind = reader.peek();
  if (!kind) return std::unexpected(kind.error());
  switch (*kind) {
    case Kind::null: return reader.null();
    case Kind::boolean: return dropped(reader.boolean());
    case Kind::number: return dropped(reader.number());
    case Kind::string: return dropped(reader.string());
    case Kind::array:
      if (auto begun = reader.begin_array(); !begun) return begun;
      for (;;) {
        const auto more = reader.next_element();
        if (!more) return std::unexpected(more.error());
        if (!*more) return reader.end_array();
        if (auto element = read_through(reader); !element) return element;
      }
    case Kind::object:
      if (auto begun = reader.begin_object(); !begun) return begun;
      for (;;) {
        const auto name = reader.next_key();
        if (!name) return std::unexpected(name.error());
        if (!*name) return reader.end_object();
        if (auto value = read_through(reader); !value) return value;
      }
  }
  return {};
}

}  // namespace platform::json
