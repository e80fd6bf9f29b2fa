// Checks of the API key and the relay base address that the user typed, before any request.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace connector::models {

// The longest accepted key, in UTF-8 bytes after trimming.
inline constexpr std::size_t MAX_API_KEY_BYTES = 4096;

inline constexpr std::string_view API_KEY_MESSAGE =
    "请粘贴完整的 API 密钥，密钥中不能包含空格或换行。";
inline constexpr std::string_view BASE_URL_FORMAT_MESSAGE =
    "API 地址格式不正确，请填写完整的 https:// 地址。";
inline constexpr std::string_view BASE_URL_SCHEME_MESSAGE =
    "API 地址需要使用 HTTPS；本机调试地址可以使用 HTTP。";
inline constexpr std::string_view BASE_URL_PARTS_MESSAGE =
    "API 地址不能包含账号、密码、查询参数或锚点。";
inline constexpr std::string_view BASE_URL_ENDPOINT_MESSAGE =
    "请填写 API 基础地址，不要包含 /responses 或 /messages 等接口路径。";

// The key without surrounding White_Space. Refused with API_KEY_MESSAGE when it is empty, longer
// than MAX_API_KEY_BYTES, or holds White_Space or a control character (or is not valid UTF-8).
[[nodiscard]] std::expected<std::string, std::string> check_api_key(std::string_view api_key);

// The relay base address in the form every request and client file uses: an absolute https URL
// (or http for localhost, 127.0.0.1 and [::1]), host lower-cased and in ASCII, default port
// dropped, no trailing "/", one trailing "/v1" cut.
// Example: " HTTPS://Relay.Example:443/api/v1/ " gives "https://relay.example/api".
// Fails with BASE_URL_FORMAT_MESSAGE, BASE_URL_SCHEME_MESSAGE, BASE_URL_PARTS_MESSAGE or
// BASE_URL_ENDPOINT_MESSAGE, tested in that order.
[[nodiscard]] std::expected<std::string, std::string> normalize_base_url(std::string_view base_url);

}  // namespace connector::models
