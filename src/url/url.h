// URL records: parsing by the WHATWG URL standard's basic URL parser, serialisation and the path
// setter.
// https://url.spec.whatwg.org/#url-parsing
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "url/host.h"

namespace connector::url {

// The path of a URL such as "mailto:a@b" or "data:,x": one percent-encoded string, never split.
struct OpaquePath {
  std::string value;
  bool operator==(const OpaquePath&) const = default;
};

// https://url.spec.whatwg.org/#concept-url
struct Url {
  std::string scheme;    // lower-case ASCII, without ":"
  std::string username;  // percent-encoded
  std::string password;  // percent-encoded
  std::optional<Host> host;
  std::optional<std::uint16_t> port;  // null when absent or the scheme's default port
  std::variant<std::vector<std::string>, OpaquePath> path;  // segments, percent-encoded
  std::optional<std::string> query;                         // without "?"
  std::optional<std::string> fragment;                      // without "#"
  bool operator==(const Url&) const = default;
};

// Parses `input` as an absolute URL, or relative to `base` when one is given. Input that is not
// valid UTF-8 is read with each invalid sequence as U+FFFD. The error names the validation error
// that made the parser fail, e.g. "missing-scheme-non-relative-URL" or "port-out-of-range".
// Example: parse_url("HTTPS://Example.COM:443/a/../b") gives "https://example.com/b".
// https://url.spec.whatwg.org/#concept-url-parser
[[nodiscard]] std::expected<Url, std::string> parse_url(std::string_view input,
                                                        const Url* base = nullptr);

// The href: the URL as text, with its fragment unless `exclude_fragment`.
// https://url.spec.whatwg.org/#concept-url-serializer
[[nodiscard]] std::string serialize_url(const Url& url, bool exclude_fragment = false);

// The path as text: "/" before each segment, or the opaque path as it stands.
// https://url.spec.whatwg.org/#url-path-serializer
[[nodiscard]] std::string serialize_path(const Url& url);

// The pathname setter: replaces the path by `value` parsed from the path start state. A URL with
// an opaque path is left as it is. Example: setting "" on "https://a/b" gives "https://a/".
// https://url.spec.whatwg.org/#dom-url-pathname
void set_pathname(Url& url, std::string_view value);

// https://url.spec.whatwg.org/#is-special
[[nodiscard]] bool is_special(const Url& url);
// https://url.spec.whatwg.org/#include-credentials
[[nodiscard]] bool includes_credentials(const Url& url);
[[nodiscard]] bool has_opaque_path(const Url& url);

}  // namespace connector::url
