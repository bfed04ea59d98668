/*
 * Parses URL strings, optionally against a base URL, into Url values. parse() first cleans the
 * input with preprocess, then a Parser walks it byte by byte. run() calls step() once per
 * position, which dispatches on state_ to one handler per State, and any handler returning false
 * rejects the whole input. Handlers share buffer_ for the component being read, change state by
 * setting state_, and move pointer_ back to read a byte again. Host and port text goes through
 * parse_host and parse_port, and other bytes are percent-encoded into url_ with their component's
 * set.
 */
#include "platform/url.h"

#include "host.h"
#include "percent_encoding.h"
#include "scheme.h"

#include "platform/text.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace platform::url {

namespace {

constexpr int eof = -1;

bool is_ascii_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }
char to_lower(int c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); }

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (to_lower(a[i]) != to_lower(b[i])) return false;
  return true;
}

bool is_single_dot_segment(std::string_view s) { return s == "." || iequals(s, "%2e"); }

bool is_double_dot_segment(std::string_view s) {
  return s == ".." || iequals(s, ".%2e") || iequals(s, "%2e.") || iequals(s, "%2e%2e");
}

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) { return is_windows_drive_letter(s) && s[1] == ':'; }

bool starts_with_windows_drive_letter(std::string_view s) {
  return s.size() >= 2 && is_windows_drive_letter(s.substr(0, 2)) &&
         (s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#');
}

// Leading and trailing C0 controls and spaces go, and so does every tab and line break. Ill-formed
// UTF-8 becomes U+FFFD, so the parser only ever sees Unicode scalar values.
std::string preprocess(std::string_view input) {
  // Bytes up to 0x20 are every C0 control plus the space.
  auto is_c0_control_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!input.empty() && is_c0_control_or_space(input.front())) input.remove_prefix(1);
  while (!input.empty() && is_c0_control_or_space(input.back())) input.remove_suffix(1);
  std::string out;
  for (char c : input)
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  return platform::text::decode_utf8_lossy(out);
}

std::optional<std::uint16_t> parse_port(std::string_view digits) {
  std::uint32_t port = 0;
  for (char d : digits) {
    // Checking after each digit keeps the uint32 from overflowing, since at most 65535 * 10 + 9 is
    // ever computed. "65536" fails at its last digit.
    port = port * 10 + static_cast<std::uint32_t>(d - '0');
    if (port > 65535) return std::nullopt;
  }
  return static_cast<std::uint16_t>(port);
}

enum class State {
  scheme_start,
  scheme,
  no_scheme,
  special_relative_or_authority,
  path_or_authority,
  relative,
  relative_slash,
  special_authority_slashes,
  special_authority_ignore_slashes,
  authority,
  host,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

// The basic URL parser: a state machine over the bytes of the input. Every byte that
// steers it is ASCII, so walking UTF-8 byte by byte gives the same result as walking
// code points; non-ASCII bytes are only ever copied or percent-encoded.
class Parser {
 public:
  // base_ may be null. It is kept as a pointer, so the base must outlive the parser.
  Parser(std::string input, const Url* base) : input_(std::move(input)), base_(base) {}

  std::optional<Url> run() {
    // The loop also steps once at the end of input, with c() as eof, so states finish their
    // component there. A handler that moves pointer_ back at the end gets the eof step again.
    for (;; ++pointer_) {
      if (!step()) return std::nullopt;
      if (pointer_ >= static_cast<std::ptrdiff_t>(input_.size())) return std::move(url_);
    }
  }

 private:
  int c() const {
    return pointer_ < static_cast<std::ptrdiff_t>(input_.size())
               ? static_cast<unsigned char>(input_[static_cast<std::size_t>(pointer_)])
               : eof;
  }
  // Everything after c.
  std::string_view remaining() const { return from_pointer().substr(c() == eof ? 0 : 1); }
  // c and everything after it.
  std::string_view from_pointer() const {
    return std::string_view(input_).substr(std::min(static_cast<std::size_t>(pointer_), input_.size()));
  }

  bool special() const { return url_.is_special(); }
  // "/", and for special schemes "\" too.
  bool is_slash(int c) const { return c == '/' || (special() && c == '\\'); }
  // What ends the authority and each path segment.
  bool is_delimiter(int c) const { return c == eof || is_slash(c) || c == '?' || c == '#'; }

  // std::get throws if the path holds an opaque string, so this is called only once the path is a
  // segment list.
  std::vector<std::string>& segments() { return std::get<std::vector<std::string>>(url_.path); }

  void shorten_path() {
    auto& path = segments();
    if (url_.scheme == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0])) return;
    if (!path.empty()) path.pop_back();
  }

  void copy_authority(const Url& from) {
    url_.username = from.username;
    url_.password = from.password;
    url_.host = from.host;
    url_.port = from.port;
  }

  // Moves to the state, which reads the current byte again.
  void reconsume_in(State state) {
    state_ = state;
    --pointer_;
  }

  void start_query() {
    // Setting an empty string, not leaving it unset, makes a bare "?" give a present, empty query
    // that href writes.
    url_.query = "";
    state_ = State::query;
  }

  void start_fragment() {
    url_.fragment = "";
    state_ = State::fragment;
  }

  bool step() {
    switch (state_) {
      case State::scheme_start: return scheme_start_state();
      case State::scheme: return scheme_state();
      case State::no_scheme: return no_scheme_state();
      case State::special_relative_or_authority: return special_relative_or_authority_state();
      case State::path_or_authority: return path_or_authority_state();
      case State::relative: return relative_state();
      case State::relative_slash: return relative_slash_state();
      case State::special_authority_slashes: return special_authority_slashes_state();
      case State::special_authority_ignore_slashes: return special_authority_ignore_slashes_state();
      case State::authority: return authority_state();
      case State::host: return host_state();
      case State::port: return port_state();
      case State::file: return file_state();
      case State::file_slash: return file_slash_state();
      case State::file_host: return file_host_state();
      case State::path_start: return path_start_state();
      case State::path: return path_state();
      case State::opaque_path: return opaque_path_state();
      case State::query: return query_state();
      case State::fragment: return fragment_state();
    }
    return false;
  }

  bool scheme_start_state() {
    if (is_ascii_alpha(c())) {
      buffer_ += to_lower(c());
      state_ = State::scheme;
    } else {
      reconsume_in(State::no_scheme);
    }
    return true;
  }

  bool scheme_state() {
    if (is_ascii_alpha(c()) || is_ascii_digit(c()) || c() == '+' || c() == '-' || c() == '.') {
      buffer_ += to_lower(c());
    } else if (c() == ':') {
      url_.scheme = std::exchange(buffer_, {});
      if (url_.scheme == "file") {
        state_ = State::file;
      } else if (special() && base_ && base_->scheme == url_.scheme) {
        state_ = State::special_relative_or_authority;
      } else if (special()) {
        state_ = State::special_authority_slashes;
      } else if (remaining().starts_with('/')) {
        state_ = State::path_or_authority;
        ++pointer_;
      } else {
        // Anything else gets one opaque string path, as in "mailto:x".
        url_.path = std::string();
        state_ = State::opaque_path;
      }
    } else {
      // Not a scheme after all: read the whole input again as a relative reference.
      buffer_.clear();
      state_ = State::no_scheme;
      // -1, so that the loop's increment restarts at byte 0.
      pointer_ = -1;
    }
    return true;
  }

  bool no_scheme_state() {
    // Against a base with an opaque path only a fragment such as "#x" is accepted.
    if (!base_ || (base_->has_opaque_path() && c() != '#')) return false;
    if (base_->has_opaque_path()) {
      url_.scheme = base_->scheme;
      url_.path = base_->path;
      url_.query = base_->query;
      start_fragment();
    } else {
      reconsume_in(base_->scheme == "file" ? State::file : State::relative);
    }
    return true;
  }

  bool special_relative_or_authority_state() {
    // After a matching special scheme, "//" starts an authority. The increment skips the second
    // slash.
    if (c() == '/' && remaining().starts_with('/')) {
      state_ = State::special_authority_ignore_slashes;
      ++pointer_;
    } else {
      reconsume_in(State::relative);
    }
    return true;
  }

  bool path_or_authority_state() {
    if (c() == '/') {
      state_ = State::authority;
    } else {
      reconsume_in(State::path);
    }
    return true;
  }

  bool relative_state() {
    url_.scheme = base_->scheme;
    if (is_slash(c())) {
      state_ = State::relative_slash;
      return true;
    }
    // The reference starts as a copy of the base without its fragment. "?" replaces the query, "#"
    // keeps it, and any other byte drops the query and the last segment, so "c" against "/a/b"
    // gives "/a/c". At eof the copy stands as it is.
    copy_authority(*base_);
    url_.path = base_->path;
    url_.query = base_->query;
    if (c() == '?') {
      start_query();
    } else if (c() == '#') {
      start_fragment();
    } else if (c() != eof) {
      url_.query.reset();
      shorten_path();
      reconsume_in(State::path);
    }
    return true;
  }

  bool relative_slash_state() {
    // For special schemes a backslash counts as a slash.
    if (special() && (c() == '/' || c() == '\\')) {
      state_ = State::special_authority_ignore_slashes;
    } else if (c() == '/') {
      state_ = State::authority;
    } else {
      // A single slash keeps the base authority, but the base path is not copied, so "/x" replaces
      // it.
      copy_authority(*base_);
      reconsume_in(State::path);
    }
    return true;
  }

  bool special_authority_slashes_state() {
    state_ = State::special_authority_ignore_slashes;
    // With "//" the second slash is skipped. Otherwise the byte is read again, and ignore_slashes
    // then skips any run of slashes or backslashes.
    if (c() == '/' && remaining().starts_with('/')) ++pointer_;
    else --pointer_;
    return true;
  }

  bool special_authority_ignore_slashes_state() {
    if (c() != '/' && c() != '\\') {
      reconsume_in(State::authority);
    }
    return true;
  }

  bool authority_state() {
    if (c() == '@') {
      // Only the last "@" ends the user information; earlier ones belong to it.
      if (at_sign_seen_) buffer_.insert(0, "%40");
      at_sign_seen_ = true;
      // Only the first ':' splits username from password, and later ones are encoded. In
      // "u:pa@ss@h" the first '@' gives username "u" and password "pa", and the second '@' appends
      // "%40ss" to the password.
      for (char b : buffer_) {
        if (b == ':' && !password_token_seen_) {
          password_token_seen_ = true;
          continue;
        }
        percent_encode(password_token_seen_ ? url_.password : url_.username, b, userinfo_set);
      }
      buffer_.clear();
    } else if (is_delimiter(c())) {
      if (at_sign_seen_ && buffer_.empty()) return false;
      // Read the host again from its start.
      pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
      buffer_.clear();
      state_ = State::host;
    } else {
      buffer_ += static_cast<char>(c());
    }
    return true;
  }

  bool host_state() {
    // Colons inside "[...]" belong to an IPv6 address.
    if (c() == ':' && !inside_brackets_) {
      if (buffer_.empty()) return false;
      state_ = State::port;
      return store_host();
    }
    if (is_delimiter(c())) {
      // The delimiter is read again by path_start. Only special schemes reject an empty host here.
      --pointer_;
      if (special() && buffer_.empty()) return false;
      state_ = State::path_start;
      return store_host();
    }
    if (c() == '[') inside_brackets_ = true;
    if (c() == ']') inside_brackets_ = false;
    buffer_ += static_cast<char>(c());
    return true;
  }

  bool store_host() {
    auto host = parse_host(buffer_, !special());
    if (!host) return false;
    url_.host = std::move(*host);
    buffer_.clear();
    return true;
  }

  bool port_state() {
    if (is_ascii_digit(c())) {
      buffer_ += static_cast<char>(c());
      return true;
    }
    // Any other byte fails, as in "h:8a".
    if (!is_delimiter(c())) return false;
    // An empty port, as in "h:/", leaves the port unset.
    if (!buffer_.empty()) {
      auto port = parse_port(buffer_);
      if (!port) return false;
      // A port equal to the scheme's default_port is dropped, so href never writes it.
      url_.port = port == default_port(url_.scheme) ? std::nullopt : port;
      buffer_.clear();
    }
    reconsume_in(State::path_start);
    return true;
  }

  bool file_state() {
    url_.scheme = "file";
    url_.host = "";
    if (c() == '/' || c() == '\\') {
      state_ = State::file_slash;
    } else if (base_ && base_->scheme == "file") {
      url_.host = base_->host;
      url_.path = base_->path;
      url_.query = base_->query;
      if (c() == '?') {
        start_query();
      } else if (c() == '#') {
        start_fragment();
      } else if (c() != eof) {
        url_.query.reset();
        // A reference starting with a drive letter, such as "C:/x", replaces the whole base path.
        // Otherwise it drops the last segment, as in relative_state.
        if (!starts_with_windows_drive_letter(from_pointer())) shorten_path();
        else segments().clear();
        reconsume_in(State::path);
      }
    } else {
      reconsume_in(State::path);
    }
    return true;
  }

  bool file_slash_state() {
    if (c() == '/' || c() == '\\') {
      state_ = State::file_host;
      return true;
    }
    if (base_ && base_->scheme == "file") {
      url_.host = base_->host;
      const auto& base_path = std::get<std::vector<std::string>>(base_->path);
      if (!starts_with_windows_drive_letter(from_pointer()) && !base_path.empty() &&
          is_normalized_windows_drive_letter(base_path[0]))
        segments().push_back(base_path[0]);
    }
    reconsume_in(State::path);
    return true;
  }

  bool file_host_state() {
    if (!(c() == eof || c() == '/' || c() == '\\' || c() == '?' || c() == '#')) {
      buffer_ += static_cast<char>(c());
      return true;
    }
    // The delimiter is read again by the next state.
    --pointer_;
    if (is_windows_drive_letter(buffer_)) {
      // "file://C:/x": the drive letter is no host; the buffer becomes the first segment.
      state_ = State::path;
    } else if (buffer_.empty()) {
      url_.host = "";
      state_ = State::path_start;
    } else {
      if (!store_host()) return false;
      if (url_.host == "localhost") url_.host = "";
      state_ = State::path_start;
    }
    return true;
  }

  bool path_start_state() {
    // For special schemes a leading slash or backslash is consumed, and any other byte is read
    // again as the first byte of a segment.
    if (special()) {
      state_ = State::path;
      if (c() != '/' && c() != '\\') --pointer_;
    } else if (c() == '?') {
      start_query();
    } else if (c() == '#') {
      start_fragment();
    } else if (c() != eof) {
      state_ = State::path;
      if (c() != '/') --pointer_;
    }
    return true;
  }

  bool path_state() {
    if (!is_delimiter(c())) {
      // Segment text is stored already encoded, which is why the dot checks also match "%2e"
      // forms.
      percent_encode(buffer_, static_cast<char>(c()), path_set);
      return true;
    }
    const bool slash = is_slash(c());
    // At the end, '?' or '#' an empty segment is added so the path keeps its trailing slash:
    // "/a/b/.." gives "a","" and pathname "/a/".
    if (is_double_dot_segment(buffer_)) {
      shorten_path();
      if (!slash) segments().emplace_back();
    } else if (is_single_dot_segment(buffer_)) {
      if (!slash) segments().emplace_back();
    } else {
      // A first-segment drive letter "C|" is normalised to "C:".
      if (url_.scheme == "file" && segments().empty() && is_windows_drive_letter(buffer_)) buffer_[1] = ':';
      segments().push_back(buffer_);
    }
    buffer_.clear();
    // The segment is stored before the query or fragment starts.
    if (c() == '?') start_query();
    else if (c() == '#') start_fragment();
    return true;
  }

  bool opaque_path_state() {
    // Valid because scheme_state stores a string path before entering this state.
    auto& path = std::get<std::string>(url_.path);
    if (c() == '?') {
      start_query();
    } else if (c() == '#') {
      start_fragment();
    } else if (c() == ' ') {
      // A space right before the query or fragment is encoded so that it survives
      // when they are removed.
      path += remaining().starts_with('?') || remaining().starts_with('#') ? "%20" : " ";
    } else if (c() != eof) {
      // Printable ASCII is kept, and controls and non-ASCII bytes are encoded.
      percent_encode(path, static_cast<char>(c()), c0_control_set);
    }
    return true;
  }

  bool query_state() {
    if (c() == '#') start_fragment();
    else if (c() != eof) percent_encode(*url_.query, static_cast<char>(c()), special() ? special_query_set : query_set);
    return true;
  }

  bool fragment_state() {
    if (c() != eof) percent_encode(*url_.fragment, static_cast<char>(c()), fragment_set);
    return true;
  }

  std::string input_;
  const Url* base_;
  Url url_;
  State state_ = State::scheme_start;
  std::string buffer_;
  // Signed, so that a restart or a reconsume at byte 0 can set it to -1.
  std::ptrdiff_t pointer_ = 0;
  // at_sign_seen_, inside_brackets_ and password_token_seen_ carry across steps of one parse and
  // are never reset.
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
};

}  // namespace

std::optional<Url> parse(std::string_view input, const Url* base) { return Parser(preprocess(input), base).run(); }

}  // namespace platform::url
