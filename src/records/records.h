// The records that cross the bridge between the page and the native commands, and the relay's
// capability report. Plain data: reading and writing them is in reader.h and writer.h.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "records/enums.h"

namespace connector::records {

// ---- Input records (read from the page) ----

// The argument `input` of discover_models.
struct DiscoveryInput {
  Client client = Client::CLAUDE;
  std::string api_key;
  std::string base_url;
};

struct SetupOptions {
  std::map<std::string, std::string> claude_models;  // Claude role -> model id, sorted by role
  ArtifactMode artifact_mode = ArtifactMode::PRESERVE;
  WebSearchMode web_search = WebSearchMode::PRESERVE;
};

// The argument `input` of preview_config and import_config.
struct SelectionInput {
  std::string discovery_id;
  std::vector<std::string> selected_models;
  std::string default_model;
  ToolSearchMode tool_search = ToolSearchMode::AUTO;
  SetupOptions options;
};

// ---- Capability records (the relay's report; also inside DiscoveryResult) ----

struct Capability {
  State status = State::UNKNOWN;
  std::string reason;  // empty when the relay gives none
};

struct RouteCapabilities {
  Capability messages;
  Capability claude_tool_search;
};

struct ModelCapabilities {
  std::map<std::string, RouteCapabilities> models;  // by model id, byte order
  // Set by discovery when a Claude edition got no valid report; never read from or written to JSON.
  std::optional<std::string> note;
};

// ---- Output records (written to the page) ----

struct CompatibilityReport {
  bool installed = false;
  std::optional<std::string> version;
  std::vector<std::string> warnings;
  std::optional<std::string> blocked;
};

struct ClientStatus {
  Client client = Client::CLAUDE;
  bool has_backup = false;
  bool pending = false;
  bool config_exists = false;
  std::string config_path;
  CompatibilityReport compatibility;
};

struct AppStatus {
  bool sandbox = false;
  std::vector<ClientStatus> clients;
};

struct PreviewReport {
  bool tool_search_enabled = false;
  State tool_search_state = State::UNKNOWN;
  std::string summary;
  std::vector<std::string> warnings;
  std::optional<std::string> blocked;
  std::vector<std::string> details;
};

struct ModelInfo {
  std::string id;
  std::string name;
};

struct DiscoveryResult {
  std::string discovery_id;
  Client client = Client::CLAUDE;
  std::string base_url;
  std::vector<ModelInfo> models;
  ModelCapabilities capabilities;  // its note is not written
};

struct ImportResult {
  Client client = Client::CLAUDE;
  std::string model;
  std::vector<std::string> selected_models;
  std::string base_url;
  bool changed = false;
  std::string config_path;
  std::vector<std::string> next_steps;
  std::vector<std::string> warnings;
};

struct RestoreFile {
  std::string label;
  std::string path;
  bool existed_before = false;
  bool modified_since_import = false;
};

struct RestorePoint {
  Client client = Client::CLAUDE;
  bool available = false;
  bool pending = false;
  std::optional<std::uint64_t> created_at;
  std::vector<RestoreFile> files;
  std::optional<std::string> review_id;
  std::optional<std::string> error;
};

struct RestoreResult {
  Client client = Client::CLAUDE;
  std::uint64_t restored_files = 0;
  std::string safety_backup_path;
  bool was_pending = false;
};

}  // namespace connector::records
