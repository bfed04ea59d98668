#pragma once

// Reading a record straight from JSON in either of two forms, told apart by the value's first
// byte: an object whose keys name fields (unknown keys skipped, a repeated field refused,
// required fields checked at the "}"), or an array holding the fields by position.

#include "platform/json_reader.h"
#include "platform/json_values.h"

#include <array>
#include <bitset>
#include <cstddef>
#include <string>
#include <string_view>

namespace platform::json {

template <class T>
struct Field {
  std::string_view key;
  bool required;
  Result<void> (*read)(Reader& reader, T& record);
};

template <class T, std::size_t N>
struct RecordShape {
  std::string_view name;           // for a value of another kind, e.g. "struct Stream"
  std::string_view with_length;    // for too short an array, e.g. "struct Stream with 11 elements"
  std::size_t min_elements;        // the array form may leave out the fields after these
  std::array<Field<T>, N> fields;  // in declared order, which is the order of the array form
};

namespace detail {

template <class>
struct MemberOf;
template <class Record, class Type>
struct MemberOf<Type Record::*> {
  using record = Record;
};

template <auto member>
Result<void> read_member(Reader& reader, typename MemberOf<decltype(member)>::record& record) {
  return read_value(reader, record.*member);  // found by argument-dependent lookup for app types
}

}  // namespace detail

// A field read by the read_value overload for the member's type.
template <auto member>
constexpr Field<typename detail::MemberOf<decltype(member)>::record> field(std::string_view key) {
  return {key, false, &detail::read_member<member>};
}

template <auto member>
constexpr Field<typename detail::MemberOf<decltype(member)>::record> required_field(std::string_view key) {
  return {key, true, &detail::read_member<member>};
}

namespace detail {

template <class T, std::size_t N>
std::size_t field_index(const RecordShape<T, N>& shape, std::string_view key) {
  for (std::size_t i = 0; i < N; ++i) {
    if (shape.fields[i].key == key) return i;
  }
  return N;
}

template <class T, std::size_t N>
Result<T> read_object_form(Reader& reader, const RecordShape<T, N>& shape) {
  T record{};
  std::bitset<N> seen;
  if (auto begun = reader.begin_object(); !begun) return std::unexpected(begun.error());
  for (;;) {
    const auto key = reader.next_key();
    if (!key) return std::unexpected(key.error());
    if (!*key) break;
    const std::size_t index = field_index(shape, **key);
    if (index == N) {
      if (auto skipped = reader.skip(); !skipped) return std::unexpected(skipped.error());
      continue;
    }
    if (seen[index]) return std::unexpected(reader.fault("duplicate field `" + std::string(**key) + "`"));
    seen.set(index);
    if (auto read = shape.fields[index].read(reader, record); !read) return std::unexpected(read.error());
  }
  for (std::size_t i = 0; i < N; ++i) {
    if (shape.fields[i].required && !seen[i]) {
      return std::unexpected(reader.fault("missing field `" + std::string(shape.fields[i].key) + "`"));
    }
  }
  if (auto ended = reader.end_object(); !ended) return std::unexpected(ended.error());
  return record;
}

template <class T, std::size_t N>
Result<T> read_array_form(Reader& reader, const RecordShape<T, N>& shape) {
  T record{};
  if (auto begun = reader.begin_array(); !begun) return std::unexpected(begun.error());
  for (std::size_t i = 0; i < N; ++i) {
    const auto more = reader.next_element();
    if (!more) return std::unexpected(more.error());
    if (!*more) {
      if (i >= shape.min_elements) break;
      return std::unexpected(
          reader.fault("invalid length " + std::to_string(i) + ", expected " + std::string(shape.with_length)));
    }
    if (auto read = shape.fields[i].read(reader, record); !read) return std::unexpected(read.error());
  }
  if (auto ended = reader.end_array(); !ended) return std::unexpected(ended.error());
  return record;
}

}  // namespace detail

template <class T, std::size_t N>
Result<T> read_record(Reader& reader, const RecordShape<T, N>& shape) {
  const auto kind = reader.peek();
  if (!kind) return std::unexpected(kind.error());
  if (*kind == Kind::object) return detail::read_object_form(reader, shape);
  if (*kind == Kind::array) return detail::read_array_form(reader, shape);
  return std::unexpected(reader.invalid_type(shape.name));
}

}  // namespace platform::json
