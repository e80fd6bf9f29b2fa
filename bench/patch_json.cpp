// The JSON patcher on an 8 MiB settings-like file: a few sets and match removals, as an import
// does.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench_support.h"
#include "json/value.h"
#include "patch/json/document_style.h"
#include "patch/json/json_patch.h"

namespace connector::bench {
namespace {

// This is the upper bound on the printed input that settings_text enforces.
constexpr std::size_t TARGET_BYTES = 8 * 1024 * 1024;

// A Claude Code settings file grown to nearly 8 MiB through long permission lists and many hooks.
json::Value settings_like(std::size_t grow_to) {
  json::Object env;
  // These forty variables carry no ANTHROPIC_ prefix, so the import patch's prefix removal leaves
  // them in place.
  for (int i = 0; i < 40; ++i)
    env.set("VARIABLE_" + std::to_string(i), json::Value("value-" + std::to_string(i)));
  // These three keys do match the prefix removal, and two of them are then set again with new
  // values.
  env.set("ANTHROPIC_BASE_URL", json::Value("https://old.example/v1"));
  env.set("ANTHROPIC_AUTH_TOKEN", json::Value("sk-old"));
  env.set("ANTHROPIC_MODEL", json::Value("claude-old"));

  json::Object root;
  root.set("$schema", json::Value("https://json.schemastore.org/claude-code-settings.json"));
  root.set("model", json::Value("opus"));
  root.set("apiKeyHelper", json::Value("~/bin/key.sh"));
  root.set("env", json::Value(std::move(env)));
  json::Array allow;
  json::Array hooks;
  std::size_t approx = 0;
  for (int i = 0; approx < grow_to; ++i) {
    std::string rule = "Bash(git log --oneline -n " + std::to_string(i) + " -- src/模块/" +
                       std::to_string(i) + "/**)";
    // This is a rough estimate of each rule's printed size, and each hook entry adds another 190.
    // The loop stops once the estimate reaches grow_to.
    approx += rule.size() + 12;
    allow.push_back(json::Value(std::move(rule)));
    // Every fourth rule, starting with rule 0, also adds a hook, so timeout i * 1.5 takes the
    // values 0, 6, 12 and so on.
    if (i % 4 == 0) {
      json::Object hook;
      hook.set("type", json::Value("command"));
      // The command holds escaped quotes, a tab and non-ASCII text, so the printer has to escape
      // each of them.
      hook.set("command", json::Value("echo \"hook " + std::to_string(i) +
                                      "\" | tee -a \"$HOME/.log\" \t# ⚠️"));
      hook.set("timeout", json::Value(i * 1.5));
      json::Object entry;
      entry.set("matcher", json::Value("Edit|Write"));
      entry.set("hooks", json::Value(json::Array{json::Value(std::move(hook))}));
      approx += 190;
      hooks.push_back(json::Value(std::move(entry)));
    }
  }
  json::Object permissions;
  permissions.set("allow", json::Value(std::move(allow)));
  permissions.set("deny", json::Value(json::Array{json::Value("Read(./.env)")}));
  root.set("permissions", json::Value(std::move(permissions)));
  json::Object events;
  events.set("PreToolUse", json::Value(std::move(hooks)));
  root.set("hooks", json::Value(std::move(events)));
  return json::Value(std::move(root));
}

std::string settings_text(const patch::DocumentStyle& style) {
  std::size_t grow_to = TARGET_BYTES;
  std::string text;
  do {
    // The tree is rebuilt and printed in the requested style, so a tab, CRLF or BOM style is
    // measured against the same 8 MiB cap.
    text = patch::print_json_document(settings_like(grow_to), style);
    // Each retry shrinks the estimate by 5%. For example, 8388608 becomes 8388608 - 419430 =
    // 7969178.
    grow_to -= grow_to / 20;
  } while (text.size() > TARGET_BYTES);
  return text;
}

patch::JsonPatch import_patch() {
  patch::JsonPatch patch;
  // The first match removal drops every env key starting with ANTHROPIC_. The second drops
  // apiKeyHelper and awsAuthRefresh at the root. The input has apiKeyHelper but neither
  // awsAuthRefresh nor forceLoginMethod.
  patch.match_removals.push_back({{"env"}, patch::keys_with_prefix("ANTHROPIC_")});
  patch.match_removals.push_back({{}, patch::keys_named({"apiKeyHelper", "awsAuthRefresh"})});
  patch.removals.push_back({"forceLoginMethod"});
  // Two of these sets put back keys that the prefix removal matches, and one adds a new key. The
  // model set writes the value already present.
  patch.sets.push_back({{"env", "ANTHROPIC_BASE_URL"}, json::Value("https://relay.example")});
  patch.sets.push_back({{"env", "ANTHROPIC_AUTH_TOKEN"}, json::Value("sk-new")});
  patch.sets.push_back({{"env", "ANTHROPIC_DEFAULT_OPUS_MODEL"}, json::Value("claude-opus")});
  patch.sets.push_back({{"model"}, json::Value("opus")});
  return patch;
}

void run(benchmark::State& state, const patch::DocumentStyle& style) {
  const std::string input = settings_text(style);
  const patch::JsonPatch patch = import_patch();
  reset_peak_rss();
  for (auto _ : state) {
    auto output = patch::apply_json_patch(patch, "/home/u/.claude/settings.json", input);
    if (!output) {
      // Returning here skips report, so an errored run shows no counters.
      state.SkipWithError(patch::format_patch_error(output.error()).c_str());
      return;
    }
    benchmark::DoNotOptimize(output->data());
  }
  report(state, input.size());
}

void BM_PatchJsonSettings(benchmark::State& state) { run(state, patch::default_json_style()); }

void BM_PatchJsonSettingsTabsCrlfBom(benchmark::State& state) {
  patch::DocumentStyle style;
  style.indent = "\t";
  // CRLF line ends, tab indentation, a final newline and a byte order mark all change the printed
  // input, and the patcher is run over that text.
  style.crlf = true;
  style.final_newline = true;
  style.bom = true;
  run(state, style);
}

BENCHMARK(BM_PatchJsonSettings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PatchJsonSettingsTabsCrlfBom)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace connector::bench
