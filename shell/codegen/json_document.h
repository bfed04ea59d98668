#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/json_reader.h"

namespace shell::codegen {

// A JSON input of a build step, read value by value. Malformed data is a fault of the build:
// every fault, the reader's and the caller's, is thrown as std::runtime_error
// "<name>: <description> at line L column C".
class JsonDocument {
 public:
  // `name` names the input in faults, e.g. its file name.
  JsonDocument(std::string_view json, std::string name);

  // The kind of the next value, which is left unread.
  platform::json::Kind peek();

  std::string string();
  std::vector<std::string> strings();
  double number();
  bool boolean();

  // Calls element() for each element; it reads the element.
  template <class Element>
  void array(Element&& element) {
    expect(platform::json::Kind::array, "an array");
    take(reader_.begin_array());
    while (take(reader_.next_element())) element();
    take(reader_.end_array());
  }

  // Calls member(key) for each member; it reads the value and tells whether it knows the key.
  // An unknown key is a fault, so that a misspelt key cannot vanish silently.
  template <class Member>
  void object(Member&& member) {
    expect(platform::json::Kind::object, "an object");
    take(reader_.begin_object());
    while (auto key = take(reader_.next_key())) {
      const std::string name(*key);  // the view dies when the value is read
      if (!member(name)) fail("unknown key \"" + name + "\"");
    }
    take(reader_.end_object());
  }

  // After the document's value: only white space may follow.
  void finish();

  // "missing key" unless `present`.
  void require(bool present, std::string_view key);

  // A fault at the current position.
  [[noreturn]] void fail(std::string description);

 private:
  template <class T>
  T take(platform::json::Result<T> result) {
    if (!result) fail(result.error());
    if constexpr (!std::is_void_v<T>) return *std::move(result);
  }

  void expect(platform::json::Kind kind, std::string_view expected);
  [[noreturn]] void fail(const platform::json::Fault& fault);

  platform::json::Reader reader_;
  std::string name_;
};

}  // namespace shell::codegen
