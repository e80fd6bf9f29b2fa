// Setup-option checks. Both only look: they return a result or one message and change nothing.
#include "capabilities/setup_options.h"

#include <algorithm>
#include <variant>

namespace connector::capabilities {
namespace {

// True when any Claude Code-only option departs from its default: some role has a model, or the
// artifact mode is not PRESERVE.
bool has_claude_code_options(const records::SetupOptions& options) {
  return !options.claude_models.empty() || options.artifact_mode != records::ArtifactMode::PRESERVE;
}

}  // namespace

std::expected<void, std::string> validate_setup_options(
    const records::SetupOptions& options, records::Client client,
    const std::vector<std::string>& selected_models) {
  // Roles are checked first and for every client, so an unknown role or a model outside this
  // import's selection is refused before any client rule applies.
  for (const auto& [role, model] : options.claude_models) {
    const bool known_role = std::find(CLAUDE_ROLE_NAMES.begin(), CLAUDE_ROLE_NAMES.end(), role) !=
                            CLAUDE_ROLE_NAMES.end();
    const bool selected =
        std::find(selected_models.begin(), selected_models.end(), model) != selected_models.end();
    if (!known_role || !selected) return std::unexpected(std::string(ROLE_MODEL_MESSAGE));
  }
  // Codex editions accept any web-search mode, so they return here before the web-search check
  // below.
  if (records::is_codex_edition(client)) {
    if (has_claude_code_options(options)) {
      return std::unexpected(std::string(CODEX_CLAUDE_OPTIONS_MESSAGE));
    }
    return {};
  }
  if (options.web_search != records::WebSearchMode::PRESERVE) {
    return std::unexpected(std::string(WEB_SEARCH_CODEX_ONLY_MESSAGE));
  }
  // Other non-Codex clients pass with Claude Code options; only CLAUDE_DESKTOP refuses them.
  if (client == records::Client::CLAUDE_DESKTOP && has_claude_code_options(options)) {
    return std::unexpected(std::string(DESKTOP_CLAUDE_CODE_OPTIONS_MESSAGE));
  }
  return {};
}

std::expected<records::WebSearchMode, std::string> resolve_web_search_mode(
    const records::SetupOptions& options, const toml::Document& config) {
  using records::WebSearchMode;
  // An explicit choice wins without reading `config`, so a broken current value is refused only
  // under PRESERVE.
  if (options.web_search != WebSearchMode::PRESERVE) return options.web_search;
  const toml::Item* current = toml::find(config.root, "web_search");
  if (current == nullptr) return WebSearchMode::DISABLED;
  const auto* value = std::get_if<toml::Value>(current);
  const auto* text = value != nullptr ? std::get_if<toml::String>(&value->data) : nullptr;
  // The text must equal a mode name exactly, case included; e.g. "Live" or a boolean true ends in
  // INVALID_WEB_SEARCH_MESSAGE.
  if (text != nullptr) {
    for (WebSearchMode mode : {WebSearchMode::DISABLED, WebSearchMode::CACHED, WebSearchMode::LIVE})
      if (text->value == records::web_search_mode_name(mode)) return mode;
  }
  return std::unexpected(std::string(INVALID_WEB_SEARCH_MESSAGE));
}

}  // namespace connector::capabilities
