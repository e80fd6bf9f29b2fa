// Selection validation against a cached discovery, with the monotonic clock handed in.
#include "models/selection.h"

#include <gtest/gtest.h>

#include "json/reader.h"

namespace connector::models {
namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;
using Ids = std::vector<std::string>;

// Every test passes this fixed point, or an offset from it, as the current time, so expiry is
// tested exactly and without waiting.
const std::chrono::steady_clock::time_point CREATED{seconds(5000)};

// The session offers each id with that id as its display name. It carries a capability entry and a
// note so tests can check that both are copied, and the same discovery id that input_for uses.
DiscoverySession session_offering(const Ids& ids,
                                  records::Client client = records::Client::CLAUDE) {
  DiscoverySession session;
  session.discovery_id = "1700000000000000000-1";
  session.api_key = "sk-test";
  session.base_url = "https://relay.example";
  for (const std::string& id : ids) session.models.push_back({id, id});
  session.capabilities.models["gpt-5"].messages.status = records::State::SUPPORTED;
  session.capabilities.note = "note";
  session.client = client;
  session.created = CREATED;
  return session;
}

// The input's discovery_id must match session_offering's, otherwise prepare_selection reports the
// list as expired.
records::SelectionInput input_for(const Ids& selected, std::string default_model) {
  records::SelectionInput input;
  input.discovery_id = "1700000000000000000-1";
  input.selected_models = selected;
  input.default_model = std::move(default_model);
  return input;
}

// This option check never refuses, so only the model checks decide the outcome.
const SetupOptionsCheck ACCEPT_OPTIONS = [](const records::SetupOptions&, records::Client,
                                            const Ids&) -> std::expected<void, std::string> {
  return {};
};

// A success is reduced to "ok" and a failure to its message.
std::string outcome(const std::expected<ValidatedSelection, std::string>& result) {
  return result ? std::string("ok") : result.error();
}

const std::string EXPIRED = "模型列表已失效，请重新获取后再导入。";
const std::string COUNT = "请勾选 1–200 个需要导入的模型。";
const std::string NOT_OFFERED =
    "所选模型不在本次密钥返回的目录中，或存在重复选择。请重新获取模型。";
const std::string DEFAULT = "请从已勾选模型中指定一个默认模型。";
const std::string NON_CHAT = "图片生成、语音或嵌入专用模型不能作为对话模型导入，请取消勾选。";

// The lifetime includes its end: at CREATED plus 900 seconds the list is still valid, and one
// nanosecond later it is expired. A different discovery id gives the same expired message.
TEST(PrepareSelection, LifetimeOf900SecondsOnTheMonotonicClock) {
  const auto session = session_offering({"gpt-5"});
  const auto input = input_for({"gpt-5"}, "gpt-5");
  EXPECT_EQ(outcome(prepare_selection(session, input, ACCEPT_OPTIONS, CREATED)), "ok");
  EXPECT_EQ(outcome(prepare_selection(session, input, ACCEPT_OPTIONS, CREATED + seconds(900))),
            "ok");
  EXPECT_EQ(outcome(prepare_selection(session, input, ACCEPT_OPTIONS,
                                      CREATED + seconds(900) + nanoseconds(1))),
            EXPIRED);
  auto earlier = input;
  earlier.discovery_id = "1700000000000000000-0";
  EXPECT_EQ(outcome(prepare_selection(session, earlier, ACCEPT_OPTIONS, CREATED)), EXPIRED);
  // The expiry comes before every other check.
  EXPECT_EQ(outcome(prepare_selection(session, input_for({}, "x"), ACCEPT_OPTIONS,
                                      CREATED + seconds(901))),
            EXPIRED);
}

TEST(ValidateSelection, ChecksInTheirOrder) {
  Ids offered;
  // 201 offered generic ids let both the 200 and the 201 selections consist of offered models, so
  // the count alone decides those cases.
  for (int i = 0; i < 201; ++i) offered.push_back("m" + std::to_string(i));
  offered.insert(offered.end(),
                 {"gpt-5", "GPT-Image-1", "dall-e-3", "whisper-1", "tts-1",
                  "text-embedding-3-small", "sora-2", "gpt-images", "whisper", "ttsx", "gpt-4o"});
  const auto session = session_offering(offered);
  const Ids two_hundred(offered.begin(), offered.begin() + 200);
  const Ids two_hundred_one(offered.begin(), offered.begin() + 201);
  struct Case {
    const char* name;
    Ids selected;
    std::string default_model;
    std::string expected;
  };
  // The checks run in this order: a count of 1 to 200, membership with no repeats by exact text
  // (so a trailing space fails), the default among the selected models, then the non-chat filter.
  // "whisper-1" and "tts-1" are refused while bare "whisper" and "ttsx" pass.
  const Case cases[] = {
      {"one", {"gpt-5"}, "gpt-5", "ok"},
      {"two_hundred", two_hundred, "m0", "ok"},
      {"none", {}, "gpt-5", COUNT},
      {"two_hundred_one", two_hundred_one, "m0", COUNT},
      {"count_before_membership", Ids(201, "unknown"), "unknown", COUNT},
      {"not_offered", {"gpt-5", "gpt-6"}, "gpt-5", NOT_OFFERED},
      {"selected_twice", {"gpt-5", "gpt-4o", "gpt-5"}, "gpt-5", NOT_OFFERED},
      {"trailing_space", {"gpt-5 "}, "gpt-5 ", NOT_OFFERED},
      {"membership_before_default", {"gpt-6"}, "other", NOT_OFFERED},
      {"default_offered_not_selected", {"gpt-5"}, "gpt-4o", DEFAULT},
      {"default_before_non_chat", {"gpt-5", "dall-e-3"}, "gpt-4o", DEFAULT},
      {"image_any_case", {"gpt-5", "GPT-Image-1"}, "gpt-5", NON_CHAT},
      {"image_prefix_only", {"gpt-images"}, "gpt-images", NON_CHAT},
      {"dall_e", {"dall-e-3"}, "dall-e-3", NON_CHAT},
      {"whisper", {"whisper-1"}, "whisper-1", NON_CHAT},
      {"tts", {"tts-1"}, "tts-1", NON_CHAT},
      {"embedding", {"text-embedding-3-small"}, "text-embedding-3-small", NON_CHAT},
      {"sora", {"sora-2"}, "sora-2", NON_CHAT},
      {"whisper_without_hyphen", {"whisper", "ttsx"}, "whisper", "ok"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome(validate_selection(session, c.selected, c.default_model)), c.expected);
  }
}

// The key and base address come from the session, while the selection order, default, tool search
// mode and options come from the input. The option check receives the session's client and the ids
// in input order.
TEST(PrepareSelection, CopiesWhatLaterStepsNeed) {
  const auto session = session_offering({"gpt-4o", "gpt-5"});
  auto input = input_for({"gpt-5", "gpt-4o"}, "gpt-4o");
  input.tool_search = records::ToolSearchMode::ENABLED;
  input.options.artifact_mode = records::ArtifactMode::DISABLED;
  input.options.claude_models["haiku"] = "gpt-5";
  // This records the ids the option check was given, so their order can be compared after the
  // call.
  std::vector<std::string> checked;
  const SetupOptionsCheck recording = [&](const records::SetupOptions& options,
                                          records::Client client,
                                          const Ids& selected) -> std::expected<void, std::string> {
    EXPECT_EQ(options.artifact_mode, records::ArtifactMode::DISABLED);
    EXPECT_EQ(client, records::Client::CLAUDE);
    checked = selected;
    return {};
  };
  auto selection = prepare_selection(session, input, recording, CREATED);
  ASSERT_TRUE(selection.has_value()) << selection.error();
  EXPECT_EQ(checked, (Ids{"gpt-5", "gpt-4o"}));
  EXPECT_EQ(selection->api_key, "sk-test");
  EXPECT_EQ(selection->base_url, "https://relay.example");
  EXPECT_EQ(selection->default_model, "gpt-4o");
  EXPECT_EQ(selection->selected_models, (Ids{"gpt-5", "gpt-4o"}));
  // For this client, no model catalogue is produced.
  EXPECT_FALSE(selection->model_catalog.has_value());
  EXPECT_EQ(selection->capability_note, "note");
  EXPECT_EQ(selection->capabilities.at("gpt-5").messages.status, records::State::SUPPORTED);
  EXPECT_EQ(selection->tool_search, records::ToolSearchMode::ENABLED);
  EXPECT_EQ(selection->options.claude_models.at("haiku"), "gpt-5");
  EXPECT_EQ(selection->client, records::Client::CLAUDE);

  const SetupOptionsCheck refusing = [](const records::SetupOptions&, records::Client,
                                        const Ids&) -> std::expected<void, std::string> {
    // The refusal text comes back unchanged as the outcome of prepare_selection.
    return std::unexpected("refused");
  };
  EXPECT_EQ(outcome(prepare_selection(session, input, refusing, CREATED)), "refused");
  // The options are looked at only once every model check passed.
  EXPECT_EQ(outcome(prepare_selection(session, input_for({"gpt-5"}, "gpt-4o"), refusing, CREATED)),
            DEFAULT);
}

// For the two client values in the loop, validate_selection builds catalogue text from
// model_list_reply. It refuses a model whose reasoning-summary flag is false while it still lists
// reasoning levels. The client checked after the loop gets no such check, so the same model
// passes.
TEST(ValidateSelection, CodexEditionsCarryTheCatalogue) {
  auto reply = json::parse(
      R"({"data":[{"id":"gpt-5"},{"id":"odd","supports_reasoning_summaries":false,
          "supported_reasoning_levels":[{"effort":"low"}]}]})");
  ASSERT_TRUE(reply.has_value());
  for (records::Client client : {records::Client::CODEX, records::Client::CODEX_DESKTOP}) {
    SCOPED_TRACE(records::client_name(client));
    auto session = session_offering({"gpt-5", "odd"}, client);
    session.model_list_reply = *reply;
    auto selection = validate_selection(session, {"gpt-5"}, "gpt-5");
    ASSERT_TRUE(selection.has_value()) << selection.error();
    ASSERT_TRUE(selection->model_catalog.has_value());
    // The catalogue text contains the selected id under a "slug" key.
    EXPECT_NE(selection->model_catalog->find("\"slug\": \"gpt-5\""), std::string::npos);
    EXPECT_EQ(outcome(validate_selection(session, {"odd"}, "odd")),
              "模型目录的思考档位与能力标记不一致，Codex 无法发送所选档位；请检查中转站模型目录，"
              "配置尚未写入。");
  }
  auto claude = session_offering({"odd"}, records::Client::CLAUDE_VSCODE);
  claude.model_list_reply = *reply;
  EXPECT_EQ(outcome(validate_selection(claude, {"odd"}, "odd")), "ok");
}

}  // namespace
}  // namespace connector::models
