// Domain to ASCII through ICU's UTS #46 implementation.
// https://url.spec.whatwg.org/#concept-domain-to-ascii
#include "url/idna.h"

#include <unicode/uidna.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "text/ascii.h"

namespace connector::url {

namespace {

// UTS #46 with CheckHyphens false, CheckBidi true, CheckJoiners true, UseSTD3ASCIIRules false,
// Transitional_Processing false. ICU has no switch for CheckHyphens or VerifyDnsLength, so the
// errors that only those checks raise are ignored below.
const UIDNA* uts46() {
  static const UIDNA* const instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* idna =
        uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                            UIDNA_NONTRANSITIONAL_TO_UNICODE,
                        &status);
    return U_SUCCESS(status) ? idna : nullptr;
  }();
  return instance;
}

constexpr uint32_t IGNORED_ERRORS =
    // VerifyDnsLength false
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    // CheckHyphens false
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::expected<std::string, std::string> run_uts46_to_ascii(std::string_view domain) {
  const UIDNA* idna = uts46();
  if (idna == nullptr ||
      domain.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max() / 4)) {
    return std::unexpected("domain-to-ASCII");
  }
  std::vector<char> dest(domain.size() * 4 + 64);
  for (;;) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length =
        uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()),
                               dest.data(), static_cast<int32_t>(dest.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      dest.resize(static_cast<size_t>(length) + 1);
      continue;
    }
    if (U_FAILURE(status) || (info.errors & ~IGNORED_ERRORS) != 0) {
      return std::unexpected("domain-to-ASCII");
    }
    return std::string(dest.data(), static_cast<size_t>(length));
  }
}

}  // namespace

bool is_forbidden_host_code_point(char c) {
  // U+0000 NULL, U+0009 TAB, U+000A LF, U+000D CR, U+0020 SPACE, U+0023 (#), U+002F (/),
  // U+003A (:), U+003C (<), U+003E (>), U+003F (?), U+0040 (@), U+005B ([), U+005C (\),
  // U+005D (]), U+005E (^), or U+007C (|).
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
    case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_code_point(char c) {
  // "A forbidden host code point, a C0 control, U+0025 (%), or U+007F DELETE."
  const auto byte = static_cast<unsigned char>(c);
  return is_forbidden_host_code_point(c) || byte < 0x20 || c == '%' || byte == 0x7F;
}

std::expected<std::string, std::string> domain_to_ascii(std::string_view domain) {
  std::string result;
  // An ASCII domain is only lower-cased: browsers and the URL test data accept ASCII labels as
  // they stand, "xn--" labels that are no valid Punycode included. ICU handles the rest.
  if (is_ascii(domain)) {
    result = text::ascii_lower(domain);
  } else {
    auto converted = run_uts46_to_ascii(domain);
    if (!converted) return converted;
    result = std::move(*converted);
  }
  // "If result is the empty string, domain-to-ASCII validation error, return failure."
  if (result.empty()) return std::unexpected("domain-to-ASCII");
  // "If result contains a forbidden domain code point, domain-invalid-code-point validation
  // error, return failure."
  if (std::any_of(result.begin(), result.end(), is_forbidden_domain_code_point)) {
    return std::unexpected("domain-invalid-code-point");
  }
  return result;
}

}  // namespace connector::url
