// Model discovery: checks the key and the address, asks the relay for its model list (and, for the
// Claude editions, its capability report) and returns the session a later preview or import
// checks a selection against. Caching it is the command's business.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "json/value.h"
#include "models/discovery_session.h"
#include "models/relay_client.h"
#include "records/records.h"

namespace connector::models {

// The query parameter "client_version" of the Codex editions' first model-list request.
inline constexpr std::string_view CODEX_CLIENT_VERSION = "0.162.0";

inline constexpr std::string_view TIMEOUT_MESSAGE = "连接超时，请检查网络和 API 地址。";
inline constexpr std::string_view CONNECT_MESSAGE = "无法连接 API，请检查网络、证书和 API 地址。";
inline constexpr std::string_view UNAUTHORIZED_MESSAGE = "密钥未通过验证，请检查是否复制完整。";
inline constexpr std::string_view FORBIDDEN_MESSAGE =
    "此密钥没有访问权限，请检查分组、有效期或账户状态。";
inline constexpr std::string_view NO_CATALOG_MESSAGE =
    "此地址没有提供模型目录，请检查 API 基础地址。首版需要 /v1/models 接口。";
inline constexpr std::string_view RATE_LIMITED_MESSAGE = "请求过于频繁或额度受限，请稍后重试。";
inline constexpr std::string_view READ_FAILED_MESSAGE = "读取模型目录失败，请重试。";
inline constexpr std::string_view TOO_LARGE_MESSAGE = "模型目录过大，配置尚未写入。";
inline constexpr std::string_view INVALID_JSON_MESSAGE = "API 返回的模型目录不是有效 JSON。";
inline constexpr std::string_view EMPTY_CATALOG_MESSAGE =
    "密钥返回的模型目录为空，请检查分组是否有可用模型。";
// Kept with the capabilities of a Claude edition that got no valid report; the preview shows it.
inline constexpr std::string_view NO_CAPABILITY_REPORT_NOTE =
    "中转站未返回有效的线路能力验证信息，按未验证处理。";

// "模型目录暂时不可用（HTTP 500），配置尚未写入。" for any status without a text of its own.
[[nodiscard]] std::string catalog_unavailable_message(long status);

// Runs one discovery: checks the key and the address, fetches and reads the replies. Every failure
// returns the message of its cause: the key and address messages of relay_checks.h,
// CLIENT_INIT_MESSAGE, TIMEOUT_MESSAGE, CONNECT_MESSAGE, the status texts, READ_FAILED_MESSAGE,
// TOO_LARGE_MESSAGE, INVALID_JSON_MESSAGE, EMPTY_CATALOG_MESSAGE. The key is sent to the relay and
// kept in the session, and goes nowhere else.
[[nodiscard]] std::expected<DiscoverySession, std::string> discover_models(
    const records::DiscoveryInput& input, const RelaySettings& settings = {});

// The query of a model-list request: none, or the Codex client's version.
enum class CatalogQuery { NONE, CLIENT_VERSION };

// The model-list request: the base followed by "/v1/models", with "?client_version=0.162.0" for
// CatalogQuery::CLIENT_VERSION.
[[nodiscard]] RelayRequest build_catalog_request(std::string_view base_url,
                                                 std::string_view api_key, CatalogQuery query);

// Sends a model-list request; a transport failure becomes TIMEOUT_MESSAGE or CONNECT_MESSAGE.
[[nodiscard]] std::expected<RelayAnswer, std::string> send_catalog_request(
    RelayClient& client, const RelayRequest& request);

// A session with a fresh id ("<nanoseconds since 1970>-<process-wide counter from 1>") and the
// monotonic clock's reading now.
[[nodiscard]] DiscoverySession stamp_discovery_session(std::string api_key, std::string base_url,
                                                       std::vector<records::ModelInfo> models,
                                                       records::ModelCapabilities capabilities,
                                                       json::Value model_list_reply,
                                                       records::Client client);

// What the page gets: everything but the key, the reply and the capabilities' note.
[[nodiscard]] records::DiscoveryResult discovery_result_from_session(
    const DiscoverySession& session);

}  // namespace connector::models
