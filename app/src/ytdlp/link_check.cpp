/*
 * Checks a pasted link before anything runs. The trimmed text must parse as a URL and then pass
 * is_youtube_link, and each of the two failures has its own message.
 */
#include "ytdlp/link_check.h"

#include "platform/text.h"

#include <algorithm>
#include <array>
#include <utility>

namespace kestrel_bay::ytdlp {

namespace {

constexpr std::array<std::string_view, 6> accepted_hosts = {
    "youtu.be", "youtube.com", "www.youtu.be", "m.youtube.com", "www.youtube.com", "music.youtube.com",
};

constexpr std::string_view not_a_link = "Это не похоже на ссылку.";
constexpr std::string_view only_youtube = "Поддерживаются только ссылки YouTube.";

bool is_youtube_link(const platform::url::Url& url) {
  // The host must equal one of the listed names exactly, so any other subdomain is refused, as are
  // an explicit port and any user name or password.
  return (url.scheme == "https" || url.scheme == "http") && url.host &&
         std::ranges::find(accepted_hosts, *url.host) != accepted_hosts.end() &&
         !url.port &&  // a default port is already gone
         url.username.empty() && url.password.empty();
}

}  // namespace

std::expected<platform::url::Url, std::string> validate_url(std::string_view link) {
  auto url = platform::url::parse(platform::text::trim(link));
  if (!url) return std::unexpected(std::string(not_a_link));
  if (!is_youtube_link(*url)) return std::unexpected(std::string(only_youtube));
  return std::move(*url);
}

}  // namespace kestrel_bay::ytdlp
