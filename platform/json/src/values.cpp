/*
 * Typed reads built on the pull reader. Each peeks at the next value, turns a wrong kind into an
 * invalid type fault that quotes the value, and otherwise reads the value and converts it. The
 * read_value overloads store into a field only on success. find_member walks an object's members,
 * skipping the value of each non-matching key, and stops with the reader placed before the value
 * of the matching key.
 */
#include "platform/json_values.h"

#include "describe.h"

#include <limits>

namespace platform::json {

namespace {

template <class Unsigned>
Result<Unsigned> read_unsigned(Reader& reader, std::string_view expected) {
  const auto kind = reader.peek();
  if (!kind) return std::unexpected(kind.error());
  if (*kind != Kind::number) return std::unexpected(reader.invalid_type(expected));
  const auto number = reader.number();
  if (!number) return std::unexpected(number.error());
  if (const auto* value = std::get_if<std::uint64_t>(&*number);
      value && *value <= std::numeric_limits<Unsigned>::max()) {
    return static_cast<Unsigned>(*value);
  }
  const auto describe = std::holds_alternative<double>(*number) ? invalid_type : invalid_value;
  // The fault is placed at reader's position after the number has been read.
  return std::unexpected(reader.fault(describe(describe_number(*number), expected)));
}

template <class T, class Read>
Result<void> assign(T& field, Read read) {
  auto value = read();
  if (!value) return std::unexpected(std::move(value).error());
  field = *std::move(value);
  return {};
}

}  // namespace

Result<std::string> read_string(Reader& reader, std::string_view expected) {
  const auto kind = reader.peek();
  if (!kind) return std::unexpected(kind.error());
  if (*kind != Kind::string) return std::unexpected(reader.invalid_type(expected));
  const auto content = reader.string();
  if (!content) return std::unexpected(content.error());
  return std::string(*content);
}

Result<double> read_f64(Reader& reader) {
  const auto kind = reader.peek();
  if (!kind) return std::unexpected(kind.error());
  if (*kind != Kind::number) return std::unexpected(reader.invalid_type("f64"));
  const auto number = reader.number();
  if (!number) return std::unexpected(number.error());
  // Integers are converted to double, so those beyond 2^53 may round.
  return std::visit([](auto value) { return static_cast<double>(value); }, *number);
}

Result<std::uint32_t> read_u32(Reader& reader) { return read_unsigned<std::uint32_t>(reader, "u32"); }

Result<std::uint64_t> read_u64(Reader& reader) { return read_unsigned<std::uint64_t>(reader, "u64"); }

Result<void> read_value(Reader& reader, std::string& field) {
  return assign(field, [&] { return read_string(reader); });
}

Result<void> read_value(Reader& reader, std::optional<std::string>& field) {
  return assign(field, [&] { return read_optional(reader, [](Reader& r) { return read_string(r); }); });
}

Result<void> read_value(Reader& reader, std::optional<double>& field) {
  return assign(field, [&] { return read_optional(reader, read_f64); });
}

Result<void> read_value(Reader& reader, std::optional<std::uint32_t>& field) {
  return assign(field, [&] { return read_optional(reader, read_u32); });
}

Result<void> read_value(Reader& reader, std::optional<std::uint64_t>& field) {
  return assign(field, [&] { return read_optional(reader, read_u64); });
}

Result<bool> find_member(Reader& reader, std::string_view key) {
  const auto kind = reader.peek();
  if (!kind) return std::unexpected(kind.error());
  // A value that is not an object yields false and nothing is consumed.
  if (*kind != Kind::object) return false;
  if (auto begun = reader.begin_object(); !begun) return std::unexpected(begun.error());
  for (;;) {
    const auto name = reader.next_key();
    if (!name) return std::unexpected(name.error());
    // When no member matches, the reader is left at the object's closing brace, which end_object
    // consumes.
    if (!*name) return false;
    // Compares against the decoded key, so an escaped key matches its plain spelling.
    if (**name == key) return true;
    if (auto skipped = reader.skip(); !skipped) return std::unexpected(skipped.error());
  }
}

}  // namespace platform::json
