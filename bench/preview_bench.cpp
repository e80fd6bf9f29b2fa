// preview_config on every edition: over real users' files (typical) and over the largest client
// files the preview accepts, through the command body with a cached discovery, as the page asks
// for it. A refused preview fails the run rather than being measured.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bench_support.h"
#include "desktop/app_state.h"
#include "json/writer.h"
#include "lib/commands.h"
#include "models/discovery_session.h"
#include "storage/client_paths.h"

namespace {

using namespace connector;
namespace fs = std::filesystem;
using records::Client;
using storage::ConfigFileKind;

// The backup an import writes first holds the text of every file it changes, escaped as JSON, and
// may not pass 8 MiB; the paths, hashes and names beside the texts fit in the frame.
constexpr std::size_t BACKUP_LIMIT = 8u << 20;
// These bytes are taken off BACKUP_LIMIT before the remainder is split among an edition's files.
constexpr std::size_t BACKUP_FRAME = 4096;

// A benchmark function cannot return a status, so this flag carries any refusal out to main's exit
// code.
bool preview_refused = false;

std::string read_corpus(const char* relative) {
  const char* env = std::getenv("CONNECTOR_TESTDATA");
  // A non-empty CONNECTOR_TESTDATA takes precedence, and otherwise the build's
  // CONNECTOR_SHARED_TESTDATA path is used.
  const fs::path root =
      env != nullptr && *env ? fs::path(env) : fs::path(CONNECTOR_SHARED_TESTDATA);
  std::ifstream in(root / "real-configs" / relative, std::ios::binary);
  std::ostringstream out;
  // Binary mode keeps the bytes as they are. A file that cannot be opened yields an empty string.
  out << in.rdbuf();
  return out.str();
}

// Claude Code settings of at most `max_bytes`: a long permission list and an env block.
std::string claude_settings_text(std::size_t max_bytes) {
  std::string text =
      "{\n  \"model\": \"opus\",\n  \"apiKeyHelper\": \"~/bin/key.sh\",\n  \"env\": {\n"
      "    \"ANTHROPIC_BASE_URL\": \"https://old.example\",\n    \"KEEP\": \"1\"\n  },\n"
      "  \"permissions\": {\n    \"allow\": [\n";
  const std::string tail = "      \"Read(./README.md)\"\n    ]\n  }\n}\n";
  for (int i = 0;; ++i) {
    std::string rule = "      \"Bash(git log --oneline -n " + std::to_string(i) + " -- src/模块/" +
                       std::to_string(i) + "/**)\",\n";
    // Rules are added while the text plus the reserved tail still fits in max_bytes. The tail's
    // last array entry has no comma, so the array stays valid JSON after the trailing commas of
    // the rules.
    if (text.size() + rule.size() + tail.size() > max_bytes) break;
    text += rule;
  }
  return text + tail;
}

// Claude Desktop config of at most `max_bytes`: many MCP servers.
std::string desktop_config_text(std::size_t max_bytes) {
  std::string text = "{\n  \"mcpServers\": {\n";
  // The final "last" server closes the object without a trailing comma.
  const std::string tail = "    \"last\": {\"command\": \"true\"}\n  }\n}";
  for (int i = 0;; ++i) {
    std::string server = "    \"server-" + std::to_string(i) +
                         "\": {\"command\": \"npx\", \"args\": [\"-y\", \"@scope/server-" +
                         std::to_string(i) + "\"], \"env\": {\"KEY\": \"值\"}},\n";
    if (text.size() + server.size() + tail.size() > max_bytes) break;
    text += server;
  }
  return text + tail;
}

// The largest text `make(n)` whose escaped form takes at most `budget` bytes, within 1 KiB of n.
template <class Make>
std::string largest_escaped_within(std::size_t budget, Make make) {
  std::size_t fits = 0;
  std::size_t too_large = budget + 1;
  // This is a bisection on the argument n. fits is a size taken to fit, and too_large is one that
  // does not. Each step builds a whole text and quotes it, which is why this runs outside the
  // timed loop. For a budget of 8384512, the gap halves about 13 times before it is within 1024.
  // The search assumes the quoted size grows with n.
  while (too_large - fits > 1024) {
    const std::size_t middle = fits + (too_large - fits) / 2;
    if (json::quote(make(middle)).size() <= budget)
      fits = middle;
    else
      too_large = middle;
  }
  // fits starts at 0 and is never tested, so make(0) is returned when no tested size fits.
  return make(fits);
}

void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  // The stream opens in binary mode and truncates the file, and the text is written byte for byte.
  std::ofstream(file, std::ios::binary) << text;
}

// Holds the client under test, each file's kind and text to place under the temporary home, and
// the model ids to select. The first id becomes the default model.
struct Edition {
  Client client;
  std::vector<std::pair<ConfigFileKind, std::string>> files;
  std::vector<std::string> models;
};

Edition typical(Client client) {
  switch (client) {
    // Each client takes one real file, except CLAUDE_VSCODE, which takes both the Claude settings
    // and the VS Code settings.
    case Client::CLAUDE:
      return {client,
              {{ConfigFileKind::CLAUDE_SETTINGS,
                read_corpus("claude-settings/dotfiles-Divkix-settings.json")}},
              {"claude-sonnet-4-6", "claude-haiku-4-5"}};
    case Client::CLAUDE_VSCODE:
      return {client,
              {{ConfigFileKind::CLAUDE_SETTINGS,
                read_corpus("claude-settings/dotfiles-0xAndoroid-settings.json")},
               {ConfigFileKind::CLAUDE_VSCODE,
                read_corpus("vscode-settings/dotfiles-qw457812-settings.json")}},
              {"claude-sonnet-4-6", "claude-haiku-4-5"}};
    case Client::CODEX:
    // Both Codex editions read the same config.toml.
    case Client::CODEX_DESKTOP:
      return {client,
              {{ConfigFileKind::CODEX_CONFIG,
                read_corpus("codex-config/dotfiles-LumenYoung-config.toml")}},
              {"gpt-5.5", "gpt-5.4-mini"}};
    case Client::CLAUDE_DESKTOP:
      return {client,
              {{ConfigFileKind::CLAUDE_DESKTOP_CONFIG,
                read_corpus("claude-desktop/config_files-booch-claude_desktop_config.json")}},
              {"claude-sonnet-4-6", "claude-haiku-4-5"}};
  }
  return {};
}

// The edition's files, each as large as their shares of the backup allow.
Edition large(Client client) {
  Edition edition = typical(client);
  // The budget is split evenly. One file gets (8388608 - 4096) / 1 = 8384512 bytes, and two files
  // get 4192256 each.
  const std::size_t share = (BACKUP_LIMIT - BACKUP_FRAME) / edition.files.size();
  for (auto& [kind, text] : edition.files) {
    switch (kind) {
      case ConfigFileKind::CLAUDE_SETTINGS:
        text = largest_escaped_within(share, claude_settings_text);
        break;
      case ConfigFileKind::CLAUDE_VSCODE:
        text = largest_escaped_within(share, bench::settings_with_comments);
        break;
      case ConfigFileKind::CODEX_CONFIG:
        text = largest_escaped_within(share, bench::config_like_document);
        break;
      // The only kind left is the Claude Desktop config.
      default:
        text = largest_escaped_within(share, desktop_config_text);
        break;
    }
  }
  return edition;
}

void run(benchmark::State& state, const Edition& edition) {
  // The process id keeps concurrent runs apart, and remove_all clears any leftovers from an
  // earlier run before the files are written.
  const fs::path home = fs::temp_directory_path() / ("preview-bench-" + std::to_string(::getpid()));
  fs::remove_all(home);
  const storage::ClientPaths paths = storage::default_client_paths(home);
  std::size_t bytes = 0;
  for (const auto& [kind, text] : edition.files) {
    write(storage::path_of_kind(paths, kind), text);
    bytes += text.size();
  }
  // The discovery session is stored in the app state beforehand, so preview_config finds a cached
  // discovery with discovery_id "bench".
  desktop::AppState app(paths);
  models::DiscoverySession session;
  session.discovery_id = "bench";
  session.api_key = "sk-bench";
  session.base_url = "https://relay.example";
  session.client = edition.client;
  session.created = std::chrono::steady_clock::now();
  json::Array listed;
  for (const std::string& id : edition.models) {
    session.models.push_back({id, id});
    json::Object entry;
    entry.set("id", id);
    listed.emplace_back(std::move(entry));
  }
  json::Object reply;
  reply.set("data", std::move(listed));
  // The stored reply has the shape of a model list reply, with an object whose "data" array lists
  // one {"id": ...} entry per model.
  session.model_list_reply = std::move(reply);
  *app.discovery.lock() = std::move(session);

  records::SelectionInput input;
  input.discovery_id = "bench";
  input.selected_models = edition.models;
  input.default_model = edition.models.front();
  bench::reset_peak_rss();
  for (auto _ : state) {
    auto report = lib::preview_config(app, input);
    if (!report) {
      preview_refused = true;
      state.SkipWithError(("the preview was refused: " + report.error()).c_str());
      // break, rather than return, still lets report run and the temporary home be removed.
      break;
    }
    benchmark::DoNotOptimize(report->summary.data());
  }
  bench::report(state, bytes);
  fs::remove_all(home);
}

void BM_PreviewTypical(benchmark::State& state) {
  run(state, typical(static_cast<Client>(state.range(0))));
}
// Runs once for each argument 0 through 4, each cast to a Client.
BENCHMARK(BM_PreviewTypical)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

void BM_PreviewLarge(benchmark::State& state) {
  run(state, large(static_cast<Client>(state.range(0))));
}
// Five fixed iterations bound the run time, since every iteration previews files of about 8 MiB.
BENCHMARK(BM_PreviewLarge)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

// The custom main exists so that a refused preview makes the process exit with 1, even though the
// benchmark library itself finishes normally.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return preview_refused ? 1 : 0;
}
