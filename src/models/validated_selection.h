// A selection checked against its cached discovery: everything preview and import need, copied
// out of the cache so that they never look at it again.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "records/records.h"

namespace connector::models {

struct ValidatedSelection {
  std::string api_key;
  std::string base_url;  // normalised, without "/v1"
  std::string default_model;
  std::vector<std::string> selected_models;  // in the user's order, no repeats
  std::optional<std::string> model_catalog;  // Codex editions only
  std::optional<std::string> capability_note;
  std::map<std::string, records::RouteCapabilities> capabilities;  // by model id
  records::SetupOptions options;
  records::ToolSearchMode tool_search = records::ToolSearchMode::AUTO;
  records::Client client = records::Client::CLAUDE;
};

}  // namespace connector::models
