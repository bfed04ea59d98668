#pragma once
// Managed values of the application, one per type, looked up by type. Filled while the application
// is assembled and only read afterwards, so lookups are safe from any thread; each value guards its
// own mutable parts.

#include <memory>
#include <stdexcept>
#include <typeindex>
#include <unordered_map>
#include <utility>

namespace shell {

class StateRegistry {
 public:
  // Registers a value built in place. A second registration of the same type is a fatal start-up
  // error: it is reported on standard error and the process ends with status 101.
  template <class T, class... Args>
  T& manage(Args&&... args) {
    if (values_.contains(typeid(T))) fatal_duplicate(typeid(T));
    auto value = std::make_shared<T>(std::forward<Args>(args)...);
    T& stored = *value;
    values_.emplace(typeid(T), std::move(value));
    return stored;
  }

  template <class T>
  T* try_get() const {
    auto found = values_.find(typeid(T));
    return found == values_.end() ? nullptr : static_cast<T*>(found->second.get());
  }

  // A lookup of a type that was never registered is an internal fault.
  template <class T>
  T& get() const {
    if (T* value = try_get<T>()) return *value;
    throw std::logic_error(missing_text(typeid(T)));
  }

 private:
  [[noreturn]] static void fatal_duplicate(std::type_index type);
  static std::string missing_text(std::type_index type);

  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

// The readable full name of a type, e.g. "kestrel_bay::ytdlp::ActiveDownload".
std::string type_name(std::type_index type);

}  // namespace shell
