// GET requests to the relay over libcurl, loaded on the first request: libcurl and the TLS, LDAP
// and SSH libraries it brings are not needed to start the program, and loading them costs start-up
// time and some MiB in a process that may never ask the relay.
#include "models/relay_client.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdlib>
#include <mutex>

#include "models/root_certificates.h"

namespace connector::models {

namespace {

// The libcurl functions used here, looked up once.
struct CurlApi {
  decltype(&curl_global_init) global_init = nullptr;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_perform) easy_perform = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_slist_append) slist_append = nullptr;
  decltype(&curl_slist_free_all) slist_free_all = nullptr;
};

template <typename Function>
bool look_up(void* library, const char* name, Function& out) {
  out = reinterpret_cast<Function>(dlsym(library, name));
  return out != nullptr;
}

// Loads libcurl and runs curl_global_init, once (it is not safe to run on several threads at once);
// nothing when either fails.
const CurlApi* curl_api() {
  static const CurlApi* api = []() -> const CurlApi* {
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    static CurlApi loaded;
    bool found = look_up(library, "curl_global_init", loaded.global_init) &&
                 look_up(library, "curl_easy_init", loaded.easy_init) &&
                 look_up(library, "curl_easy_setopt", loaded.easy_setopt) &&
                 look_up(library, "curl_easy_perform", loaded.easy_perform) &&
                 look_up(library, "curl_easy_getinfo", loaded.easy_getinfo) &&
                 look_up(library, "curl_easy_cleanup", loaded.easy_cleanup) &&
                 look_up(library, "curl_slist_append", loaded.slist_append) &&
                 look_up(library, "curl_slist_free_all", loaded.slist_free_all);
    if (!found || loaded.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
    return &loaded;
  }();
  return api;
}

// Only reached once curl_api() has loaded.
const CurlApi& curl() { return *curl_api(); }

struct CurlDeleter {
  void operator()(CURL* handle) const { curl().easy_cleanup(handle); }
};

struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl().slist_free_all(list); }
};

bool is_success(long status) { return status >= 200 && status <= 299; }

// The first of the variables that is set and not empty.
std::string first_set(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

// What one transfer observed through libcurl's callbacks.
struct Transfer {
  CURL* curl = nullptr;
  bool head_complete = false;
  long status = 0;
  std::string body;
  bool too_large = false;
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  // The blank line ends a head; heads of interim (1xx) answers are skipped.
  if (line == "\r\n" || line == "\n") {
    long status = 0;
    curl().easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200) {
      transfer.head_complete = true;
      transfer.status = status;
      // The status decides the answer: a body outside 200 to 299 is not wanted, so the transfer
      // stops here rather than wait for a body that may be slow to come.
      if (!is_success(status)) return 0;
    }
  }
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t length = size * count;
  // Returning less than the chunk's length stops the transfer.
  if (!is_success(transfer.status)) return 0;
  if (transfer.body.size() + length > MAX_CATALOG_BODY_BYTES) {
    transfer.too_large = true;
    return 0;
  }
  transfer.body.append(data, length);
  return length;
}

}  // namespace

struct RelayClient::Handle {
  std::unique_ptr<CURL, CurlDeleter> curl;
  std::string test_root_certificates;  // kept alive for the blob options
  std::string http_proxy;
  std::string https_proxy;
  std::string no_proxy;
};

RelayClient::RelayClient() = default;
RelayClient::RelayClient(RelayClient&&) noexcept = default;
RelayClient& RelayClient::operator=(RelayClient&&) noexcept = default;
RelayClient::~RelayClient() = default;

std::expected<RelayClient, std::string> make_relay_client(const RelaySettings& settings) {
  if (curl_api() == nullptr) return std::unexpected(std::string(CLIENT_INIT_MESSAGE));
  const CurlApi& api = curl();
  RelayClient client;
  client.handle = std::make_unique<RelayClient::Handle>();
  RelayClient::Handle& handle = *client.handle;
  handle.curl.reset(api.easy_init());
  if (!handle.curl) return std::unexpected(std::string(CLIENT_INIT_MESSAGE));
  CURL* easy = handle.curl.get();

  std::string_view roots_pem = detail::root_certificates_pem();
  if (settings.root_certificates_pem) {
    handle.test_root_certificates = *settings.root_certificates_pem;
    roots_pem = handle.test_root_certificates;
  }
  const std::string all_proxy = first_set({"ALL_PROXY", "all_proxy"});
  handle.http_proxy = first_set({"HTTP_PROXY", "http_proxy"});
  if (handle.http_proxy.empty()) handle.http_proxy = all_proxy;
  handle.https_proxy = first_set({"HTTPS_PROXY", "https_proxy"});
  if (handle.https_proxy.empty()) handle.https_proxy = all_proxy;
  handle.no_proxy = first_set({"NO_PROXY", "no_proxy"});

  // libcurl does not write through the blob's pointer.
  curl_blob roots{const_cast<char*>(roots_pem.data()), roots_pem.size(), CURL_BLOB_NOCOPY};
  const long timeout_ms = static_cast<long>(settings.request_timeout.count());
  bool ok = api.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
            api.easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1) == CURLE_OK &&
            api.easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeout_ms) == CURLE_OK &&
            api.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
            // Worker threads: no signals for name-resolution time-outs.
            api.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
            api.easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
            api.easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
            // Only the compiled-in roots: the build's default CA file and folder are dropped.
            api.easy_setopt(easy, CURLOPT_CAINFO_BLOB, &roots) == CURLE_OK &&
            api.easy_setopt(easy, CURLOPT_CAPATH, static_cast<char*>(nullptr)) == CURLE_OK &&
            api.easy_setopt(easy, CURLOPT_PROXY_CAINFO_BLOB, &roots) == CURLE_OK &&
            api.easy_setopt(easy, CURLOPT_PROXY_CAPATH, static_cast<char*>(nullptr)) == CURLE_OK &&
            // The head of a proxy's CONNECT answer is not the relay's.
            api.easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK &&
            // Set even when empty, so that libcurl's own reading of the environment is off.
            api.easy_setopt(easy, CURLOPT_NOPROXY, handle.no_proxy.c_str()) == CURLE_OK;
  if (!ok) return std::unexpected(std::string(CLIENT_INIT_MESSAGE));
  return client;
}

std::expected<RelayAnswer, TransportFailure> send_relay_request(RelayClient& client,
                                                                const RelayRequest& request) {
  RelayClient::Handle& handle = *client.handle;
  const CurlApi& api = curl();
  CURL* easy = handle.curl.get();
  Transfer transfer;
  transfer.curl = easy;

  std::unique_ptr<curl_slist, HeaderListDeleter> headers;
  for (const std::string& header :
       {"Authorization: Bearer " + request.api_key, std::string("Accept: application/json")}) {
    curl_slist* appended = api.slist_append(headers.get(), header.c_str());
    if (appended == nullptr) return std::unexpected(TransportFailure::UNREACHABLE);
    headers.release();
    headers.reset(appended);
  }
  const bool is_https = request.url.starts_with("https:");
  const std::string& proxy = is_https ? handle.https_proxy : handle.http_proxy;
  bool ok = api.easy_setopt(easy, CURLOPT_URL, request.url.c_str()) == CURLE_OK &&
            api.easy_setopt(easy, CURLOPT_HTTPGET, 1L) == CURLE_OK &&
            api.easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK &&
            // An empty proxy means a direct connection, whatever libcurl would read itself.
            api.easy_setopt(easy, CURLOPT_PROXY, proxy.c_str()) == CURLE_OK &&
            api.easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header) == CURLE_OK &&
            api.easy_setopt(easy, CURLOPT_HEADERDATA, &transfer) == CURLE_OK &&
            api.easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body) == CURLE_OK &&
            api.easy_setopt(easy, CURLOPT_WRITEDATA, &transfer) == CURLE_OK;
  if (!ok) return std::unexpected(TransportFailure::UNREACHABLE);

  const CURLcode code = api.easy_perform(easy);
  // The header list holds the key; it must not outlive this request in the handle.
  api.easy_setopt(easy, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));

  if (!transfer.head_complete) {
    return std::unexpected(code == CURLE_OPERATION_TIMEDOUT ? TransportFailure::TIMED_OUT
                                                            : TransportFailure::UNREACHABLE);
  }
  RelayAnswer answer;
  answer.status = transfer.status;
  if (!is_success(transfer.status)) {
    answer.body_outcome = BodyOutcome::NOT_READ;
  } else if (transfer.too_large) {
    answer.body_outcome = BodyOutcome::TOO_LARGE;
  } else if (code != CURLE_OK) {
    answer.body_outcome = BodyOutcome::FAILED;
  } else {
    answer.body = std::move(transfer.body);
    answer.body_outcome = BodyOutcome::COMPLETE;
  }
  return answer;
}

}  // namespace connector::models
