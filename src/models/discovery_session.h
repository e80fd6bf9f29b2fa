// One cached discovery: what a later preview or import checks a selection against. It holds the
// API key and the relay's whole model-list reply, neither of which is ever sent to the page.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "json/value.h"
#include "records/records.h"

namespace connector::models {

struct DiscoverySession {
  std::string discovery_id;
  std::string api_key;   // as the key check returned it
  std::string base_url;  // normalised
  std::vector<records::ModelInfo> models;
  records::ModelCapabilities capabilities;
  json::Value model_list_reply;
  records::Client client = records::Client::CLAUDE;
  std::chrono::steady_clock::time_point created;  // the session's age is measured from here
};

}  // namespace connector::models
