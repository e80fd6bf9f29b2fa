// A relay on 127.0.0.1 for the discovery tests: plain HTTP or HTTPS, answering each path with a
// handler the test sets, recording every request, and able to hold an answer back until released.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/test_certificates.h"
#include "support/test_support.h"

namespace connector::test {

struct RecordedRequest {
  std::string path;
  std::string target;  // path and query as sent
  std::string authorization;
  std::string accept;
};

using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

class TestRelay {
 public:
  // Plain HTTP.
  TestRelay();
  // HTTPS with the given certificate.
  explicit TestRelay(const ServerIdentity& identity);
  ~TestRelay();
  TestRelay(const TestRelay&) = delete;
  TestRelay& operator=(const TestRelay&) = delete;

  // "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>".
  const std::string& base_url() const { return base_url_; }

  // Answers GET requests of `path` with `handler`; unknown paths get 404.
  void on(const std::string& path, Handler handler);
  // Answers `path` with a fixed status and body.
  void answer(const std::string& path, int status, std::string body,
              std::string content_type = "application/json");

  std::vector<RecordedRequest> requests() const;
  // Blocks until `count` requests have arrived (or two seconds have passed).
  void wait_for_requests(size_t count) const;

  // Makes a handler wait here until release() (or ten seconds).
  void hold() const;
  void release();

 private:
  void start();

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  std::string base_url_;
  std::map<std::string, Handler> handlers_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<RecordedRequest> requests_;
  bool released_ = false;
};

// Unsets the proxy variables for its life, so that the machine's proxies do not divert requests to
// the loopback relay.
struct WithoutProxies {
  ScopedEnv variables[8] = {{"ALL_PROXY", std::nullopt},   {"all_proxy", std::nullopt},
                            {"HTTP_PROXY", std::nullopt},  {"http_proxy", std::nullopt},
                            {"HTTPS_PROXY", std::nullopt}, {"https_proxy", std::nullopt},
                            {"NO_PROXY", std::nullopt},    {"no_proxy", std::nullopt}};
};

// A loopback port with nothing listening on it.
int closed_port();

}  // namespace connector::test
