// json-parse: the value as compact JSON, or the reader's message with line and column.
#include "json/reader.h"
#include "json/writer.h"
#include "probe.h"

namespace connector::probe {
namespace {

const Register JSON_PARSE("json-parse", [](const std::vector<std::string>& args,
                                           std::string_view input, std::string& out) {
  if (!args.empty()) {
    out = "usage: format_probe json-parse < input\n";
    return 2;
  }
  auto value = json::parse(input);
  if (!value) {
    out = value.error().message() + "\n";
    return 1;
  }
  out = json::to_compact(*value) + "\n";
  return 0;
});

}  // namespace
}  // namespace connector::probe
