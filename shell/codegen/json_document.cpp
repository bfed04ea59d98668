/*
 * Reads JSON values through a platform::json::Reader. Each call passes the reader's Result through
 * take, which returns the value or throws through fail with the input's name in front, so no error
 * ever returns to the caller.
 */
#include "json_document.h"

#include <stdexcept>

#include "platform/json_values.h"

namespace shell::codegen {

using platform::json::Kind;

JsonDocument::JsonDocument(std::string_view json, std::string name) : reader_(json), name_(std::move(name)) {}

Kind JsonDocument::peek() { return take(reader_.peek()); }

std::string JsonDocument::string() { return take(platform::json::read_string(reader_)); }

std::vector<std::string> JsonDocument::strings() {
  std::vector<std::string> items;
  // string() throws on any element that is not a string.
  array([&] { items.push_back(string()); });
  return items;
}

double JsonDocument::number() { return take(platform::json::read_f64(reader_)); }

bool JsonDocument::boolean() {
  // The kind is checked first, so a wrong kind is reported as expecting "a boolean".
  expect(Kind::boolean, "a boolean");
  return take(reader_.boolean());
}

void JsonDocument::finish() { take(reader_.finish()); }

void JsonDocument::require(bool present, std::string_view key) {
  if (!present) fail("missing key \"" + std::string(key) + "\"");
}

// The reader turns the text into a fault at its current position, which adds line and column.
void JsonDocument::fail(std::string description) { fail(reader_.fault(std::move(description))); }

void JsonDocument::expect(Kind kind, std::string_view expected) {
  if (peek() != kind) fail(reader_.invalid_type(expected));
}

void JsonDocument::fail(const platform::json::Fault& fault) {
  throw std::runtime_error(name_ + ": " + reader_.message(fault));
}

}  // namespace shell::codegen
