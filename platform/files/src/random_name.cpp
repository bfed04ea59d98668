/*
 * Builds short random hidden names for temporary entries.
 */
#include "random_name.h"

#include <random>
#include <string_view>

namespace platform::files::detail {

namespace {

constexpr std::string_view name_prefix = ".tmp";
constexpr int random_length = 6;
constexpr std::string_view alphanumerics = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

}  // namespace

std::string random_name() {
  // Seeded once per thread from random_device; each thread draws from its own engine, so no lock
  // is needed.
  thread_local std::mt19937 engine{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, alphanumerics.size() - 1);
  std::string name(name_prefix);
  for (int i = 0; i < random_length; ++i) name += alphanumerics[pick(engine)];
  return name;
}

}  // namespace platform::files::detail
