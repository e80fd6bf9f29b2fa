// Writers of the output records: compact JSON, keys in a fixed order, every key written, an absent
// optional value as null, an empty list as [], maps in their kept (sorted) order. The capability
// report keeps the relay's key names; its note is never written.
//   {"status":"supported","reason":""}
#pragma once

#include <string>
#include <vector>

#include "records/records.h"

namespace connector::records {

void write_json(std::string& out, const Capability& record);
void write_json(std::string& out, const RouteCapabilities& record);
void write_json(std::string& out, const ModelCapabilities& record);
void write_json(std::string& out, const CompatibilityReport& record);
void write_json(std::string& out, const ClientStatus& record);
void write_json(std::string& out, const AppStatus& record);
void write_json(std::string& out, const PreviewReport& record);
void write_json(std::string& out, const ModelInfo& record);
void write_json(std::string& out, const DiscoveryResult& record);
void write_json(std::string& out, const ImportResult& record);
void write_json(std::string& out, const RestoreFile& record);
void write_json(std::string& out, const RestorePoint& record);
void write_json(std::string& out, const RestoreResult& record);
// The answer of restore_points: an array of restore points.
void write_json(std::string& out, const std::vector<RestorePoint>& records);

template <typename Record>
std::string to_json(const Record& record) {
  std::string out;
  write_json(out, record);
  return out;
}

}  // namespace connector::records
