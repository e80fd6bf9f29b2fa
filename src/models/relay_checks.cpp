// Checks of the API key and the relay base address.
#include "models/relay_checks.h"

#include <algorithm>
#include <array>

#include "text/unicode.h"
#include "text/utf8.h"
#include "url/url.h"

namespace connector::models {

namespace {

// Compared with the host as url::serialize_host writes it, so IPv6 loopback matches only in its
// bracketed form "[::1]", and no other 127.x address counts as loopback.
bool is_loopback_host(std::string_view host) {
  return host == "localhost" || host == "127.0.0.1" || host == "[::1]";
}

// A path that names an endpoint rather than the API's base.
bool ends_with_endpoint(std::string_view path) {
  static constexpr std::array<std::string_view, 3> ENDPOINTS = {"/responses", "/messages",
                                                                "/chat/completions"};
  // A suffix test on a path already stripped of trailing slashes, so "/api/responses/" and
  // "/v1/chat/completions" are both refused.
  return std::any_of(ENDPOINTS.begin(), ENDPOINTS.end(),
                     [&](std::string_view endpoint) { return path.ends_with(endpoint); });
}

// Removes every trailing slash, not just one: "/api//" gives "/api" and "/" gives an empty view.
std::string_view trim_trailing_slashes(std::string_view text) {
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return text;
}

}  // namespace

std::expected<std::string, std::string> check_api_key(std::string_view api_key) {
  const std::string_view trimmed = text::trim_white_space(api_key);
  // The length limit is counted in bytes of the trimmed text, before it is decoded.
  if (trimmed.empty() || trimmed.size() > MAX_API_KEY_BYTES) {
    return std::unexpected(std::string(API_KEY_MESSAGE));
  }
  const auto code_points = text::decode_utf8(trimmed);
  if (!code_points) return std::unexpected(std::string(API_KEY_MESSAGE));
  for (char32_t c : *code_points) {
    // Surrounding White_Space is already gone, so this catches only inner spaces or line breaks,
    // e.g. "ab cd".
    if (text::is_white_space(c) || text::is_control(c)) {
      return std::unexpected(std::string(API_KEY_MESSAGE));
    }
  }
  return std::string(trimmed);
}

std::expected<std::string, std::string> normalize_base_url(std::string_view base_url) {
  auto parsed = url::parse_url(text::trim_white_space(base_url));
  if (!parsed) return std::unexpected(std::string(BASE_URL_FORMAT_MESSAGE));
  url::Url& address = *parsed;

  const bool is_loopback = address.host && is_loopback_host(url::serialize_host(*address.host));
  if (!(address.scheme == "https" || (address.scheme == "http" && is_loopback))) {
    return std::unexpected(std::string(BASE_URL_SCHEME_MESSAGE));
  }
  if (!address.host || !address.username.empty() || !address.password.empty() || address.query ||
      address.fragment) {
    return std::unexpected(std::string(BASE_URL_PARTS_MESSAGE));
  }

  const std::string serialized_path = url::serialize_path(address);
  std::string_view path = trim_trailing_slashes(serialized_path);
  // Tested before "/v1" is cut, so "/v1/responses" is refused as an endpoint. Only a segment "/v1"
  // is cut: "/apiv1" stays, and "/v1/v1" becomes "/v1".
  if (ends_with_endpoint(path)) return std::unexpected(std::string(BASE_URL_ENDPOINT_MESSAGE));
  if (path.ends_with("/v1")) path.remove_suffix(3);
  // Set also when nothing was cut, so that the trailing slashes are gone from the path itself.
  url::set_pathname(address, std::string(path));

  const std::string href = url::serialize_url(address);
  // The serialized address can still end with a slash, e.g. when the path was cut to nothing, so
  // it is trimmed again.
  return std::string(trim_trailing_slashes(href));
}

}  // namespace connector::models
