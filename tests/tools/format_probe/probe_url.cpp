// url-parse: the href of the first input line, parsed against the second line when there is one.
// url-normalize: the normalised relay base address, or the user-facing message.
#include <string>
#include <string_view>

#include "models/relay_checks.h"
#include "probe.h"
#include "url/url.h"

namespace connector::probe {
namespace {

std::string_view take_line(std::string_view& input) {
  const size_t end = input.find('\n');
  std::string_view line = input.substr(0, end);
  input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
  return line;
}

int url_parse(const std::vector<std::string>& args, std::string_view input, std::string& out) {
  if (!args.empty()) return 2;
  const std::string_view text = take_line(input);
  const std::string_view base_text = take_line(input);
  std::optional<url::Url> base;
  if (!base_text.empty()) {
    auto parsed_base = url::parse_url(base_text);
    if (!parsed_base) {
      out = "failure\n";
      return 1;
    }
    base = std::move(*parsed_base);
  }
  auto parsed = url::parse_url(text, base ? &*base : nullptr);
  if (!parsed) {
    out = "failure\n";
    return 1;
  }
  out = url::serialize_url(*parsed) + "\n";
  return 0;
}

int url_normalize(const std::vector<std::string>& args, std::string_view input, std::string& out) {
  if (!args.empty()) return 2;
  auto normalized = models::normalize_base_url(input);
  if (!normalized) {
    out = normalized.error() + "\n";
    return 1;
  }
  out = *normalized + "\n";
  return 0;
}

const Register URL_PARSE("url-parse", url_parse);
const Register URL_NORMALIZE("url-normalize", url_normalize);

}  // namespace
}  // namespace connector::probe
