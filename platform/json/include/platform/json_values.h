#pragma once

// Typed reading of one value with the fault texts users see, e.g.
// "invalid type: floating point `5.0`, expected u64" or "invalid value: integer `-1`, expected u32".
// Each function takes the value at the reader's position (after white space, and after the ":"
// of a key just read). `Fault::description` is the text without a position.
//
// A command bridge that decodes named arguments from a JSON object payload:
//
//   platform::json::Reader reader(payload);           // a fresh reader for each key
//   auto found = platform::json::find_member(reader, "size");
//   if (!found) ...                                   // malformed payload: found.error()
//   else if (!*found) ...                             // absent, or the payload is no object
//   else if (auto size = read_optional(reader, read_u64); !size)
//     reject(size.error().description);              // e.g. "invalid value: integer `-1`, expected u64"

#include "platform/json_reader.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace platform::json {

// A JSON string; another kind is "invalid type: <found>, expected <expected>".
Result<std::string> read_string(Reader& reader, std::string_view expected = "a string");
// Any number, integers converted to the nearest double; "f64" is expected.
Result<double> read_f64(Reader& reader);
// An integer without fraction or exponent in the type's range: "u32" or "u64" is expected;
// a negative or too large integer is an "invalid value", any other number an "invalid type".
Result<std::uint32_t> read_u32(Reader& reader);
Result<std::uint64_t> read_u64(Reader& reader);

// null gives no value; any other value is read by `read` (one of the functions above).
template <class Read>
auto read_optional(Reader& reader, Read read)
    -> Result<std::optional<typename std::invoke_result_t<Read, Reader&>::value_type>> {
  const auto kind = reader.peek();
  if (!kind) return std::unexpected(kind.error());
  if (*kind == Kind::null) {
    if (auto null = reader.null(); !null) return std::unexpected(null.error());
    return std::nullopt;
  }
  auto value = read(reader);
  if (!value) return std::unexpected(std::move(value).error());
  return *std::move(value);
}

// Fills a record's field from the value; the field's type says how it is read.
Result<void> read_value(Reader& reader, std::string& field);
Result<void> read_value(Reader& reader, std::optional<std::string>& field);
Result<void> read_value(Reader& reader, std::optional<double>& field);
Result<void> read_value(Reader& reader, std::optional<std::uint32_t>& field);
Result<void> read_value(Reader& reader, std::optional<std::uint64_t>& field);

// With the reader at the start of a value: when it is an object with the member `key`, moves to
// that member's value and gives true. Gives false when the value is no object or has no such
// member; other members are skipped.
Result<bool> find_member(Reader& reader, std::string_view key);

}  // namespace platform::json
