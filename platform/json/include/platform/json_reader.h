#pragma once

// A strict (RFC 8259) pull reader over JSON bytes: one pass, no document tree. The caller asks
// for the kind of the next value and then reads it, enters it, skips it or reports it as the
// wrong kind. Every fault carries the exact text that reaches the user.
//
// Reading a record field by field (checking each Result is left out here):
//
//   platform::json::Reader reader(bytes);
//   auto kind = reader.peek();                        // skips white space, consumes nothing
//   if (kind && *kind == Kind::object) reader.begin_object();
//   for (auto key = reader.next_key(); key && *key; key = reader.next_key()) {
//     if (**key == "size") read_optional(reader, read_u64);  // json_values.h
//     else reader.skip();                             // scanned, never stored, any depth
//   }
//   reader.end_object();                              // after next_key gave no key
//   reader.finish();                                  // only white space may follow
//
// Each step returns Result<...>; on a fault the reader is spent and the Fault says what went
// wrong and where. `message` turns it into "<description> at line L column C" (columns count
// bytes); `Fault::description` alone is the text without a position, e.g. for the command
// bridge's "invalid args" reasons. json_values.h has typed helpers (string, f64, u32, u64,
// optional ones, find_member), json_record.h reads whole records in object or array form.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace platform::json {

// What is wrong with the input, and the byte offset at which the reader stopped.
struct Fault {
  std::string description;
  std::size_t offset = 0;
};

template <class T>
using Result = std::expected<T, Fault>;

enum class Kind { null, boolean, number, string, array, object };

// A number as read: an integer in the range of u64 (or, when negative, i64) is kept exact;
// every other number, the integer -0 included, is a double.
using Number = std::variant<std::uint64_t, std::int64_t, double>;

class Reader {
 public:
  explicit Reader(std::string_view input);

  // Skips white space (and, after next_key, the ":") and tells the kind of the value that
  // begins there. Consumes nothing of the value itself.
  Result<Kind> peek();

  // Each of these reads the value that peek() has just reported as its kind.
  Result<void> null();
  Result<bool> boolean();
  // Fault "number out of range" when the value is beyond the range of a double.
  Result<Number> number();
  // The content with escapes resolved; must be valid UTF-8. Valid until the reader moves on.
  Result<std::string_view> string();

  // Arrays: begin_array(), then next_element() before each element until it gives false at
  // the "]" (which it leaves unread, so a fault can point before it), then end_array().
  Result<void> begin_array();
  Result<bool> next_element();
  // Consumes the "]"; anything else here is "trailing characters" (or "trailing comma"),
  // which is what a caller that takes a fixed number of elements wants.
  Result<void> end_array();

  // Objects: begin_object(), then next_key() before each member until it gives no key at the
  // "}" (left unread); the member's value is read next, its ":" is taken by peek().
  Result<void> begin_object();
  Result<std::optional<std::string_view>> next_key();
  Result<void> end_object();

  // Skips one value of any kind and any depth, checking only that it is well-formed.
  Result<void> skip();

  // For a value that peek() reported but the caller does not take: reads a scalar to name it
  // (an array or object is left unread) and gives "invalid type: <value>, expected <expected>".
  // A fault met while reading the scalar is given instead.
  Fault invalid_type(std::string_view expected);

  // After the document's value: only white space may follow.
  Result<void> finish();

  // A fault at the current offset: just after what was read last, or before a "]" or "}" that
  // next_element()/next_key() stopped at.
  Fault fault(std::string description) const;

  // "<description> at line L column C": the line counts from 1, the column is the number of
  // bytes between the line's start and the fault's offset.
  std::string message(const Fault& fault) const;

 private:
  bool fail(const char* at, std::string description);
  bool fail_looking_at(std::string_view description);
  bool fail_expected_value();
  template <class T>
  Result<T> failure();

  void skip_white_space();
  void skip_white_space_run();
  bool peek_kind(Kind& kind);
  bool take_literal(std::string_view literal);
  bool scan_digits();
  bool scan_number(bool& integral);
  bool decode_number(const char* start, bool integral, Number& number);
  bool read_string(std::string_view& content);
  bool skip_string();
  bool skip_escape();
  bool read_escape();
  bool read_hex(std::uint32_t& value);
  bool array_continues(bool& more);
  bool object_continues(bool& more);
  bool enter();
  bool skip_scalar(Kind kind);
  bool skip_value();

  const char* begin_;
  const char* pos_;
  const char* end_;
  int depth_ = 0;
  bool container_start_ = false;  // right after "[" or "{": no "," before the first entry
  bool colon_pending_ = false;    // a key was read, its ":" not yet
  std::string scratch_;           // strings with escapes, decoded
  std::string skip_stack_;        // open brackets of the value being skipped
  Fault failure_;
};

// Reads one value of any kind and depth through the typed calls, keeping nothing: unlike skip(),
// every string must be valid text and every number in range, as a reader of the value would find.
Result<void> read_through(Reader& reader);

}  // namespace platform::json
