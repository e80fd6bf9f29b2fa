// jsonc-parse: the value as compact JSON under the VS Code settings options, nothing for a text
// that holds no value (only comments and white space), or the refusal with line and column.
#include "json/writer.h"
#include "jsonc/parser.h"
#include "probe.h"

namespace connector::probe {
namespace {

const Register JSONC_PARSE("jsonc-parse", [](const std::vector<std::string>& args,
                                             std::string_view input, std::string& out) {
  if (!args.empty()) {
    out = "usage: format_probe jsonc-parse < input\n";
    return 2;
  }
  auto value = jsonc::parse_value(input);
  if (!value) {
    out = value.error().message() + "\n";
    return 1;
  }
  if (*value) out = json::to_compact(**value) + "\n";
  return 0;
});

}  // namespace
}  // namespace connector::probe
