#pragma once

#include "platform/url.h"

#include <expected>
#include <string>
#include <string_view>

namespace kestrel_bay::ytdlp {

// The engine's only check of a link: it must be an http or https link to one of YouTube's own
// hosts, without port or user information. On success the parsed URL, whose href is what the
// downloader gets; otherwise the message the page shows.
std::expected<platform::url::Url, std::string> validate_url(std::string_view link);

}  // namespace kestrel_bay::ytdlp
