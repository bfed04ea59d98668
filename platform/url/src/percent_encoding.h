#pragma once

#include <string>
#include <string_view>

namespace platform::url {

// A percent-encode set: whether a byte of UTF-8 text must be written as "%XX".
// Bytes of non-ASCII characters are in every set.
using EncodeSet = bool (*)(unsigned char);

bool c0_control_set(unsigned char b);
bool fragment_set(unsigned char b);
bool query_set(unsigned char b);
bool special_query_set(unsigned char b);
bool path_set(unsigned char b);
bool userinfo_set(unsigned char b);

// Appends the byte, percent-encoded when it is in the set.
void percent_encode(std::string& out, char byte, EncodeSet set);
std::string percent_encode(std::string_view bytes, EncodeSet set);

// Turns every "%XX" with two hex digits into its byte; any other "%" stays as it is.
std::string percent_decode(std::string_view input);

}  // namespace platform::url
