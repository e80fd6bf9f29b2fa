// Reading and rendering back an 8 MiB config.toml with many tables and comments.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_support.h"
#include "toml/parser.h"
#include "toml/render.h"

namespace {

using namespace connector;

// Codex-like: banner comments, project trust tables, server tables with arrays, inline tables and
// dotted keys, profiles, a multi-line string now and then, and some CJK text.
std::string config_like_document(std::size_t target_bytes) {
  std::string out =
      "# Codex configuration\n"
      "model = \"gpt-5\"\n"
      "model_provider = \"relay\"\n"
      "approval_policy = \"on-request\"  # ask first\n"
      "sandbox_workspace_write.network_access = true\n\n";
  for (int n = 0; out.size() < target_bytes; ++n) {
    std::string id = std::to_string(n);
    out += "# ---- section " + id + " ----\n";
    out += "[projects.\"/home/user/src/project-" + id + "\"]\n";
    out += "trust_level = \"trusted\"\n\n";
    out += "[mcp_servers.server-" + id + "]\n";
    out += "command = 'npx'\n";
    out += "args = [\"-y\", \"@scope/server-" + id + "\", \"--port\", \"" +
           std::to_string(3000 + n) + "\"]\n";
    out += "env = { API_BASE = \"https://api.example.invalid/v1\", LEVEL = \"debug\" }\n";
    out += "startup_timeout_sec = 30.5\n";
    out += "tool_timeout_sec = 1_200\n";
    out += "tools.search.enabled = true  # 搜索\n\n";
    out += "[profiles.p" + id + "]\n";
    out += "model = \"model-" + id + "\"\n";
    out += "model_reasoning_effort = \"high\"\n";
    if (n % 16 == 0) {
      out +=
          "developer_instructions = \"\"\"\nAlways answer briefly.\n  Keep the user's "
          "layout.\n\"\"\"\n";
    }
    out += "\n";
  }
  return out;
}

void BM_ParseAndRender(benchmark::State& state) {
  const std::string text = config_like_document(8u << 20);
  bench::reset_peak_rss();
  for (auto _ : state) {
    auto doc = toml::parse_document(text);
    std::string rendered = toml::render_document(*doc);
    benchmark::DoNotOptimize(rendered.data());
  }
  bench::report(state, text.size());
}
// The first run in a process also pays for faulting in fresh memory, which on some machines costs
// more than the parse; the warm-up keeps that out of the throughput figure.
BENCHMARK(BM_ParseAndRender)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5);

void BM_Parse(benchmark::State& state) {
  const std::string text = config_like_document(8u << 20);
  for (auto _ : state) {
    auto doc = toml::parse_document(text);
    benchmark::DoNotOptimize(&doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5);

void BM_Render(benchmark::State& state) {
  const std::string text = config_like_document(8u << 20);
  auto doc = toml::parse_document(text);
  for (auto _ : state) {
    std::string rendered = toml::render_document(*doc);
    benchmark::DoNotOptimize(rendered.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Render)->Unit(benchmark::kMillisecond);

}  // namespace
