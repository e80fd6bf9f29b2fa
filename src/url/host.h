// Hosts of URLs: domains, IPv4 and IPv6 addresses, opaque and empty hosts; parsing and serialising.
// https://url.spec.whatwg.org/#hosts-(domains-and-ip-addresses)
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

namespace connector::url {

// A non-empty ASCII string identifying a realm within a network, lower-cased and in Punycode.
struct Domain {
  std::string name;
  bool operator==(const Domain&) const = default;
};

struct Ipv4Address {
  std::uint32_t value = 0;
  bool operator==(const Ipv4Address&) const = default;
};

struct Ipv6Address {
  std::array<std::uint16_t, 8> pieces{};
  bool operator==(const Ipv6Address&) const = default;
};

// The host of a URL whose scheme is not special: percent-encoded, not otherwise interpreted.
struct OpaqueHost {
  std::string value;
  bool operator==(const OpaqueHost&) const = default;
};

// The host of "file:///x" and of non-special URLs such as "sc://".
struct EmptyHost {
  bool operator==(const EmptyHost&) const = default;
};

// https://url.spec.whatwg.org/#concept-host
using Host = std::variant<Domain, Ipv4Address, Ipv6Address, OpaqueHost, EmptyHost>;

// Parses a host; `is_opaque` is true for URLs whose scheme is not special. The error names the
// standard's validation error, e.g. "IPv6-unclosed" or "domain-to-ASCII".
// https://url.spec.whatwg.org/#concept-host-parser
[[nodiscard]] std::expected<Host, std::string> parse_host(std::string_view input, bool is_opaque);

// https://url.spec.whatwg.org/#concept-opaque-host-parser
[[nodiscard]] std::expected<Host, std::string> parse_opaque_host(std::string_view input);

// Example: "0x7f.1" gives 127.0.0.1, "4294967296" fails.
// https://url.spec.whatwg.org/#concept-ipv4-parser
[[nodiscard]] std::expected<Ipv4Address, std::string> parse_ipv4(std::string_view input);

// `input` is the text between the brackets.
// https://url.spec.whatwg.org/#concept-ipv6-parser
[[nodiscard]] std::expected<Ipv6Address, std::string> parse_ipv6(std::string_view input);

// Whether the last label of a domain is a number, so that the host is read as an IPv4 address.
// https://url.spec.whatwg.org/#ends-in-a-number-checker
[[nodiscard]] bool ends_in_a_number(std::string_view input);

// https://url.spec.whatwg.org/#concept-ipv4-serializer
[[nodiscard]] std::string serialize_ipv4(Ipv4Address address);

// The compressed form without brackets, e.g. "::1" or "2001:db8::1:0:0:1".
// https://url.spec.whatwg.org/#concept-ipv6-serializer
[[nodiscard]] std::string serialize_ipv6(const Ipv6Address& address);

// IPv6 addresses come out in brackets.
// https://url.spec.whatwg.org/#concept-host-serializer
[[nodiscard]] std::string serialize_host(const Host& host);

}  // namespace connector::url
