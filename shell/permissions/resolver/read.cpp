/*
 * Parses the two JSON file forms into the build-time definitions, with one function per kind of
 * JSON value, all driving one shared JsonDocument. Each object callback reads the value of a key
 * it knows and returns true; for any other key it returns false and leaves the key to the
 * document. Members that must be present are tested with require once the object has been read,
 * and the two top-level readers end with finish.
 */
#include "read.h"

#include <optional>
#include <utility>

#include "json_document.h"

namespace shell::permissions::resolver {
namespace {

using codegen::JsonDocument;
using platform::json::Kind;

std::vector<std::string> scope_entries(JsonDocument& document) {
  std::vector<std::string> urls;
  document.array([&] {
    std::optional<std::string> url;
    document.object([&](const std::string& key) {
      // "url" is the only member a scope entry may have.
      if (key != "url") return false;
      url = document.string();
      return true;
    });
    // Tested after the object, so an entry without "url", such as {}, fails here before *url is
    // used.
    document.require(url.has_value(), "url");
    urls.push_back(std::move(*url));
  });
  return urls;
}

// Either list may be absent and then stays empty; an empty object gives an empty ScopeDef.
ScopeDef scope(JsonDocument& document) {
  ScopeDef scope;
  document.object([&](const std::string& key) {
    if (key == "allow") scope.allow = scope_entries(document);
    else if (key == "deny") scope.deny = scope_entries(document);
    else return false;
    return true;
  });
  return scope;
}

PermissionDef permission(JsonDocument& document) {
  PermissionDef permission;
  document.object([&](const std::string& key) {
    if (key == "identifier") permission.identifier = document.string();
    else if (key == "allow") permission.allows = document.strings();
    else if (key == "deny") permission.denies = document.strings();
    else if (key == "scope") permission.scope = scope(document);
    else return false;
    return true;
  });
  // Only the identifier is required, so a permission may carry just a scope and no commands;
  // resolve turns such a permission into module-wide scope.
  document.require(!permission.identifier.empty(), "identifier");
  return permission;
}

GrantEntryDef grant_entry(JsonDocument& document) {
  // A grant entry is either a bare reference such as "core:default" or an object with an
  // identifier and an optional scope; peek chooses the form before anything is read.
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

ContextDef context(JsonDocument& document) {
  if (document.peek() == Kind::string) {
    // The only string form accepted is "local", which yields the default ContextDef: not remote,
    // empty pattern.
    if (document.string() != "local") document.fail("a context is \"local\" or {\"remote\": <url pattern>}");
    return {};
  }
  // The object form is always remote, and its pattern must not be empty.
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
  JsonDocument document(json, name);
  ModuleSource module;
  // A flag is needed because an empty "default" list is valid while a missing one is not, and the
  // two cannot be told apart by emptiness.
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
  JsonDocument document(json, name);
  GrantsDef grants;
  // A flag again, because a context of "local" yields the same ContextDef as no context at all.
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
  // Only the identifier and the context are required; "windows" may be absent.
  document.require(!grants.identifier.empty(), "identifier");
  document.require(has_context, "context");
  document.finish();
  return grants;
}

}  // namespace shell::permissions::resolver
