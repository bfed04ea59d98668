#pragma once

// Reads a whole value through the reader's typed calls, entering every array and object, as
// a record reader would; nothing is kept.

#include "platform/json_reader.h"

namespace json_test {

using platform::json::Kind;
using platform::json::Reader;
using platform::json::Result;

template <class T>
Result<void> drop_value(const Result<T>& read) {
  if (!read) return std::unexpected(read.error());
  return {};
}

inline Result<void> walk(Reader& reader) {
  const auto kind = reader.peek();
  if (!kind) return std::unexpected(kind.error());
  switch (*kind) {
    case Kind::null: return reader.null();
    case Kind::boolean: return drop_value(reader.boolean());
    case Kind::number: return drop_value(reader.number());
    case Kind::string: return drop_value(reader.string());
    case Kind::array: {
      if (auto begun = reader.begin_array(); !begun) return begun;
      for (;;) {
        const auto more = reader.next_element();
        if (!more) return std::unexpected(more.error());
        if (!*more) return reader.end_array();
        if (auto element = walk(reader); !element) return element;
      }
    }
    case Kind::object: {
      if (auto begun = reader.begin_object(); !begun) return begun;
      for (;;) {
        const auto key = reader.next_key();
        if (!key) return std::unexpected(key.error());
        if (!*key) return reader.end_object();
        if (auto value = walk(reader); !value) return value;
      }
    }
  }
  return {};
}

}  // namespace json_test
