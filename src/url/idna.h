// Domain to ASCII: UTS #46 processing of a domain through ICU, with the URL standard's flags.
// https://url.spec.whatwg.org/#concept-domain-to-ascii
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace connector::url {

// The URL standard's "domain to ASCII" with beStrict false: lower-cased ASCII labels, Punycode for
// the others. `domain` is valid UTF-8. Fails with "domain-to-ASCII" when UTS #46 processing reports
// an error or gives the empty string, and with "domain-invalid-code-point" when the result holds a
// forbidden domain code point.
// Example: "Bücher.de" gives "xn--bcher-kva.de"; "EXAMPLE.com" gives "example.com".
[[nodiscard]] std::expected<std::string, std::string> domain_to_ascii(std::string_view domain);

// https://url.spec.whatwg.org/#forbidden-host-code-point
[[nodiscard]] bool is_forbidden_host_code_point(char c);
// https://url.spec.whatwg.org/#forbidden-domain-code-point
[[nodiscard]] bool is_forbidden_domain_code_point(char c);

}  // namespace connector::url
