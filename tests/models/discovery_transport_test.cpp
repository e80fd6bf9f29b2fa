// Discovery when a later request of the same discovery fails in transport: the capability request
// of a Claude edition, and the second model-list request of a Codex edition.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "models/discovery.h"
#include "support/test_relay.h"
#include "support/test_support.h"

namespace connector::models {
namespace {

using namespace std::chrono_literals;
using connector::test::TestRelay;
using records::Client;

// Two models, so a session that succeeded can be recognised by a model count of 2.
constexpr std::string_view MODEL_LIST = R"({"data":[{"id":"model-a"},{"id":"model-b"}]})";
constexpr std::string_view NO_REPORT_NOTE = "中转站未返回有效的线路能力验证信息，按未验证处理。";

// Answers the first connection with `answer` and then stops listening, so that the next request
// of the discovery is refused.
class OneAnswerServer {
 public:
  // The address is zeroed, so port 0 lets the system choose a free loopback port, and getsockname
  // reads it back for base_url. Any failing step throws. The thread starts last, after listener_
  // and base_url_ are set.
  explicit OneAnswerServer(std::string answer) : answer_(std::move(answer)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_, 4) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("cannot listen on loopback");
    }
    base_url_ = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    thread_ = std::thread([this] { serve_once(); });
  }
  // join waits until serve_once has accepted and answered a connection. listener_ is closed here
  // only if serve_once never closed it.
  ~OneAnswerServer() {
    thread_.join();
    if (listener_ >= 0) close(listener_);
  }
  const std::string& base_url() const { return base_url_; }

 private:
  // The listener is closed right after the first accept, so the next request of the discovery is
  // refused. Reading stops at the blank line that ends the headers, and any request body is
  // ignored.
  void serve_once() {
    const int connection = accept(listener_, nullptr, nullptr);
    close(listener_);
    listener_ = -1;
    if (connection < 0) return;
    std::string request;
    char buffer[1024];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t got = read(connection, buffer, sizeof buffer);
      if (got <= 0) break;
      request.append(buffer, static_cast<std::size_t>(got));
    }
    (void)!write(connection, answer_.data(), answer_.size());
    close(connection);
  }

  std::string answer_;
  std::string base_url_;
  int listener_ = -1;
  std::thread thread_;
};

// Builds a raw HTTP/1.1 response with a placeholder reason phrase, Content-Length and Connection:
// close. For example, http_answer(404, "{}") declares a Content-Length of 2.
std::string http_answer(int status, std::string_view body) {
  return "HTTP/1.1 " + std::to_string(status) +
         " X\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

class DiscoveryTransportTest : public ::testing::Test {
 protected:
  connector::test::WithoutProxies without_proxies_;
  std::expected<DiscoverySession, std::string> discover(Client client, const std::string& base_url,
                                                        const RelaySettings& settings) {
    return discover_models(records::DiscoveryInput{client, "sk-test", base_url}, settings);
  }
};

// A body that breaks off: the relay closes the connection before the promised length.
void broken_body(const httplib::Request&, httplib::Response& response) {
  // Declares 1000 bytes, writes only 8 and then returns false. The client therefore sees a body
  // that ends before its promised length.
  response.set_content_provider(1000, "application/json",
                                [](size_t, size_t, httplib::DataSink& sink) {
                                  sink.write("{\"data\":", 8);
                                  return false;
                                });
}

// Each kind makes the CLAUDE report request fail in a different way: a refused connection, a
// handler that holds past the 1 s timeout, or a broken body. In every case the session still
// succeeds and only the note is set.
TEST_F(DiscoveryTransportTest, TheCapabilityRequestFailingInTransportOnlySetsTheNote) {
  RelaySettings quick;
  quick.request_timeout = 1s;
  const char* const kinds[] = {"refused", "timed_out", "failed_body"};
  for (std::string_view kind : kinds) {
    SCOPED_TRACE(kind);
    std::optional<OneAnswerServer> single;
    std::optional<TestRelay> relay;
    std::string base_url;
    if (kind == "refused") {
      single.emplace(http_answer(200, MODEL_LIST));
      base_url = single->base_url();
    } else {
      relay.emplace();
      relay->answer("/v1/models", 200, std::string(MODEL_LIST));
      if (kind == "timed_out") {
        relay->on("/v1/brindlegate/connect",
                  [&](const httplib::Request&, httplib::Response& response) {
                    relay->hold();
                    response.set_content("{}", "application/json");
                  });
      } else {
        relay->on("/v1/brindlegate/connect", broken_body);
      }
      base_url = relay->base_url();
    }
    auto session = discover(Client::CLAUDE, base_url, quick);
    // release is called after discovery returns, so a held handler can finish before the relay is
    // destroyed.
    if (relay) relay->release();
    ASSERT_TRUE(session.has_value()) << session.error();
    EXPECT_EQ(session->models.size(), 2u);
    EXPECT_TRUE(session->capabilities.models.empty());
    EXPECT_EQ(session->capabilities.note, NO_REPORT_NOTE);
    // Request counts are checked only on TestRelay, because OneAnswerServer records nothing.
    if (relay) {
      EXPECT_EQ(relay->requests().size(), 2u);
    }
  }
}

// The first CODEX request, with the query, gets a 404, and the retry without it fails in
// transport. The retry's own transport message is reported, not the missing-catalogue text.
TEST_F(DiscoveryTransportTest, TheCodexSecondAttemptFailingInTransportGivesItsMessage) {
  RelaySettings quick;
  quick.request_timeout = 1s;
  struct Case {
    const char* kind;
    std::string message;
  };
  const Case cases[] = {
      {"refused", "无法连接 API，请检查网络、证书和 API 地址。"},
      {"timed_out", "连接超时，请检查网络和 API 地址。"},
      {"failed_body", "读取模型目录失败，请重试。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::string_view kind = c.kind;
    std::optional<OneAnswerServer> single;
    std::optional<TestRelay> relay;
    std::string base_url;
    // OneAnswerServer answers the 404 and then stops listening, so the retry's connection is
    // refused.
    if (kind == "refused") {
      single.emplace(http_answer(404, "{}"));
      base_url = single->base_url();
    } else {
      relay.emplace();
      relay->on("/v1/models", [&](const httplib::Request& request, httplib::Response& response) {
        if (request.target.find('?') != std::string::npos) {
          response.status = 404;
          return;
        }
        if (kind == "timed_out") {
          relay->hold();
          response.set_content(std::string(MODEL_LIST), "application/json");
        } else {
          broken_body(request, response);
        }
      });
      base_url = relay->base_url();
    }
    auto session = discover(Client::CODEX, base_url, quick);
    if (relay) relay->release();
    ASSERT_FALSE(session.has_value());
    EXPECT_EQ(session.error(), c.message);
    if (relay) {
      EXPECT_EQ(relay->requests().size(), 2u);
    }
  }
}

}  // namespace
}  // namespace connector::models
