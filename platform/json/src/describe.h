#pragma once

// How faults name the values they found: "null", "boolean `true`", "integer `-1`",
// "floating point `720.0`", "string \"a\\nb\"", "sequence", "map".

#include "platform/json_reader.h"

#include <string>
#include <string_view>

namespace platform::json {

std::string describe_boolean(bool value);
std::string describe_number(const Number& number);
std::string describe_string(std::string_view content);

std::string invalid_type(std::string_view found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);

}  // namespace platform::json
