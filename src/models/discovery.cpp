// Model discovery against the relay.
#include "models/discovery.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <utility>

#include "json/reader.h"
#include "models/model_list.h"
#include "models/relay_checks.h"

namespace connector::models {

namespace {

// Statuses after which a Codex edition asks once more without the query.
bool asks_again_without_query(long status) {
  // These four statuses trigger the one retry without the query; any other status, such as 401 or
  // 500, is judged on the first answer alone.
  return status == 400 || status == 404 || status == 405 || status == 422;
}

// The message for a model-list answer outside 200 to 299.
std::string status_message(long status) {
  // Statuses 404 and 405 share the missing-catalogue text. Any status not listed, for example 500
  // or 502, gets the generic text with its number embedded.
  switch (status) {
    case 401:
      return std::string(UNAUTHORIZED_MESSAGE);
    case 403:
      return std::string(FORBIDDEN_MESSAGE);
    case 404:
    case 405:
      return std::string(NO_CATALOG_MESSAGE);
    case 429:
      return std::string(RATE_LIMITED_MESSAGE);
    default:
      return catalog_unavailable_message(status);
  }
}

// The capability report of a Claude edition; any failure only means there is none.
std::optional<records::ModelCapabilities> fetch_capability_report(RelayClient& client,
                                                                  const std::string& base_url,
                                                                  const std::string& api_key) {
  // A transport failure, a body that was not read completely, or a body that is not JSON each give
  // nullopt. The caller then records the note instead of failing the discovery.
  auto answer = send_relay_request(client, {base_url + "/v1/brindlegate/connect", api_key});
  if (!answer || answer->body_outcome != BodyOutcome::COMPLETE) return std::nullopt;
  auto document = json::parse(answer->body);
  if (!document) return std::nullopt;
  return read_capability_document(*document);
}

}  // namespace

// Steps run in a fixed order: key check, address normalisation, client creation, model-list
// request with its optional retry, status check, body check, JSON parse, capability report, then
// id extraction. The first failure returns its message and skips every later step.
std::expected<DiscoverySession, std::string> discover_models(const records::DiscoveryInput& input,
                                                             const RelaySettings& settings) {
  auto api_key = check_api_key(input.api_key);
  if (!api_key) return std::unexpected(api_key.error());
  auto base_url = normalize_base_url(input.base_url);
  if (!base_url) return std::unexpected(base_url.error());

  auto client = make_relay_client(settings);
  if (!client) return std::unexpected(client.error());

  // Only the Codex editions send the client_version query on the first request; the Claude
  // editions ask once, without it.
  const bool is_codex = records::is_codex_edition(input.client);
  auto answer = send_catalog_request(
      *client, build_catalog_request(*base_url, *api_key,
                                     is_codex ? CatalogQuery::CLIENT_VERSION : CatalogQuery::NONE));
  if (!answer) return std::unexpected(answer.error());
  // The second answer is final, whatever its status.
  if (is_codex && asks_again_without_query(answer->status)) {
    answer = send_catalog_request(*client,
                                  build_catalog_request(*base_url, *api_key, CatalogQuery::NONE));
    if (!answer) return std::unexpected(answer.error());
  }
  // The status is checked before the body outcome. A 500 answer with an oversized body therefore
  // reports the status text, not TOO_LARGE_MESSAGE.
  if (answer->status < 200 || answer->status > 299) {
    return std::unexpected(status_message(answer->status));
  }
  switch (answer->body_outcome) {
    case BodyOutcome::TOO_LARGE:
      return std::unexpected(std::string(TOO_LARGE_MESSAGE));
    case BodyOutcome::FAILED:
    case BodyOutcome::NOT_READ:
      return std::unexpected(std::string(READ_FAILED_MESSAGE));
    case BodyOutcome::COMPLETE:
      break;
  }
  auto reply = json::parse(answer->body);
  if (!reply) return std::unexpected(std::string(INVALID_JSON_MESSAGE));

  // For a Codex edition, the capabilities stay default-constructed and carry no note.
  records::ModelCapabilities capabilities;
  if (!is_codex) {
    // Asked for even when the list turns out empty.
    if (auto report = fetch_capability_report(*client, *base_url, *api_key)) {
      capabilities = std::move(*report);
    } else {
      // Any failure of the report is recorded only as this note; the discovery still succeeds.
      capabilities.note = std::string(NO_CAPABILITY_REPORT_NOTE);
    }
  }

  // An empty id list fails here, after the capability request has already been sent for a Claude
  // edition.
  const std::vector<std::string> ids = parse_model_ids(*reply);
  if (ids.empty()) return std::unexpected(std::string(EMPTY_CATALOG_MESSAGE));
  std::vector<records::ModelInfo> models = model_display_names(ids, *reply);

  return stamp_discovery_session(std::move(*api_key), std::move(*base_url), std::move(models),
                                 std::move(capabilities), std::move(*reply), input.client);
}

std::string catalog_unavailable_message(long status) {
  // The status number is embedded as decimal text. For example, 503 produces "HTTP 503" inside the
  // sentence.
  return "模型目录暂时不可用（HTTP " + std::to_string(status) + "），配置尚未写入。";
}

RelayRequest build_catalog_request(std::string_view base_url, std::string_view api_key,
                                   CatalogQuery query) {
  // "/v1/models" is appended directly to the base text as given, so the base is expected to be the
  // normalised address.
  std::string url = std::string(base_url) + "/v1/models";
  if (query == CatalogQuery::CLIENT_VERSION)
    url += "?client_version=" + std::string(CODEX_CLIENT_VERSION);
  return {std::move(url), std::string(api_key)};
}

std::expected<RelayAnswer, std::string> send_catalog_request(RelayClient& client,
                                                             const RelayRequest& request) {
  auto answer = send_relay_request(client, request);
  // TIMED_OUT is the only transport failure with its own text; every other transport failure maps
  // to CONNECT_MESSAGE.
  if (!answer) {
    return std::unexpected(std::string(
        answer.error() == TransportFailure::TIMED_OUT ? TIMEOUT_MESSAGE : CONNECT_MESSAGE));
  }
  return std::move(*answer);
}

DiscoverySession stamp_discovery_session(std::string api_key, std::string base_url,
                                         std::vector<records::ModelInfo> models,
                                         records::ModelCapabilities capabilities,
                                         json::Value model_list_reply, records::Client client) {
  // The counter is shared by all threads. Relaxed ordering is enough because only the uniqueness
  // of each value matters. Two sessions stamped in the same nanosecond still get different ids.
  static std::atomic<std::uint64_t> next_counter{1};
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto nanoseconds =
      std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  const std::uint64_t counter = next_counter.fetch_add(1, std::memory_order_relaxed);

  DiscoverySession session;
  // A clock reading before the epoch is clamped to 0, so the id never starts with a minus sign.
  session.discovery_id =
      std::to_string(nanoseconds > 0 ? nanoseconds : 0) + "-" + std::to_string(counter);
  session.api_key = std::move(api_key);
  session.base_url = std::move(base_url);
  session.models = std::move(models);
  session.capabilities = std::move(capabilities);
  session.model_list_reply = std::move(model_list_reply);
  session.client = client;
  // The steady clock is used so that a change to the wall clock does not alter a session's
  // measured age.
  session.created = std::chrono::steady_clock::now();
  return session;
}

// The API key and the raw model-list reply are not copied into the result.
records::DiscoveryResult discovery_result_from_session(const DiscoverySession& session) {
  records::DiscoveryResult result;
  result.discovery_id = session.discovery_id;
  result.client = session.client;
  result.base_url = session.base_url;
  result.models = session.models;
  result.capabilities = session.capabilities;
  return result;
}

}  // namespace connector::models
