/*
 * Formats type names for the state registry's messages, and ends the process when the same state
 * type is managed twice.
 */
#include "shell/state_registry.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace shell {

std::string type_name(std::type_index type) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                        &std::free);
  // A status of 0 means demangling worked. Otherwise the raw implementation name is shown.
  return status == 0 ? demangled.get() : type.name();
}

void StateRegistry::fatal_duplicate(std::type_index type) {
  std::fprintf(stderr, "state of type %s is already managed\n", type_name(type).c_str());
  // Exits with status 101 right after printing the message.
  std::exit(101);
}

std::string StateRegistry::missing_text(std::type_index type) {
  return "state of type " + type_name(type) + " is not managed";
}

}  // namespace shell
