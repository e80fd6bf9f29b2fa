/*
 * Supports the benchmarks in two ways: it reads and resets this process's peak resident memory
 * through Linux /proc, and it builds large synthetic inputs. The timed functions call
 * reset_peak_rss before their loop and report after it, so the recorded peak covers the loop plus
 * whatever stayed resident from setup. The two generators repeat numbered sections until a size
 * bound is met, so a given bound always yields the same text. config_like_document stops at or
 * just past its bound, and settings_with_comments stops below its bound.
 */
#include "bench_support.h"

#include <fstream>
#include <string>

namespace connector::bench {

std::size_t peak_rss_bytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // rfind with position 0 is a prefix test. stoull skips the spaces after the colon and stops at
    // the " kB" unit, so "VmHWM:   2048 kB" yields 2048 * 1024 bytes.
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  }
  // When there is no /proc or no VmHWM line, the result is 0, and the memory counters then read
  // zero.
  return 0;
}

void reset_peak_rss() {
  std::ofstream clear("/proc/self/clear_refs");
  // On Linux, writing 5 to clear_refs resets the peak RSS to the current RSS. If the file cannot
  // be opened, the write fails silently.
  clear << "5";
}

void report(benchmark::State& state, std::size_t input_bytes) {
  // SetBytesProcessed lets the library derive bytes per second from the iteration count and the
  // elapsed time.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input_bytes));
  std::size_t peak = peak_rss_bytes();
  state.counters["input_MiB"] = static_cast<double>(input_bytes) / (1024.0 * 1024.0);
  state.counters["peak_rss_MiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
  // The ratio divides the peak of the whole process, which includes the input text itself, by the
  // input size. For example, a 16 MiB peak over 8 MiB of input gives 2.0.
  state.counters["peak_over_input"] = static_cast<double>(peak) / static_cast<double>(input_bytes);
}

// Codex-like: banner comments, project trust tables, server tables with arrays, inline tables and
// dotted keys, profiles, a multi-line string now and then, and some CJK text.
std::string config_like_document(std::size_t target_bytes) {
  std::string out =
      "# Codex configuration\n"
      "model = \"gpt-5\"\n"
      "model_provider = \"relay\"\n"
      "approval_policy = \"on-request\"  # ask first\n"
      "sandbox_workspace_write.network_access = true\n\n";
  // The size is checked before each section, so the result is at least target_bytes and overshoots
  // by less than one section. A target no larger than the header yields the header alone.
  for (int n = 0; out.size() < target_bytes; ++n) {
    std::string id = std::to_string(n);
    out += "# ---- section " + id + " ----\n";
    out += "[projects.\"/home/user/src/project-" + id + "\"]\n";
    out += "trust_level = \"trusted\"\n\n";
    out += "[mcp_servers.server-" + id + "]\n";
    out += "command = 'npx'\n";
    // Each section gets its own port, 3000 + n, so section 5 gets 3005.
    out += "args = [\"-y\", \"@scope/server-" + id + "\", \"--port\", \"" +
           std::to_string(3000 + n) + "\"]\n";
    out += "env = { API_BASE = \"https://api.example.invalid/v1\", LEVEL = \"debug\" }\n";
    out += "startup_timeout_sec = 30.5\n";
    out += "tool_timeout_sec = 1_200\n";
    out += "tools.search.enabled = true  # 搜索\n\n";
    out += "[profiles.p" + id + "]\n";
    out += "model = \"model-" + id + "\"\n";
    out += "model_reasoning_effort = \"high\"\n";
    // Only sections 0, 16, 32 and so on carry the triple-quoted multi-line string.
    if (n % 16 == 0) {
      out +=
          "developer_instructions = \"\"\"\nAlways answer briefly.\n  Keep the user's "
          "layout.\n\"\"\"\n";
    }
    out += "\n";
  }
  return out;
}

// Settings-like JSON with comments: banner comments, commented-out settings, language blocks,
// string arrays, numbers, flags, block comments, trailing commas and some CJK text.
std::string settings_with_comments(std::size_t max_bytes) {
  std::string text =
      "// User settings\n{\n    \"workbench.colorTheme\": \"Default Dark Modern\",\n";
  std::string group;
  for (int n = 0;; ++n) {
    std::string i = std::to_string(n);
    group.clear();
    group += "    // ===== group " + i + " =====\n";
    // Font sizes cycle through 12 to 19 as n % 8 goes from 0 to 7.
    group += "    \"editor.fontSize." + i + "\": " + std::to_string(12 + n % 8) + ",\n";
    group += "    \"editor.fontFamily." + i +
             "\": \"JetBrains Mono, Menlo, 'Courier New', monospace\",\n";
    group += "    // \"editor.minimap.enabled." + i + "\": false,\n";
    group += "    \"[python-" + i +
             "]\": {\n        \"editor.tabSize\": 4, /* pep 8 */\n"
             "        \"editor.rulers\": [79, 99,],\n    },\n";
    group += "    \"files.exclude." + i + "\": {\"**/.git\": true, \"**/node_modules\": true},\n";
    group +=
        "    \"terminal.env." + i +
        "\": [\"PATH=/usr/bin\", \"LANG=zh_CN.UTF-8\"], // \xE9\x80\x8F\xE6\x98\x8E\xE8\x89\xB2\n";
    group += "    \"editor.lineHeight." + i + "\": 1.5,\n";
    // A group is kept only if 200 bytes remain for the closing tail, which is shorter than that.
    // The last group therefore ends with a comma that the tail's keys follow.
    if (text.size() + group.size() + 200 > max_bytes) break;
    text += group;
  }
  // The final property has no trailing comma, and the brace closes the object opened in the
  // header.
  text +=
      "    \"claudeCode.disableLoginPrompt\": false,\n    \"editor.accessibilitySupport\": "
      "\"on\"\n}\n";
  return text;
}

}  // namespace connector::bench
