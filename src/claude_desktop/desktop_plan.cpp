/*
 * Plans Claude Desktop's switch to the connector's gateway profile by reading files and computing
 * their new texts, leaving the writing to the import transaction. plan_desktop_config first checks
 * every model id with is_desktop_model_id, then plans the profile file through
 * plan_desktop_json_write with the keys from profile_sets, then rebuilds `_meta.json` in
 * plan_meta, then sets `deploymentMode` to "3p" in both config files. The first failure returns
 * its message and drops the writes planned so far, so all four writes come back or none.
 */
#include "claude_desktop/desktop_plan.h"

#include <algorithm>
#include <array>
#include <set>

#include "json/reader.h"
#include "patch/json/document_style.h"
#include "patch/json/json_patch.h"
#include "storage/guarded_file.h"
#include "text/ascii.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace connector::claude_desktop {

namespace {

using storage::ConfigFileKind;

// Matched against an ASCII lower-cased id, so "Claude-Opus-4" matches "claude-opus-".
constexpr std::array<std::string_view, 4> DESKTOP_MODEL_PREFIXES = {
    "claude-sonnet-", "claude-opus-", "claude-haiku-", "claude-fable-"};
constexpr std::array<std::string_view, 4> GATEWAY_KEYS = {
    "inferenceProvider", "inferenceGatewayBaseUrl", "inferenceGatewayApiKey",
    "inferenceGatewayAuthScheme"};

constexpr std::string_view META_NOT_JSON = "Claude 桌面配置不是有效 JSON，未修改配置。";
constexpr std::string_view META_NOT_OBJECT = "Claude 桌面配置格式不正确，未修改配置。";
constexpr std::string_view META_ENTRIES_NOT_LIST =
    "Claude 桌面配置目录的 entries 格式无效，未修改配置。";
constexpr std::string_view META_BAD_ENTRY = "Claude 桌面配置目录包含无法识别的条目，未修改配置。";
constexpr std::string_view META_DUPLICATE_ID =
    "Claude 桌面配置目录包含重复的 profile ID，请合并后再导入。";

// The default model goes first and appears once: default "claude-opus-4" with selected
// ["claude-sonnet-4", "claude-opus-4"] gives ["claude-opus-4", "claude-sonnet-4"]. The pairs'
// order becomes the order of the patch sets.
std::vector<std::pair<std::string, json::Value>> profile_sets(
    const models::ValidatedSelection& selection, bool tool_search) {
  json::Array models{json::Value(selection.default_model)};
  for (const std::string& id : selection.selected_models)
    if (id != selection.default_model) models.emplace_back(id);
  return {
      {"inferenceProvider", "gateway"},
      {"inferenceGatewayBaseUrl", selection.base_url},
      {"inferenceGatewayApiKey", selection.api_key},
      {"inferenceGatewayAuthScheme", "bearer"},
      {"inferenceCredentialKind", "static"},
      {"modelDiscoveryEnabled", false},
      {"toolSearchEnabled", tool_search},
      {"inferenceModels", std::move(models)},
  };
}

// Rebuilds the profile list as a whole document rather than patching it, refusing before any
// change when the JSON, its root, `entries` or an entry id is malformed, or when an id repeats.
std::expected<storage::PlannedWrite, std::string> plan_meta(const storage::ClientPaths& paths) {
  auto read = storage::read_client_file(
      storage::path_of_kind(paths, ConfigFileKind::CLAUDE_DESKTOP_META), paths.profile_dir);
  if (!read) return std::unexpected(std::move(read.error()));
  // A missing file reads as empty text and then as "{}", so a fresh list is built.
  std::string_view text = *read ? std::string_view(**read) : std::string_view();
  // Every leading mark is skipped: the file is written anew whole, in a style without one.
  text.remove_prefix(text::leading_byte_order_marks(text).size());
  if (text::is_white_space_only(text)) text = "{}";

  auto root = json::parse(text);
  if (!root) return std::unexpected(std::string(META_NOT_JSON));
  json::Object* meta = root->if_object();
  if (meta == nullptr) return std::unexpected(std::string(META_NOT_OBJECT));
  // A root without `entries` gets an empty list, so the id check below has nothing to refuse and
  // the connector entry is appended.
  if (!meta->contains("entries")) meta->set("entries", json::Array{});
  json::Array* entries = meta->find("entries")->if_array();
  if (entries == nullptr) return std::unexpected(std::string(META_ENTRIES_NOT_LIST));
  // Every entry needs a string id and no id may repeat; e.g. two entries with id "a" refuse with
  // META_DUPLICATE_ID instead of either being chosen.
  std::set<std::string_view> ids;
  for (const json::Value& entry : *entries) {
    const json::Value* id = entry.get("id");
    if (id == nullptr || !id->is_string()) return std::unexpected(std::string(META_BAD_ENTRY));
    if (!ids.insert(id->as_string()).second) return std::unexpected(std::string(META_DUPLICATE_ID));
  }

  const std::string profile_id(storage::CONNECTOR_PROFILE_ID);
  // An existing connector entry keeps its place and other fields and only has its name refreshed;
  // its offset from data() gives its index in the mutable array.
  if (const json::Value* found = find_connector_profile_entry(*entries)) {
    (*entries)[static_cast<std::size_t>(found - entries->data())].as_object().set(
        "name", std::string(CONNECTOR_DISPLAY_NAME));
  } else {
    json::Object entry;
    entry.set("id", profile_id);
    entry.set("name", std::string(CONNECTOR_DISPLAY_NAME));
    entries->emplace_back(std::move(entry));
  }
  // On success appliedId always names the connector profile, replacing whatever profile was
  // applied before.
  meta->set("appliedId", profile_id);
  // Beside the printed text go the original bytes read and, as for the patched files, the root
  // keys set with their final values.
  return storage::PlannedWrite{
      patch::print_json_document(*root, patch::default_json_style()),
      std::move(*read),
      ConfigFileKind::CLAUDE_DESKTOP_META,
      {{{"entries"}, *meta->find("entries")}, {{"appliedId"}, profile_id}}};
}

}  // namespace

bool is_desktop_model_id(std::string_view model_id) {
  const std::string id = text::ascii_lower(model_id);
  std::string_view rest = id;
  // Only one "anthropic/" is set aside: "anthropic/anthropic/claude-opus-4" fails.
  if (rest.starts_with("anthropic/")) rest.remove_prefix(10);
  for (std::string_view prefix : DESKTOP_MODEL_PREFIXES) {
    if (!rest.starts_with(prefix)) continue;
    const std::string_view tail = rest.substr(prefix.size());
    // The first matching prefix decides; e.g. "claude-opus-" alone or "claude-opus-4[1m]" is
    // refused.
    return !tail.empty() && tail.find('[') == std::string_view::npos;
  }
  return false;
}

const json::Value* find_connector_profile_entry(const json::Array& entries) {
  for (const json::Value& entry : entries) {
    const json::Value* id = entry.get("id");
    if (id != nullptr && id->is_string() && id->as_string() == storage::CONNECTOR_PROFILE_ID)
      return &entry;
  }
  return nullptr;
}

std::expected<storage::PlannedWrite, std::string> plan_desktop_json_write(
    const storage::ClientPaths& paths, ConfigFileKind kind,
    std::vector<std::pair<std::string, json::Value>> sets) {
  const std::filesystem::path file = storage::path_of_kind(paths, kind);
  auto read = storage::read_client_file(file, paths.profile_dir);
  if (!read) return std::unexpected(std::move(read.error()));

  patch::JsonPatch edit;
  for (auto& [key, value] : sets) edit.sets.push_back({{key}, std::move(value)});
  if (kind != ConfigFileKind::CLAUDE_DESKTOP_PROFILE)
    for (std::string_view key : GATEWAY_KEYS)
      edit.removals.push_back({"enterpriseConfig", std::string(key)});
  patch::assert_idempotent_patch(edit);
  // A missing file reaches the patch as nullopt rather than as empty text.
  auto text = patch::patch_result_text(patch::apply_json_patch(
      edit, file, *read ? std::optional<std::string_view>(**read) : std::nullopt));
  if (!text) return std::unexpected(std::move(text.error()));
  // The sets are moved out only after applying, so the record lists the pairs written, in patch
  // order.
  return storage::PlannedWrite{std::move(*text), std::move(*read), kind, std::move(edit.sets)};
}

std::expected<std::vector<storage::PlannedWrite>, std::string> plan_desktop_config(
    const storage::ClientPaths& paths, const models::ValidatedSelection& selection,
    bool tool_search_enabled) {
  // Every id, the default included, is checked before any file is read, so one id Desktop cannot
  // route refuses the whole import.
  if (!std::all_of(selection.selected_models.begin(), selection.selected_models.end(),
                   is_desktop_model_id) ||
      !is_desktop_model_id(selection.default_model))
    return std::unexpected(std::string(DESKTOP_MODEL_MESSAGE));

  std::vector<storage::PlannedWrite> writes;
  auto profile = plan_desktop_json_write(paths, ConfigFileKind::CLAUDE_DESKTOP_PROFILE,
                                         profile_sets(selection, tool_search_enabled));
  if (!profile) return std::unexpected(std::move(profile.error()));
  writes.push_back(std::move(*profile));
  auto meta = plan_meta(paths);
  if (!meta) return std::unexpected(std::move(meta.error()));
  writes.push_back(std::move(*meta));
  // Both config files get the same single key, planned in this order after the meta write.
  for (ConfigFileKind kind :
       {ConfigFileKind::CLAUDE_THREEP_CONFIG, ConfigFileKind::CLAUDE_DESKTOP_CONFIG}) {
    auto config = plan_desktop_json_write(paths, kind, {{"deploymentMode", "3p"}});
    if (!config) return std::unexpected(std::move(config.error()));
    writes.push_back(std::move(*config));
  }
  return writes;
}

}  // namespace connector::claude_desktop
