// The page parses these texts; the key order, the null/empty rules and the compact form are fixed.
#include <gtest/gtest.h>

#include "records/writer.h"

namespace connector::records {
namespace {

// Each text is written while the case list is built, then compared under its case name, so a
// mismatch names the record that drifted.
TEST(RecordWriter, WritesEveryKeyInOrderWithNullsAndEmptyLists) {
  struct Case {
    const char* name;
    std::string written;
    std::string_view expected;
  };

  // Only the client is set, so createdAt, reviewId and error are written as null and files as an
  // empty list.
  RestorePoint without_time;
  without_time.client = Client::CLAUDE_DESKTOP;

  RestorePoint full;
  full.client = Client::CODEX;
  full.available = true;
  full.pending = true;
  // This is the largest unsigned 64-bit value. It must appear in full, proving timestamps are not
  // routed through floating point.
  full.created_at = 18446744073709551615ull;
  full.files = {{"Codex 配置", "/h/.codex/config.toml", true, false},
                {"Codex 模型目录", "/h/.codex/fernlark-models.json", false, true}};
  full.review_id = "r-1";
  full.error = "备份文件损坏，未修改任何配置。";

  CompatibilityReport installed;
  installed.installed = true;
  installed.version = "2.1.0";
  installed.warnings = {"w1", "w2"};
  installed.blocked = "blocked";

  AppStatus status;
  // A default CompatibilityReport is written as installed false with a null version and null
  // blocked.
  status.clients.push_back({Client::CODEX_DESKTOP, true, false, true, "/h/.codex/config.toml", {}});
  // The backslash, quotes and newline in this path must come out as \\, \" and \n in the written
  // text.
  status.clients.push_back({Client::CLAUDE, false, true, false, "C:\\odd \"path\"\n", installed});

  PreviewReport preview;
  preview.tool_search_enabled = true;
  preview.tool_search_state = State::SUPPORTED;
  preview.summary = "将写入 2 个模型";
  preview.warnings = {"w"};
  preview.details = {"d1", "d2"};

  ImportResult import;
  import.client = Client::CLAUDE_VSCODE;
  import.model = "m";
  import.selected_models = {"m", "n"};
  import.base_url = "https://relay.test";
  import.changed = true;
  import.config_path = "/h/.claude/settings.json";
  import.next_steps = {"重新打开 VS Code"};

  DiscoveryResult discovery;
  discovery.discovery_id = "1700000000000000000-1";
  discovery.client = Client::CLAUDE;
  discovery.base_url = "https://relay.test";
  discovery.models = {{"m", "Model M"}};
  // The note is never written: capabilities carry only the models map.
  discovery.capabilities.note = "never written";

  DiscoveryResult with_capabilities;
  with_capabilities.client = Client::CLAUDE_DESKTOP;
  // Models are inserted as b, then a; the writer must emit them sorted by id. Each model writes
  // both capabilities, and any capability left unset is written as unknown with an empty reason.
  with_capabilities.capabilities.models["b"].messages = {State::SUPPORTED, "fine"};
  with_capabilities.capabilities.models["a"].claude_tool_search = {State::UNSUPPORTED, ""};

  // Fields that these tests never set still appear in the output: sandbox false in the status,
  // blocked null in the preview, and an empty warnings list in the import.
  const Case cases[] = {
      {"capability_without_reason", to_json(Capability{}), R"({"status":"unknown","reason":""})"},
      {"compatibility_without_version", to_json(CompatibilityReport{}),
       R"({"installed":false,"version":null,"warnings":[],"blocked":null})"},
      {"compatibility_full", to_json(installed),
       R"({"installed":true,"version":"2.1.0","warnings":["w1","w2"],"blocked":"blocked"})"},
      {"restore_result_of_no_file", to_json(RestoreResult{}),
       R"({"client":"claude","restoredFiles":0,"safetyBackupPath":"","wasPending":false})"},
      {"restore_point_without_time", to_json(without_time),
       R"({"client":"claude-desktop","available":false,"pending":false,"createdAt":null,"files":[],"reviewId":null,"error":null})"},
      {"restore_point_full", to_json(full),
       R"({"client":"codex","available":true,"pending":true,"createdAt":18446744073709551615,"files":[{"label":"Codex 配置","path":"/h/.codex/config.toml","existedBefore":true,"modifiedSinceImport":false},{"label":"Codex 模型目录","path":"/h/.codex/fernlark-models.json","existedBefore":false,"modifiedSinceImport":true}],"reviewId":"r-1","error":"备份文件损坏，未修改任何配置。"})"},
      {"restore_points_list", to_json(std::vector<RestorePoint>{without_time}),
       R"([{"client":"claude-desktop","available":false,"pending":false,"createdAt":null,"files":[],"reviewId":null,"error":null}])"},
      {"restore_points_empty", to_json(std::vector<RestorePoint>{}), "[]"},
      {"app_status", to_json(status),
       R"({"sandbox":false,"clients":[{"client":"codex-desktop","hasBackup":true,"pending":false,"configExists":true,"configPath":"/h/.codex/config.toml","compatibility":{"installed":false,"version":null,"warnings":[],"blocked":null}},{"client":"claude","hasBackup":false,"pending":true,"configExists":false,"configPath":"C:\\odd \"path\"\n","compatibility":{"installed":true,"version":"2.1.0","warnings":["w1","w2"],"blocked":"blocked"}}]})"},
      {"preview", to_json(preview),
       R"({"toolSearchEnabled":true,"toolSearchState":"supported","summary":"将写入 2 个模型","warnings":["w"],"blocked":null,"details":["d1","d2"]})"},
      {"import", to_json(import),
       R"({"client":"claude-vscode","model":"m","selectedModels":["m","n"],"baseUrl":"https://relay.test","changed":true,"configPath":"/h/.claude/settings.json","nextSteps":["重新打开 VS Code"],"warnings":[]})"},
      {"discovery_without_note", to_json(discovery),
       R"({"discoveryId":"1700000000000000000-1","client":"claude","baseUrl":"https://relay.test","models":[{"id":"m","name":"Model M"}],"capabilities":{"models":{}}})"},
      {"capabilities_in_model_order", to_json(with_capabilities),
       R"({"discoveryId":"","client":"claude-desktop","baseUrl":"","models":[],"capabilities":{"models":{"a":{"messages":{"status":"unknown","reason":""},"claude_tool_search":{"status":"unsupported","reason":""}},"b":{"messages":{"status":"supported","reason":"fine"},"claude_tool_search":{"status":"unknown","reason":""}}}}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.written, c.expected);
  }
}

// write_json appends to the string it is given rather than replacing it, so a caller can build a
// larger document piece by piece.
TEST(RecordWriter, AppendsToWhatIsAlreadyWritten) {
  std::string out = "[";
  write_json(out, ModelInfo{"a", "b"});
  EXPECT_EQ(out, R"([{"id":"a","name":"b"})");
}

}  // namespace
}  // namespace connector::records
