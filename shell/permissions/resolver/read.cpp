#include "read.h"

#include <stdexcept>
#include <utility>

#include "platform/json_reader.h"

namespace shell::permissions::resolver {
namespace {

using platform::json::Kind;

// The reader with every fault turned into the build's exception.
class Document {
 public:
  Document(std::string_view json, const std::string& name) : reader_(json), name_(name) {}

  Kind peek() { return take(reader_.peek()); }

  std::string string() {
    expect(Kind::string, "a string");
    return std::string(take(reader_.string()));
  }

  std::vector<std::string> strings() {
    std::vector<std::string> items;
    array([&] { items.push_back(string()); });
    return items;
  }

  template <typename Element>
  void array(Element&& element) {
    expect(Kind::array, "an array");
    take(reader_.begin_array());
    while (take(reader_.next_element())) element();
    take(reader_.end_array());
  }

  // Calls member(key) for each member; it reads the value and tells whether it knew the key.
  template <typename Member>
  void object(Member&& member) {
    expect(Kind::object, "an object");
    take(reader_.begin_object());
    while (auto key = take(reader_.next_key())) {
      std::string name(*key);
      if (!member(name)) fail("unknown key \"" + name + "\"");
    }
    take(reader_.end_object());
  }

  void finish() { take(reader_.finish()); }

  [[noreturn]] void fail(std::string description) { fail(reader_.fault(std::move(description))); }

  void require(bool present, const char* key) {
    if (!present) fail(std::string("missing key \"") + key + "\"");
  }

 private:
  template <typename T>
  T take(platform::json::Result<T> result) {
    if (!result) fail(result.error());
    if constexpr (!std::is_void_v<T>) return std::move(*result);
  }

  void expect(Kind kind, std::string_view expected) {
    if (peek() != kind) fail(reader_.invalid_type(expected));
  }

  [[noreturn]] void fail(const platform::json::Fault& fault) {
    throw std::runtime_error(name_ + ": " + reader_.message(fault));
  }

  platform::json::Reader reader_;
  const std::string& name_;
};

std::vector<std::string> scope_entries(Document& document) {
  std::vector<std::string> urls;
  document.array([&] {
    std::optional<std::string> url;
    document.object([&](const std::string& key) {
      if (key != "url") return false;
      url = document.string();
      return true;
    });
    document.require(url.has_value(), "url");
    urls.push_back(std::move(*url));
  });
  return urls;
}

ScopeDef scope(Document& document) {
  ScopeDef scope;
  document.object([&](const std::string& key) {
    if (key == "allow") scope.allow = scope_entries(document);
    else if (key == "deny") scope.deny = scope_entries(document);
    else return false;
    return true;
  });
  return scope;
}

PermissionDef permission(Document& document) {
  PermissionDef permission;
  document.object([&](const std::string& key) {
    if (key == "identifier") permission.identifier = document.string();
    else if (key == "allow") permission.allows = document.strings();
    else if (key == "deny") permission.denies = document.strings();
    else if (key == "scope") permission.scope = scope(document);
    else return false;
    return true;
  });
  document.require(!permission.identifier.empty(), "identifier");
  return permission;
}

GrantEntryDef grant_entry(Document& document) {
  if (document.peek() == Kind::string) return {.reference = document.string()};
  GrantEntryDef entry;
  document.object([&](const std::string& key) {
    if (key == "identifier") entry.reference = document.string();
    else if (key == "scope") entry.scope = scope(document);
    else return false;
    return true;
  });
  document.require(!entry.reference.empty(), "identifier");
  return entry;
}

ContextDef context(Document& document) {
  if (document.peek() == Kind::string) {
    if (document.string() != "local") document.fail("a context is \"local\" or {\"remote\": <url pattern>}");
    return {};
  }
  ContextDef context{.remote = true};
  document.object([&](const std::string& key) {
    if (key != "remote") return false;
    context.url_pattern = document.string();
    return true;
  });
  document.require(!context.url_pattern.empty(), "remote");
  return context;
}

}  // namespace

ModuleSource read_module_source(std::string_view json, const std::string& name) {
  Document document(json, name);
  ModuleSource module;
  bool has_default = false;
  document.object([&](const std::string& key) {
    if (key == "key") module.key = document.string();
    else if (key == "commands") module.commands = document.strings();
    else if (key == "permissions") document.array([&] { module.permissions.push_back(permission(document)); });
    else if (key == "default") {
      module.default_set = document.strings();
      has_default = true;
    } else return false;
    return true;
  });
  document.require(!module.key.empty(), "key");
  document.require(has_default, "default");
  document.finish();
  return module;
}

GrantsDef read_grants(std::string_view json, const std::string& name) {
  Document document(json, name);
  GrantsDef grants;
  bool has_context = false;
  document.object([&](const std::string& key) {
    if (key == "identifier") grants.identifier = document.string();
    else if (key == "windows") grants.windows = document.strings();
    else if (key == "webViews") grants.web_views = document.strings();
    else if (key == "context") {
      grants.context = context(document);
      has_context = true;
    } else if (key == "permissions") document.array([&] { grants.permissions.push_back(grant_entry(document)); });
    else return false;
    return true;
  });
  document.require(!grants.identifier.empty(), "identifier");
  document.require(has_context, "context");
  document.finish();
  return grants;
}

}  // namespace shell::permissions::resolver
