// Selection validation: the checks run in a fixed order and the first failure decides, so the page
// always shows the same message for the same selection.
#include "models/selection.h"

#include <algorithm>
#include <unordered_set>

#include "models/model_catalog.h"
#include "text/ascii.h"

namespace connector::models {
namespace {

bool is_non_chat_model(std::string_view id) {
  // Lower-cased first, so a prefix matches whatever ASCII case the id uses.
  const std::string lower = text::ascii_lower(id);
  return std::any_of(NON_CHAT_MODEL_PREFIXES.begin(), NON_CHAT_MODEL_PREFIXES.end(),
                     [&](std::string_view prefix) { return lower.starts_with(prefix); });
}

}  // namespace

std::expected<ValidatedSelection, std::string> validate_selection(
    const DiscoverySession& session, const std::vector<std::string>& selected_models,
    const std::string& default_model) {
  // The count is checked first, so an empty selection gets this message even if it also has no
  // valid default.
  if (selected_models.empty() || selected_models.size() > MAX_SELECTED_MODELS) {
    return std::unexpected(std::string(SELECTION_COUNT_MESSAGE));
  }
  // Both sets hold views into session.models and selected_models, which outlive this loop.
  std::unordered_set<std::string_view> offered;
  for (const records::ModelInfo& model : session.models) offered.insert(model.id);
  std::unordered_set<std::string_view> seen;
  for (const std::string& id : selected_models) {
    // A repeated id fails with the same message as an id that was not offered, e.g. ["a", "a"].
    if (!offered.contains(id) || !seen.insert(id).second) {
      return std::unexpected(std::string(SELECTION_NOT_OFFERED_MESSAGE));
    }
  }
  // Reached only when every selected id is offered and distinct, so the default must be one of
  // them.
  if (!seen.contains(default_model)) {
    return std::unexpected(std::string(DEFAULT_NOT_SELECTED_MESSAGE));
  }
  if (std::any_of(selected_models.begin(), selected_models.end(), is_non_chat_model)) {
    return std::unexpected(std::string(NON_CHAT_MODEL_MESSAGE));
  }

  ValidatedSelection selection;
  // The catalogue is built only for the Codex edition, and its first error is returned unchanged.
  if (records::is_codex_edition(session.client)) {
    auto catalog = build_model_catalog(session.model_list_reply, selected_models);
    if (!catalog) return std::unexpected(catalog.error());
    selection.model_catalog = std::move(*catalog);
  }
  // Fields are copied only after every check has passed.
  selection.api_key = session.api_key;
  selection.base_url = session.base_url;
  selection.capability_note = session.capabilities.note;
  selection.capabilities = session.capabilities.models;
  selection.client = session.client;
  selection.default_model = default_model;
  selection.selected_models = selected_models;
  return selection;
}

std::expected<ValidatedSelection, std::string> prepare_selection(
    const DiscoverySession& session, const records::SelectionInput& input,
    const SetupOptionsCheck& check_options, std::chrono::steady_clock::time_point now) {
  // A mismatched discovery id and an expired session share one message. The comparison is strict,
  // so a session exactly DISCOVERY_LIFETIME old still counts.
  if (input.discovery_id != session.discovery_id || now - session.created > DISCOVERY_LIFETIME) {
    return std::unexpected(std::string(DISCOVERY_EXPIRED_MESSAGE));
  }
  auto selection = validate_selection(session, input.selected_models, input.default_model);
  if (!selection) return selection;
  selection->tool_search = input.tool_search;
  // The options are checked against the validated client and selection and are stored only when
  // that check passes.
  if (auto checked = check_options(input.options, selection->client, selection->selected_models);
      !checked) {
    return std::unexpected(checked.error());
  }
  selection->options = input.options;
  return selection;
}

}  // namespace connector::models
