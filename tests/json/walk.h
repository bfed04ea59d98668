#pragma once

// Drops what a typed call of the reader read, keeping whether it failed.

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

}  // namespace json_test
