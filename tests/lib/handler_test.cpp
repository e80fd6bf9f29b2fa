// The handler answers exactly the six names, refuses bad arguments with the shell's texts before
// any body runs, runs the synchronous commands on the calling thread and the others on the workers,
// and keeps the busy flag and discovery cache rules of the long operations.
#include "lib/handler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "desktop/app_state.h"
#include "desktop/operation_guard.h"
#include "support/test_support.h"

namespace connector::lib {
namespace {

using namespace std::chrono_literals;
using namespace std::string_view_literals;

// What the responder received, plus the thread it ran on; the tests use that thread to tell
// commands answered on the calling thread from those answered by a worker.
struct Answer {
  bool ok = false;
  std::string payload;
  std::thread::id thread;
};

// handled is invoke_handler's return value. answers counts every responder call, so a second
// delivery shows up as 2 even though only the first reaches the future.
struct Call {
  bool handled = false;
  std::shared_ptr<std::atomic<int>> answers;
  std::future<Answer> answer;

  Answer wait() {
    // Fails the test when no answer is ready within 10 s.
    EXPECT_EQ(answer.wait_for(10s), std::future_status::ready);
    return answer.get();
  }
};

// The promise and the counter are shared_ptr copies captured by the responder, so they outlive
// this frame when a worker answers later.
Call invoke(desktop::AppState& state, std::string_view name, std::string_view args) {
  auto promise = std::make_shared<std::promise<Answer>>();
  Call call;
  call.answers = std::make_shared<std::atomic<int>>(0);
  call.answer = promise->get_future();
  auto answers = call.answers;
  call.handled =
      invoke_handler(state, name, args, [promise, answers](bool ok, std::string payload) {
        // fetch_add returns the earlier count, so only the first delivery sets the promise; a
        // second set_value would throw std::future_error.
        if (answers->fetch_add(1) == 0)
          promise->set_value({ok, std::move(payload), std::this_thread::get_id()});
      });
  return call;
}

class HandlerTest : public ::testing::Test {
 protected:
  test::TempDir home;
  desktop::AppState state{storage::default_client_paths(home.path())};

  // Stores a session with a known id. A discovery body empties the cache, so "kept" surviving
  // shows that no body ran.
  void seed_cache(std::string id) {
    models::DiscoverySession session;
    session.discovery_id = std::move(id);
    session.client = records::Client::CODEX;
    *state.discovery.lock() = std::move(session);
  }
  std::optional<std::string> cached_id() {
    auto cache = state.discovery.lock();
    // An empty cache gives nullopt rather than an id.
    if (!*cache) return std::nullopt;
    return (*cache)->discovery_id;
  }
  bool busy() { return *state.busy.lock(); }
};

// Refused by the address check, so these tests of the handler never reach the network.
constexpr std::string_view DISCOVERY_ARGS =
    R"({"input":{"client":"claude","apiKey":"sk-test","baseUrl":"http://relay.test"}})";

// Each near-miss must be left unhandled: a case change, surrounding whitespace, a hyphen, a
// trailing newline, an embedded NUL (the sv literal keeps it, giving size 11), the empty name, and
// related words.
TEST_F(HandlerTest, AnswersOnlyTheSixNamesExactly) {
  seed_cache("kept");
  for (std::string_view name :
       {"Discover_models"sv, "discover_models "sv, " discover_models"sv, "DISCOVER_MODELS"sv,
        "discover-models"sv, "discover_models\n"sv, ""sv, "app_status\0"sv, "restore"sv,
        "restore_configs"sv, "appStatus"sv}) {
    SCOPED_TRACE(std::string(name));
    Call call = invoke(state, name, DISCOVERY_ARGS);
    EXPECT_FALSE(call.handled);
    // An unhandled name never calls the responder.
    EXPECT_EQ(call.answers->load(), 0);
  }
  std::this_thread::sleep_for(20ms);  // a stray task would have run by now
  // The kept cache and the clear flag show that no discovery body ran for any refused name.
  EXPECT_EQ(cached_id(), "kept");
  EXPECT_FALSE(busy());

  // With "{}" several of these six refuse for a missing key, but each is still handled and
  // answered exactly once.
  for (std::string_view name : {"app_status", "preview_config", "discover_models", "import_config",
                                "restore_points", "restore_config"}) {
    SCOPED_TRACE(std::string(name));
    Call call = invoke(state, name, "{}");
    EXPECT_TRUE(call.handled);
    call.wait();
    EXPECT_EQ(call.answers->load(), 1);
  }
}

// The messages show the order of the checks. With {"client":"vim"} the bad client is reported
// before the missing reviewId, and reviewId 7 is reported before overwriteModified "yes" even
// though that key comes first in the text.
TEST_F(HandlerTest, RefusesArgumentsWithTheShellsTexts) {
  struct Case {
    const char* name;
    std::string_view command;
    std::string_view args;
    std::string message;
  };
  const std::string client_list =
      "one of `claude`, `codex`, `claude-desktop`, `claude-vscode`, `codex-desktop`";
  // The cases also show that empty args text is decoded like "{}", that an array in place of the
  // object counts as a missing input, and that key names are matched by exact case with no
  // snake_case form.
  const Case cases[] = {
      {"no_input", "discover_models", "{}", "command discover_models missing required key input"},
      {"empty_args_text", "discover_models", "",
       "command discover_models missing required key input"},
      {"args_not_an_object", "import_config", R"([{"input":1}])",
       "command import_config missing required key input"},
      {"input_key_case", "preview_config", R"({"Input":{}})",
       "command preview_config missing required key input"},
      {"unknown_input_key", "discover_models",
       R"({"input":{"client":"claude","apiKey":"k","baseUrl":"u","x":1}})",
       "invalid args `input` for command `discover_models`: unknown field `x`, expected one of "
       "`client`, `apiKey`, `baseUrl`"},
      {"null_tool_search", "preview_config",
       R"({"input":{"discoveryId":"d","selectedModels":[],"defaultModel":"m","toolSearch":null}})",
       "invalid args `input` for command `preview_config`: invalid type: null, expected string or "
       "map"},
      {"short_selection_array", "import_config", R"({"input":["d",["m"]]})",
       "invalid args `input` for command `import_config`: invalid length 2, expected struct "
       "SelectionInput with 5 elements"},
      {"input_null", "import_config", R"({"input":null})",
       "invalid args `input` for command `import_config`: invalid type: null, expected struct "
       "SelectionInput"},
      {"restore_without_args", "restore_config", "{}",
       "command restore_config missing required key client"},
      {"restore_bad_client_before_missing_review", "restore_config", R"({"client":"vim"})",
       "invalid args `client` for command `restore_config`: unknown variant `vim`, expected " +
           client_list},
      {"restore_missing_review", "restore_config", R"({"client":"codex","overwriteModified":true})",
       "command restore_config missing required key reviewId"},
      {"restore_review_not_text", "restore_config",
       R"({"overwriteModified":"yes","reviewId":7,"client":"codex"})",
       "invalid args `reviewId` for command `restore_config`: invalid type: integer `7`, expected "
       "a "
       "string"},
      {"restore_missing_overwrite", "restore_config", R"({"client":"codex","reviewId":"r"})",
       "command restore_config missing required key overwriteModified"},
      {"restore_overwrite_not_boolean", "restore_config",
       R"({"client":"codex","reviewId":"r","overwriteModified":"yes"})",
       "invalid args `overwriteModified` for command `restore_config`: invalid type: string "
       "\"yes\", "
       "expected a boolean"},
      {"restore_snake_case_key", "restore_config",
       R"({"client":"codex","review_id":"r","overwriteModified":true})",
       "command restore_config missing required key reviewId"},
  };
  seed_cache("kept");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Call call = invoke(state, c.command, c.args);
    // Every bad argument is still handled, and is answered with ok false and the exact text.
    ASSERT_TRUE(call.handled);
    Answer answer = call.wait();
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.payload, c.message);
  }
  EXPECT_EQ(cached_id(), "kept");  // no body ran
  EXPECT_FALSE(busy());
}

// wait_for(0s) must already be ready when invoke returns, which shows the answer was delivered
// before invoke_handler returned; refusals such as restore_config with "{}" follow the same rule.
TEST_F(HandlerTest, RunsSynchronousCommandsOnTheCallingThreadBeforeReturning) {
  const std::pair<std::string_view, std::string_view> calls[] = {
      {"import_config",
       R"({"input":{"discoveryId":"d","selectedModels":["m"],"defaultModel":"m"}})"},
      {"restore_points", "{}"},
      {"restore_config", R"({"client":"claude","reviewId":"r","overwriteModified":false})"},
      {"restore_config", "{}"},
  };
  for (const auto& [name, args] : calls) {
    SCOPED_TRACE(std::string(name));
    Call call = invoke(state, name, args);
    ASSERT_TRUE(call.handled);
    // Ready with no waiting, so the answer was given before the call returned.
    ASSERT_EQ(call.answer.wait_for(0s), std::future_status::ready);
    EXPECT_EQ(call.answers->load(), 1);
    EXPECT_EQ(call.answer.get().thread, std::this_thread::get_id());
  }
}

// These are answered on another thread; even the "{}" refusal of preview_config comes from a
// worker.
TEST_F(HandlerTest, AnswersAsynchronousCommandsFromTheWorkers) {
  const std::pair<std::string_view, std::string_view> calls[] = {
      {"app_status", "{}"},
      {"preview_config",
       R"({"input":{"discoveryId":"d","selectedModels":["m"],"defaultModel":"m"}})"},
      {"preview_config", "{}"},  // refusals too come from the worker
      {"discover_models", DISCOVERY_ARGS},
  };
  for (const auto& [name, args] : calls) {
    SCOPED_TRACE(std::string(name));
    Call call = invoke(state, name, args);
    ASSERT_TRUE(call.handled);
    Answer answer = call.wait();
    EXPECT_NE(answer.thread, std::this_thread::get_id());
    EXPECT_EQ(call.answers->load(), 1);
  }
}

TEST_F(HandlerTest, DiscoveryIsRefusedWhileAnotherLongOperationRuns) {
  seed_cache("earlier");
  {
    // The flag is held until import leaves scope at the closing brace.
    auto import = desktop::begin_operation(state.busy);
    ASSERT_TRUE(import.has_value());

    Answer refused = invoke(state, "discover_models", DISCOVERY_ARGS).wait();
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.payload, "正在处理另一个操作，请稍候。");
    EXPECT_EQ(cached_id(), "earlier");  // a refused discovery leaves the cache
    EXPECT_TRUE(busy());                // and the running operation

    // A bad client is refused by decoding, before any flag is looked at.
    Answer bad_client = invoke(state, "restore_config",
                               R"({"client":"nope","reviewId":"r","overwriteModified":true})")
                            .wait();
    // rfind with position 0 matching at 0 is a prefix test on the payload.
    EXPECT_EQ(bad_client.payload.rfind("invalid args `client` for command `restore_config`: ", 0),
              0u)
        << bad_client.payload;
    EXPECT_TRUE(busy());
  }

  // Once the first operation ends, the next discovery is accepted: it empties the cache first, and
  // whatever it answers, it gives the flag back.
  Answer accepted = invoke(state, "discover_models", DISCOVERY_ARGS).wait();
  // Once the flag is free the discovery is not refused as busy. It still fails on the http
  // address, yet it emptied the cache and gave the flag back.
  EXPECT_NE(accepted.payload, "正在处理另一个操作，请稍候。");
  EXPECT_EQ(cached_id(), std::nullopt);
  EXPECT_FALSE(busy());
}

TEST_F(HandlerTest, DiscoveryIsAcceptedAgainAfterAnOperationThrew) {
  // The guard is destroyed while the exception unwinds the stack, which frees the flag for the
  // next discovery.
  try {
    auto restore = desktop::begin_operation(state.busy);
    ASSERT_TRUE(restore.has_value());
    throw std::runtime_error("restore failed");
  } catch (const std::runtime_error&) {
  }
  Answer accepted = invoke(state, "discover_models", DISCOVERY_ARGS).wait();
  EXPECT_NE(accepted.payload, "正在处理另一个操作，请稍候。");
  EXPECT_FALSE(busy());
}

TEST_F(HandlerTest, DiscoveryFailsOnAPoisonedLock) {
  seed_cache("earlier");
  // Throwing while the cache lock is held leaves the lock poisoned; discovery then answers with
  // the state-error text and still releases the busy flag.
  try {
    auto cache = state.discovery.lock();
    throw std::runtime_error("failed while holding the cache");
  } catch (const std::runtime_error&) {
  }
  Answer answer = invoke(state, "discover_models", DISCOVERY_ARGS).wait();
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.payload, "模型列表状态异常。");
  EXPECT_FALSE(busy());  // the flag is released on this way out too

  // A poisoned busy flag gives a different text from a poisoned cache.
  try {
    auto flag = state.busy.lock();
    throw std::runtime_error("failed while holding the flag");
  } catch (const std::runtime_error&) {
  }
  Answer refused = invoke(state, "discover_models", DISCOVERY_ARGS).wait();
  EXPECT_EQ(refused.payload, "配置器状态异常，请重新打开。");
}

// The first responder throws on a worker thread; thrown is set before the throw, so the wait below
// knows the delivery happened.
TEST_F(HandlerTest, SurvivesAResponderThatThrows) {
  // A throwing delivery on a worker would otherwise end the process.
  std::promise<void> thrown;
  EXPECT_TRUE(invoke_handler(state, "app_status", "{}", [&thrown](bool, std::string) {
    thrown.set_value();
    throw std::runtime_error("delivery failed");
  }));
  EXPECT_EQ(thrown.get_future().wait_for(10s), std::future_status::ready);
  // restore_points answers on the calling thread, and the responder's exception does not escape
  // invoke_handler.
  EXPECT_NO_THROW(invoke_handler(state, "restore_points", "{}", [](bool, std::string) {
    throw std::runtime_error("delivery failed");
  }));
  // A later asynchronous call is still answered exactly once, so the workers kept running after
  // the throw.
  Call next = invoke(state, "app_status", "{}");
  next.wait();
  EXPECT_EQ(next.answers->load(), 1);
}

TEST_F(HandlerTest, ClonesTheClientPaths) {
  // The copy must match the state's paths field by field; this compares four of the fields.
  storage::ClientPaths copy = clone_client_paths(state);
  EXPECT_EQ(copy.profile_dir, state.paths.profile_dir);
  EXPECT_EQ(copy.vscode_settings_file, state.paths.vscode_settings_file);
  EXPECT_EQ(copy.backup_dir, state.paths.backup_dir);
  EXPECT_EQ(copy.sandbox, state.paths.sandbox);
}

}  // namespace
}  // namespace connector::lib
