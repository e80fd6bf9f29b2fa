// Discovery against a relay on 127.0.0.1: requests sent, status texts, body limits, capability
// reports, TLS, time-outs and proxies.
#include "models/discovery.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "support/test_relay.h"
#include "support/test_support.h"

namespace connector::models {
namespace {

using namespace std::chrono_literals;
using records::Client;
using test::TestRelay;

// Every discover call sends this key. ClaudeEditionReadsTheListAndTheReport expects it back both
// as a Bearer authorization header and as the session's api_key.
constexpr std::string_view API_KEY = "sk-test-123";
// model-a has a display_name and model-b has none. That lets the tests check that the name falls
// back to the id, so model-b is named "model-b".
constexpr std::string_view MODEL_LIST =
    R"({"object":"list","data":[{"id":"model-a","display_name":"Model A"},{"id":"model-b"}]})";
// This report is accepted as valid: the object marker, schema_version as the integer 1, and
// per-model statuses with a reason. AnUnusableReportCountsAsUnverified changes one part of it at a
// time.
constexpr std::string_view VALID_REPORT =
    R"({"object":"tarnwick.connect_capabilities","schema_version":1,)"
    R"("models":{"model-a":{"messages":{"status":"supported"},)"
    R"("claude_tool_search":{"status":"unsupported","reason":"no"}}}})";
constexpr std::string_view CATALOG_PATH = "/v1/models";
constexpr std::string_view REPORT_PATH = "/v1/brindlegate/connect";

// without_proxies_ is declared before relay, so it is constructed before the relay starts and
// destroyed after the relay stops.
class DiscoveryTest : public ::testing::Test {
 protected:
  test::WithoutProxies without_proxies_;
  TestRelay relay;

  // Builds a DiscoveryInput with the test key. An empty base_url means the fixture's relay. Any
  // other URL is passed through exactly as given, surrounding spaces included, so tests can check
  // how discovery normalises it.
  std::expected<DiscoverySession, std::string> discover(Client client,
                                                        const RelaySettings& settings = {},
                                                        std::string_view base_url = {}) {
    records::DiscoveryInput input;
    input.client = client;
    input.api_key = std::string(API_KEY);
    input.base_url = base_url.empty() ? relay.base_url() : std::string(base_url);
    return discover_models(input, settings);
  }

  // Collects the target of each request the relay saw, path plus query, in arrival order, so it
  // can be compared with a Targets list.
  std::vector<std::string> targets() {
    std::vector<std::string> out;
    for (const auto& request : relay.requests()) out.push_back(request.target);
    return out;
  }
};

using Targets = std::vector<std::string>;

TEST_F(DiscoveryTest, ClaudeEditionReadsTheListAndTheReport) {
  relay.answer(std::string(CATALOG_PATH), 200, std::string(MODEL_LIST));
  relay.answer(std::string(REPORT_PATH), 200, std::string(VALID_REPORT));

  // The URL carries surrounding spaces and a trailing "/v1/". The session's base_url equals the
  // bare relay URL, which shows both are removed before any request is sent.
  auto result = discover(Client::CLAUDE_VSCODE, {}, " " + relay.base_url() + "/v1/ ");
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->client, Client::CLAUDE_VSCODE);
  EXPECT_EQ(result->base_url, relay.base_url());
  ASSERT_EQ(result->models.size(), 2u);
  EXPECT_EQ(result->models[0].id, "model-a");
  EXPECT_EQ(result->models[0].name, "Model A");
  EXPECT_EQ(result->models[1].name, "model-b");
  ASSERT_EQ(result->capabilities.models.count("model-a"), 1u);
  EXPECT_EQ(result->capabilities.models.at("model-a").claude_tool_search.reason, "no");

  // Exactly two requests are made for CLAUDE_VSCODE: the list first, then the report. Each carries
  // the Bearer key and asks for JSON.
  const auto requests = relay.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, CATALOG_PATH);
  EXPECT_EQ(requests[1].target, REPORT_PATH);
  for (const auto& request : requests) {
    EXPECT_EQ(request.authorization, "Bearer " + std::string(API_KEY));
    EXPECT_EQ(request.accept, "application/json");
  }

  EXPECT_EQ(result->api_key, API_KEY);
  // The parsed list reply is kept whole in the session, and no note is set because the report was
  // valid.
  EXPECT_EQ(result->model_list_reply.get("object")->as_string(), "list");
  EXPECT_FALSE(result->capabilities.note.has_value());
}

// For CODEX_DESKTOP the list is read from a "models" array, with "slug" as the id. There is a
// single request, with a client_version query, and no report request, so capabilities stay empty.
TEST_F(DiscoveryTest, CodexEditionAsksWithTheClientVersionAndNoReport) {
  relay.answer(std::string(CATALOG_PATH), 200,
               R"({"models":[{"slug":"gpt-x","display_name":"GPT X","extra":{"k":1}}]})");

  auto result = discover(Client::CODEX_DESKTOP);
  ASSERT_TRUE(result.has_value()) << result.error();
  ASSERT_EQ(result->models.size(), 1u);
  EXPECT_EQ(result->models[0].id, "gpt-x");
  EXPECT_EQ(result->models[0].name, "GPT X");
  EXPECT_TRUE(result->capabilities.models.empty());
  EXPECT_EQ(targets(), Targets{"/v1/models?client_version=0.162.0"});
  EXPECT_FALSE(result->capabilities.note.has_value());
  // The whole reply is kept, members in the relay's order.
  const json::Value& model = result->model_list_reply.get("models")->as_array()[0];
  EXPECT_EQ(model.as_object().at_index(0).first, "slug");
  EXPECT_EQ(model.as_object().at_index(2).first, "extra");
}

// Each case makes its own TestRelay so the request count starts at zero. 404 and 405 share the
// missing-catalogue text. For a CLAUDE client a 400 is reported as a plain HTTP error and is not
// retried.
TEST_F(DiscoveryTest, StatusTexts) {
  struct Case {
    const char* name;
    int status;
    std::string expected;
  };
  const Case cases[] = {
      {"unauthorized", 401, "密钥未通过验证，请检查是否复制完整。"},
      {"forbidden", 403, "此密钥没有访问权限，请检查分组、有效期或账户状态。"},
      {"not_found", 404, "此地址没有提供模型目录，请检查 API 基础地址。首版需要 /v1/models 接口。"},
      {"method_not_allowed", 405,
       "此地址没有提供模型目录，请检查 API 基础地址。首版需要 /v1/models 接口。"},
      {"too_many_requests", 429, "请求过于频繁或额度受限，请稍后重试。"},
      {"server_error", 500, "模型目录暂时不可用（HTTP 500），配置尚未写入。"},
      {"bad_request_claude_not_retried", 400, "模型目录暂时不可用（HTTP 400），配置尚未写入。"},
      // Any 2xx goes on to the body, and an empty body is no JSON value.
      {"no_content", 204, "API 返回的模型目录不是有效 JSON。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestRelay relay;
    // The 204 case answers with an empty body. Only it reaches JSON parsing, because every other
    // status here is refused before the body is read.
    relay.answer(std::string(CATALOG_PATH), c.status, c.status == 204 ? "" : R"({"data":[]})");
    // Aggregate order is client, api_key, base_url. discover_models is called with default
    // RelaySettings.
    records::DiscoveryInput input{Client::CLAUDE, std::string(API_KEY), relay.base_url()};
    auto result = discover_models(input);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.expected);
    // The report is asked for only once a list was read.
    EXPECT_EQ(relay.requests().size(), 1u);
  }
}

// The catalogue path answers with a 3xx and a Location header pointing at a path that would
// succeed. Only one request is recorded, so the redirect is not followed and the 3xx is reported
// as an HTTP failure with its number.
TEST_F(DiscoveryTest, RedirectsAreNotFollowed) {
  for (int status : {301, 302, 307}) {
    SCOPED_TRACE(status);
    TestRelay relay;
    relay.answer("/elsewhere/v1/models", 200, std::string(MODEL_LIST));
    relay.on(std::string(CATALOG_PATH), [&](const httplib::Request&, httplib::Response& response) {
      response.status = status;
      response.set_header("Location", relay.base_url() + "/elsewhere/v1/models");
    });
    records::DiscoveryInput input{Client::CLAUDE, std::string(API_KEY), relay.base_url()};
    auto result = discover_models(input);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(),
              "模型目录暂时不可用（HTTP " + std::to_string(status) + "），配置尚未写入。");
    EXPECT_EQ(relay.requests().size(), 1u);
  }
}

// For CODEX, a first answer of 400, 404, 405 or 422 to the URL with the query leads to one more
// request without the query, and that second answer is final. A 401 or 500 ends discovery after
// one request.
TEST_F(DiscoveryTest, CodexAsksOnceMoreWithoutTheQuery) {
  struct Case {
    const char* name;
    int first_status;
    int second_status;
    std::optional<std::string> error;  // nothing: success
    size_t requests;
  };
  const std::string no_catalog =
      "此地址没有提供模型目录，请检查 API 基础地址。首版需要 /v1/models 接口。";
  const Case cases[] = {
      {"not_found_then_ok", 404, 200, std::nullopt, 2},
      {"bad_request_then_ok", 400, 200, std::nullopt, 2},
      {"method_not_allowed_then_ok", 405, 200, std::nullopt, 2},
      {"unprocessable_then_ok", 422, 200, std::nullopt, 2},
      {"not_found_twice", 404, 404, no_catalog, 2},
      {"second_answer_is_final", 422, 400, "模型目录暂时不可用（HTTP 400），配置尚未写入。", 2},
      {"unauthorized_at_once", 401, 200, "密钥未通过验证，请检查是否复制完整。", 1},
      {"server_error_at_once", 500, 200, "模型目录暂时不可用（HTTP 500），配置尚未写入。", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestRelay relay;
    relay.on(std::string(CATALOG_PATH),
             [&](const httplib::Request& request, httplib::Response& response) {
               // The handler tells the two attempts apart by whether the target has a '?'. The
               // first request always carries one.
               const bool with_query = request.target.find('?') != std::string::npos;
               response.status = with_query ? c.first_status : c.second_status;
               response.set_content(std::string(MODEL_LIST), "application/json");
             });
    records::DiscoveryInput input{Client::CODEX, std::string(API_KEY), relay.base_url()};
    auto result = discover_models(input);
    if (c.error) {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), *c.error);
    } else {
      ASSERT_TRUE(result.has_value()) << result.error();
      EXPECT_EQ(result->models.size(), 2u);
    }
    const auto requests = relay.requests();
    ASSERT_EQ(requests.size(), c.requests);
    // The first request always has the client_version query. The retry, when one is made, drops
    // the query but keeps the same authorization.
    EXPECT_EQ(requests[0].target, "/v1/models?client_version=0.162.0");
    if (c.requests == 2) {
      EXPECT_EQ(requests[1].target, "/v1/models");
      EXPECT_EQ(requests[1].authorization, "Bearer " + std::string(API_KEY));
    }
  }
}

// A model list of exactly `size` bytes.
std::string list_of_size(size_t size) {
  // The head is 38 bytes and the tail 2, so padding is size minus 40 and size must be at least 40.
  // For 2 MiB (2097152) that gives 2097112 'x' characters.
  const std::string head = R"({"data":[{"id":"model-a"}],"padding":")";
  const std::string tail = R"("})";
  return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

// The limit is inclusive. A body of exactly 2097152 bytes is read and parsed, and one of 2097153
// is refused with the too-large message.
TEST_F(DiscoveryTest, BodyLimit) {
  relay.answer(std::string(CATALOG_PATH), 200, list_of_size(2 * 1024 * 1024));
  auto exact = discover(Client::CODEX);
  ASSERT_TRUE(exact.has_value()) << exact.error();
  EXPECT_EQ(exact->models.size(), 1u);

  relay.answer(std::string(CATALOG_PATH), 200, list_of_size(2 * 1024 * 1024 + 1));
  auto over = discover(Client::CODEX);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error(), "模型目录过大，配置尚未写入。");
}

TEST_F(DiscoveryTest, BodiesThatAreNotOneJsonValue) {
  // These bodies are empty, plain text, a value followed by extra text, an object preceded by
  // three escaped bytes, and a truncated array. Each must fail as not one JSON value.
  for (std::string_view body :
       {"", "not json", R"({"data":[]} x)", "\xEF\xBB\xBF{}", "{\"data\":["}) {
    SCOPED_TRACE(std::string(body));
    relay.answer(std::string(CATALOG_PATH), 200, std::string(body));
    auto result = discover(Client::CODEX);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "API 返回的模型目录不是有效 JSON。");
  }
}

// Each body parses but gives no model. The report is still requested before the emptiness is
// judged, so two requests are seen before the empty-list failure.
TEST_F(DiscoveryTest, EmptyListFailsAfterTheReportWasAskedFor) {
  for (std::string_view body :
       {R"({"data":[]})", R"([1,2])", R"({"data":{},"models":[{"id":"a"}]})", R"("text")"}) {
    SCOPED_TRACE(std::string(body));
    TestRelay relay;
    relay.answer(std::string(CATALOG_PATH), 200, std::string(body));
    relay.answer(std::string(REPORT_PATH), 200, std::string(VALID_REPORT));
    records::DiscoveryInput input{Client::CLAUDE_DESKTOP, std::string(API_KEY), relay.base_url()};
    auto result = discover_models(input);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "密钥返回的模型目录为空，请检查分组是否有可用模型。");
    EXPECT_EQ(relay.requests().size(), 2u);
  }
}

// The report never fails discovery: the list still gives two models. Any invalid report leaves
// capabilities.models empty and sets the unverified note.
TEST_F(DiscoveryTest, AnUnusableReportCountsAsUnverified) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    bool valid;
  };
  const std::string report_head = R"({"object":"tarnwick.connect_capabilities","schema_version":)";
  // Rejected reports include an upper-cased marker, schema_version 2, 1.0 or "1", models as an
  // array, a null reason, non-JSON, and a body over the 2 MiB limit. A report with no models
  // member is still valid.
  const Case cases[] = {
      {"valid", 200, std::string(VALID_REPORT), true},
      {"valid_without_models", 200, report_head + "1}", true},
      {"absent", 404, "", false},
      {"server_error", 500, std::string(VALID_REPORT), false},
      {"marker_in_other_case", 200,
       R"({"object":"TARNWICK.connect_capabilities","schema_version":1,"models":{}})", false},
      {"schema_version_2", 200, report_head + "2}", false},
      {"schema_version_1_0", 200, report_head + "1.0}", false},
      {"schema_version_text", 200, report_head + "\"1\"}", false},
      {"models_wrong_shape", 200, report_head + R"(1,"models":["model-a"]})", false},
      {"null_reason", 200,
       report_head + R"(1,"models":{"model-a":{"messages":{"status":"supported","reason":null}}}})",
       false},
      {"not_json", 200, "<html></html>", false},
      {"too_large", 200, report_head + R"(1,"pad":")" + std::string(2 * 1024 * 1024, 'x') + "\"}",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestRelay relay;
    relay.answer(std::string(CATALOG_PATH), 200, std::string(MODEL_LIST));
    relay.answer(std::string(REPORT_PATH), c.status, c.body);
    records::DiscoveryInput input{Client::CLAUDE, std::string(API_KEY), relay.base_url()};
    auto result = discover_models(input);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result->models.size(), 2u);
    if (c.valid) {
      EXPECT_FALSE(result->capabilities.note.has_value());
    } else {
      EXPECT_TRUE(result->capabilities.models.empty());
      EXPECT_EQ(result->capabilities.note, "中转站未返回有效的线路能力验证信息，按未验证处理。");
    }
  }
}

TEST_F(DiscoveryTest, AStalledRelayTimesOut) {
  RelaySettings quick;
  // With a 300 ms timeout, the first relay stalls before sending any response and the second
  // stalls after part of the body. These are two different failures with different messages.
  quick.request_timeout = 300ms;

  relay.on(std::string(CATALOG_PATH), [&](const httplib::Request&, httplib::Response& response) {
    relay.hold();
    response.set_content(std::string(MODEL_LIST), "application/json");
  });
  auto before_head = discover(Client::CLAUDE, quick);
  ASSERT_FALSE(before_head.has_value());
  EXPECT_EQ(before_head.error(), "连接超时，请检查网络和 API 地址。");

  TestRelay stalling_body;
  stalling_body.on(std::string(CATALOG_PATH),
                   [&](const httplib::Request&, httplib::Response& response) {
                     response.set_chunked_content_provider(
                         "application/json", [&](size_t offset, httplib::DataSink& sink) {
                           // The first call sends the 8 bytes {"data": and later calls hold. So
                           // the head and the start of the body have arrived before the stall,
                           // which gives the read-failure message rather than the time-out one.
                           if (offset == 0) return sink.write("{\"data\":", 8);
                           stalling_body.hold();
                           return false;
                         });
                   });
  auto during_body = discover(Client::CLAUDE, quick, stalling_body.base_url());
  ASSERT_FALSE(during_body.has_value());
  EXPECT_EQ(during_body.error(), "读取模型目录失败，请重试。");
}

TEST_F(DiscoveryTest, UnreachableRelay) {
  // closed_port gives a port with no listener, so the connection is refused and mapped to the
  // cannot-connect message.
  const std::string closed = "http://127.0.0.1:" + std::to_string(test::closed_port());
  auto result = discover(Client::CLAUDE, {}, closed);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "无法连接 API，请检查网络、证书和 API 地址。");
}

TEST_F(DiscoveryTest, ProxiesFromTheEnvironment) {
  relay.answer(std::string(CATALOG_PATH), 200, std::string(MODEL_LIST));
  // The proxy points at a closed port. A case that goes through the proxy therefore fails to
  // connect, and one that bypasses it reaches the relay and succeeds.
  const std::string dead_proxy = "http://127.0.0.1:" + std::to_string(test::closed_port());
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, std::string>> variables;
    bool reaches_relay;
  };
  // For an http URL both cases of HTTP_PROXY and ALL_PROXY apply, while HTTPS_PROXY does not. An
  // empty upper-case variable falls back to the lower-case one, and NO_PROXY with the host or "*"
  // bypasses the proxy.
  const Case cases[] = {
      {"upper_case_http_proxy", {{"HTTP_PROXY", dead_proxy}}, false},
      {"lower_case_http_proxy", {{"http_proxy", dead_proxy}}, false},
      {"upper_case_all_proxy", {{"ALL_PROXY", dead_proxy}}, false},
      {"lower_case_all_proxy", {{"all_proxy", dead_proxy}}, false},
      {"https_proxy_not_for_http", {{"HTTPS_PROXY", dead_proxy}}, true},
      {"empty_upper_case_falls_back_to_lower_case",
       {{"HTTP_PROXY", ""}, {"http_proxy", dead_proxy}},
       false},
      {"no_proxy_upper_case", {{"HTTP_PROXY", dead_proxy}, {"NO_PROXY", "127.0.0.1"}}, true},
      {"no_proxy_lower_case", {{"ALL_PROXY", dead_proxy}, {"no_proxy", "*"}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each variable stays set for the whole case and is restored when set is destroyed at the end
    // of the iteration, so cases do not leak into one another.
    std::vector<std::unique_ptr<connector::test::ScopedEnv>> set;
    for (const auto& [name, value] : c.variables) {
      set.push_back(std::make_unique<connector::test::ScopedEnv>(name, value));
    }
    auto result = discover(Client::CODEX);
    if (c.reaches_relay) {
      EXPECT_TRUE(result.has_value()) << result.error();
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), "无法连接 API，请检查网络、证书和 API 地址。");
    }
  }
}

TEST_F(DiscoveryTest, TwoDiscoveriesGetConsecutiveCounters) {
  relay.answer(std::string(CATALOG_PATH), 200, std::string(MODEL_LIST));
  auto first = discover(Client::CODEX);
  auto second = discover(Client::CODEX);
  ASSERT_TRUE(first.has_value() && second.has_value());
  // discovery_id has the form "<positive number>-<counter>". For example "123-7" followed by
  // "123-8" passes, because only the counter must rise by one.
  auto counter = [](const std::string& id) {
    const size_t dash = id.find('-');
    EXPECT_NE(dash, std::string::npos) << id;
    EXPECT_GT(std::stoull(id.substr(0, dash)), 0u) << id;
    return std::stoull(id.substr(dash + 1));
  };
  EXPECT_EQ(counter(second->discovery_id), counter(first->discovery_id) + 1);
}

// The TLS tests use their own fixture name and the same setup, so they can be selected or filtered
// apart from the rest.
class DiscoveryTlsTest : public DiscoveryTest {};

TEST_F(DiscoveryTlsTest, CertificatesAreCheckedAgainstTheTrustedRoots) {
  const test::ServerIdentity signed_identity = test::make_signed_identity();
  TestRelay https(signed_identity);
  https.answer(std::string(CATALOG_PATH), 200, std::string(MODEL_LIST));

  RelaySettings trusting_test_root;
  // The session succeeds only when the test root PEM is supplied through the settings. With
  // default settings the same server is refused, and a self-signed server is refused too.
  trusting_test_root.root_certificates_pem = signed_identity.root_pem;
  auto trusted = discover(Client::CODEX, trusting_test_root, https.base_url());
  ASSERT_TRUE(trusted.has_value()) << trusted.error();
  EXPECT_EQ(trusted->base_url, https.base_url());

  // The compiled-in public roots do not know the test root.
  auto untrusted = discover(Client::CODEX, {}, https.base_url());
  ASSERT_FALSE(untrusted.has_value());
  EXPECT_EQ(untrusted.error(), "无法连接 API，请检查网络、证书和 API 地址。");

  const test::ServerIdentity self_signed = test::make_self_signed_identity();
  TestRelay self_signed_https(self_signed);
  self_signed_https.answer(std::string(CATALOG_PATH), 200, std::string(MODEL_LIST));
  auto refused = discover(Client::CODEX, {}, self_signed_https.base_url());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "无法连接 API，请检查网络、证书和 API 地址。");
}

TEST_F(DiscoveryTlsTest, HttpsProxyVariableApplies) {
  const test::ServerIdentity signed_identity = test::make_signed_identity();
  TestRelay https(signed_identity);
  https.answer(std::string(CATALOG_PATH), 200, std::string(MODEL_LIST));
  RelaySettings trusting_test_root;
  trusting_test_root.root_certificates_pem = signed_identity.root_pem;

  // A lower-case https_proxy pointing at a closed port applies to an https URL. The connection
  // fails even though the root is trusted, which shows the proxy was used.
  connector::test::ScopedEnv proxy("https_proxy",
                                   "http://127.0.0.1:" + std::to_string(test::closed_port()));
  auto result = discover(Client::CODEX, trusting_test_root, https.base_url());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "无法连接 API，请检查网络、证书和 API 地址。");
}

}  // namespace
}  // namespace connector::models
