/*
 * Turns the host part of a URL into its serialised form. Bracketed text goes to the IPv6 parser.
 * Hosts of non-special schemes are checked for forbidden code points and percent-encoded. Any
 * other host is percent-decoded, mapped to ASCII, checked for forbidden domain code points and,
 * when its last label looks like a number, parsed as IPv4. The ICU IDNA object behind the ASCII
 * mapping is opened once and shared by every later call.
 */
#include "host.h"

#include "ip_address.h"
#include "percent_encoding.h"

#include <unicode/uidna.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <stdexcept>

namespace platform::url {

namespace {

bool is_forbidden_host_code_point(char c) {
  switch (c) {
    case '\0':
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|': return true;
    default: return false;
  }
}

// The byte test also takes in C0 controls and DEL, so '\0', '\t' and the like fail both here and
// in the host set.
bool is_forbidden_domain_code_point(char c) {
  const auto b = static_cast<unsigned char>(c);
  return is_forbidden_host_code_point(c) || b <= 0x1F || c == '%' || b == 0x7F;
}

struct IdnaCloser {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// Opened on first use; static initialisation is thread-safe, and if opening throws, the next call
// tries again.
const UIDNA& uts46() {
  // CheckHyphens, UseSTD3ASCIIRules, Transitional_Processing and VerifyDnsLength stay off.
  static const std::unique_ptr<UIDNA, IdnaCloser> idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UIDNA, IdnaCloser> opened(
        uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status));
    if (U_FAILURE(status)) throw std::runtime_error(u_errorName(status));
    return opened;
  }();
  return *idna;
}

// ICU always checks hyphens and lengths; the URL standard asks for neither.
constexpr std::uint32_t ignored_idna_errors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                              UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                              UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// Sizes beyond int32_t are refused before the casts. The buffer starts 16 bytes larger, since the
// ASCII form of a label can be longer than its input; on U_BUFFER_OVERFLOW_ERROR, n is the size
// needed and the call is repeated.
std::optional<std::string> unicode_to_ascii(std::string_view domain) {
  if (domain.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
  std::string out(domain.size() + 16, '\0');
  for (;;) {
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    UErrorCode status = U_ZERO_ERROR;
    const auto n = uidna_nameToASCII_UTF8(&uts46(), domain.data(), static_cast<std::int32_t>(domain.size()), out.data(),
                                          static_cast<std::int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(static_cast<std::size_t>(n));
      continue;
    }
    // A failed call throws, while a rejected domain comes back as nothing through the errors that
    // are not ignored.
    if (U_FAILURE(status)) throw std::runtime_error(u_errorName(status));
    if (info.errors & ~ignored_idna_errors) return std::nullopt;
    out.resize(static_cast<std::size_t>(n));
    return out;
  }
}

bool is_ascii(std::string_view s) {
  return std::ranges::none_of(s, [](char c) { return static_cast<unsigned char>(c) > 0x7F; });
}

std::string ascii_lowercase(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  return out;
}

// An ASCII domain is only lower-cased: its "xn--" labels stay as they are, even when they
// are no valid Punycode, as browsers keep them.
std::optional<std::string> domain_to_ascii(std::string_view domain) {
  // ASCII input never reaches ICU, so a call without non-ASCII bytes cannot throw from IDNA.
  auto out = is_ascii(domain) ? ascii_lowercase(domain) : unicode_to_ascii(domain);
  // An empty result fails, as does one with a forbidden code point: "a%2541" decodes to "a%41",
  // whose '%' rejects it.
  if (!out || out->empty() || std::ranges::any_of(*out, is_forbidden_domain_code_point)) return std::nullopt;
  return out;
}

std::optional<std::string> parse_opaque_host(std::string_view input) {
  // '%' is not forbidden here, so escapes already in the text pass through.
  if (std::ranges::any_of(input, is_forbidden_host_code_point)) return std::nullopt;
  return percent_encode(input, c0_control_set);
}

}  // namespace

std::optional<std::string> parse_host(std::string_view input, bool is_opaque) {
  // A host starting with "[" must end with "]"; "[::1" fails. Brackets are looked at before the
  // opaque case, so hosts of non-special schemes may be IPv6 addresses too.
  if (input.starts_with('[')) {
    if (!input.ends_with(']')) return std::nullopt;
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    return '[' + serialise_ipv6(*address) + ']';
  }
  if (is_opaque) return parse_opaque_host(input);
  // Percent-decoded bytes that are no UTF-8 turn into U+FFFD, which IDNA refuses.
  auto ascii = domain_to_ascii(percent_decode(input));
  if (!ascii) return std::nullopt;
  if (ends_in_a_number(*ascii)) {
    auto address = parse_ipv4(*ascii);
    if (!address) return std::nullopt;
    return serialise_ipv4(*address);
  }
  return ascii;
}

}  // namespace platform::url
