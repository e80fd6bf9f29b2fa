// The discover_models command against a relay on 127.0.0.1: what it caches, and the busy-flag and
// cache rules around the relay work.
#include <gtest/gtest.h>

#include <future>
#include <optional>

#include "desktop/app_state.h"
#include "lib/commands.h"
#include "support/test_relay.h"
#include "support/test_support.h"

namespace connector::lib {
namespace {

using namespace std::chrono_literals;
using records::Client;
using test::TestRelay;

constexpr std::string_view API_KEY = "sk-test-123";
// The first model has a display_name and the second only an id; the test expects models[0].name to
// be "Model A", so the display name is used when one is given.
constexpr std::string_view MODEL_LIST =
    R"({"object":"list","data":[{"id":"model-a","display_name":"Model A"},{"id":"model-b"}]})";
constexpr std::string_view CATALOG_PATH = "/v1/models";

class DiscoverModelsTest : public ::testing::Test {
 protected:
  test::WithoutProxies without_proxies_;
  // Empty client paths are enough here: discovery only talks to the relay.
  desktop::AppState state{storage::ClientPaths{}};
  TestRelay relay;

  // Every call uses the same key and the loopback relay's URL; settings lets a test shorten the
  // request time-out.
  std::expected<records::DiscoveryResult, std::string> discover(
      Client client, const models::RelaySettings& settings = {}) {
    return discover_models(state, {client, std::string(API_KEY), relay.base_url()}, settings);
  }

  // Copies the session out while the lock is held, so the checks that follow run without holding
  // the cache lock.
  std::optional<models::DiscoverySession> cached() {
    auto cache = state.discovery.lock();
    return *cache;
  }

  bool busy() { return *state.busy.lock(); }
};

TEST_F(DiscoverModelsTest, CachesTheSessionAndAnswersWithoutTheKey) {
  relay.answer(std::string(CATALOG_PATH), 200, std::string(MODEL_LIST));
  auto result = discover(Client::CLAUDE_VSCODE);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->client, Client::CLAUDE_VSCODE);
  EXPECT_EQ(result->base_url, relay.base_url());
  ASSERT_EQ(result->models.size(), 2u);
  EXPECT_EQ(result->models[0].name, "Model A");

  const auto session = cached();
  ASSERT_TRUE(session.has_value());
  EXPECT_EQ(session->discovery_id, result->discovery_id);
  EXPECT_EQ(session->api_key, API_KEY);
  EXPECT_EQ(session->base_url, relay.base_url());
  EXPECT_EQ(session->client, Client::CLAUDE_VSCODE);
  // The relay's raw list is kept as parsed JSON next to the extracted models.
  EXPECT_EQ(session->model_list_reply.get("object")->as_string(), "list");
  // The busy flag is given back after a successful discovery.
  EXPECT_FALSE(busy());
}

TEST_F(DiscoverModelsTest, TheLatestDiscoveryIsCached) {
  relay.answer(std::string(CATALOG_PATH), 200, std::string(MODEL_LIST));
  auto first = discover(Client::CODEX);
  auto second = discover(Client::CODEX);
  ASSERT_TRUE(first.has_value() && second.has_value());
  // Each discovery gets a new id, and the second one replaces the first in the cache.
  EXPECT_NE(first->discovery_id, second->discovery_id);
  EXPECT_EQ(cached()->discovery_id, second->discovery_id);
}

TEST_F(DiscoverModelsTest, AFailedDiscoveryEmptiesTheCache) {
  relay.answer(std::string(CATALOG_PATH), 200, std::string(MODEL_LIST));
  ASSERT_TRUE(discover(Client::CODEX).has_value());
  ASSERT_TRUE(cached().has_value());

  // A 401 makes discovery fail, and the session cached by the earlier success is dropped.
  relay.answer(std::string(CATALOG_PATH), 401, "");
  EXPECT_FALSE(discover(Client::CODEX).has_value());
  EXPECT_FALSE(cached().has_value());
  EXPECT_FALSE(busy());

  // A list over the limit.
  relay.answer(std::string(CATALOG_PATH), 200, std::string(MODEL_LIST));
  ASSERT_TRUE(discover(Client::CODEX).has_value());
  // About 2 MiB of padding pushes the body past the size limit while the JSON stays well formed.
  relay.answer(std::string(CATALOG_PATH), 200,
               R"({"data":[],"pad":")" + std::string(2 * 1024 * 1024, 'x') + "\"}");
  EXPECT_EQ(discover(Client::CODEX).error(), "模型目录过大，配置尚未写入。");
  EXPECT_FALSE(cached().has_value());

  // A relay that stalls until the time-out.
  relay.answer(std::string(CATALOG_PATH), 200, std::string(MODEL_LIST));
  ASSERT_TRUE(discover(Client::CODEX).has_value());
  // The handler blocks in hold() until release(), so the 300 ms time-out fires first.
  relay.on(std::string(CATALOG_PATH), [&](const httplib::Request&, httplib::Response& response) {
    relay.hold();
    response.set_content(std::string(MODEL_LIST), "application/json");
  });
  models::RelaySettings quick;
  quick.request_timeout = 300ms;
  EXPECT_EQ(discover(Client::CODEX, quick).error(), "连接超时，请检查网络和 API 地址。");
  EXPECT_FALSE(cached().has_value());
  EXPECT_FALSE(busy());
  // Lets the blocked handler finish before the next part reuses the relay.
  relay.release();

  // Refused by the checks before any request: the cache is emptied all the same.
  relay.answer(std::string(CATALOG_PATH), 200, std::string(MODEL_LIST));
  ASSERT_TRUE(discover(Client::CODEX).has_value());
  const size_t requests_before = relay.requests().size();
  records::DiscoveryInput bad_key{Client::CODEX, "sk test", relay.base_url()};
  EXPECT_EQ(discover_models(state, bad_key).error(),
            "请粘贴完整的 API 密钥，密钥中不能包含空格或换行。");
  records::DiscoveryInput bad_address{Client::CODEX, std::string(API_KEY), "http://relay.test"};
  EXPECT_EQ(discover_models(state, bad_address).error(),
            "API 地址需要使用 HTTPS；本机调试地址可以使用 HTTP。");
  EXPECT_EQ(relay.requests().size(), requests_before);
  EXPECT_FALSE(cached().has_value());
}

TEST_F(DiscoverModelsTest, ASecondDiscoveryIsRefusedWhileOneRuns) {
  relay.answer(std::string(CATALOG_PATH), 200, std::string(MODEL_LIST));
  ASSERT_TRUE(discover(Client::CODEX).has_value());

  relay.on(std::string(CATALOG_PATH), [&](const httplib::Request&, httplib::Response& response) {
    relay.hold();
    response.set_content(std::string(MODEL_LIST), "application/json");
  });
  const size_t requests_before = relay.requests().size();
  // Runs the discovery on another thread. wait_for_requests returns once the relay has seen that
  // request, so the running call is known to hold the flag.
  auto running = std::async(std::launch::async, [&] { return discover(Client::CODEX); });
  relay.wait_for_requests(requests_before + 1);

  EXPECT_TRUE(busy());
  EXPECT_FALSE(cached().has_value());  // dropped when the running discovery started
  // Refused at once with the busy text rather than waiting for the running discovery.
  auto refused = discover(Client::CODEX);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "正在处理另一个操作，请稍候。");

  relay.release();
  // After the release, the running discovery completes, its id is what the cache holds, and the
  // flag is free.
  auto finished = running.get();
  ASSERT_TRUE(finished.has_value()) << finished.error();
  EXPECT_EQ(cached()->discovery_id, finished->discovery_id);
  EXPECT_FALSE(busy());
}

}  // namespace
}  // namespace connector::lib
