// GET requests to the relay over libcurl: HTTP/1.1, one total time-out per request, redirects not
// followed, TLS checked against the compiled-in root certificates, proxies from the environment.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace connector::models {

// From connecting until the whole body has been read.
inline constexpr std::chrono::milliseconds RELAY_REQUEST_TIMEOUT{15000};
// The largest body read; exactly this many bytes are accepted.
inline constexpr std::size_t MAX_CATALOG_BODY_BYTES = 2 * 1024 * 1024;

inline constexpr std::string_view CLIENT_INIT_MESSAGE = "无法初始化网络连接。";

// What a relay client is made with. The program uses the defaults; tests shorten the time-out and
// hand in their own test root certificate.
struct RelaySettings {
  std::chrono::milliseconds request_timeout = RELAY_REQUEST_TIMEOUT;
  // PEM roots to trust instead of the compiled-in bundle.
  std::optional<std::string> root_certificates_pem;
};

// One HTTP client, made for one discovery and used for all of its requests.
struct RelayClient {
  struct Handle;
  std::unique_ptr<Handle> handle;
  RelayClient();
  RelayClient(RelayClient&&) noexcept;
  RelayClient& operator=(RelayClient&&) noexcept;
  ~RelayClient();
};

// Makes a client, taking the proxies from the environment as they are now: for http URLs
// HTTP_PROXY, for https URLs HTTPS_PROXY, else ALL_PROXY, each in upper case first and then lower
// case (an empty value counts as unset); NO_PROXY (or no_proxy) lists the hosts reached directly.
// Fails with CLIENT_INIT_MESSAGE.
[[nodiscard]] std::expected<RelayClient, std::string> make_relay_client(
    const RelaySettings& settings);

// A GET request carrying "Authorization: Bearer <key>" and "Accept: application/json".
struct RelayRequest {
  std::string url;
  std::string api_key;
};

enum class TransportFailure {
  TIMED_OUT,    // the time-out ran out before the answer's head was complete
  UNREACHABLE,  // name resolution, connection, TLS, proxy and every other failure before the head
};

enum class BodyOutcome {
  COMPLETE,
  TOO_LARGE,  // more than MAX_CATALOG_BODY_BYTES; reading stopped there
  FAILED,     // a chunk failed after the head, the time-out included
  NOT_READ,   // the status is outside 200 to 299, so the body was not wanted
};

struct RelayAnswer {
  long status = 0;
  std::string body;  // complete only with BodyOutcome::COMPLETE
  BodyOutcome body_outcome = BodyOutcome::NOT_READ;
};

// Sends the request and waits for its head. Any other status than 200 to 299 ends the transfer as
// soon as the head is complete; for those it reads the body chunk by chunk, stopping once it would
// exceed MAX_CATALOG_BODY_BYTES.
[[nodiscard]] std::expected<RelayAnswer, TransportFailure> send_relay_request(
    RelayClient& client, const RelayRequest& request);

}  // namespace connector::models
