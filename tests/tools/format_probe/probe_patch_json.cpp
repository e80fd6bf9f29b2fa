// json-patch PATCH: the standard input patched as a JSON client file, or the patch error's message.
#include "json/value.h"
#include "patch/json/json_patch.h"
#include "patch/patch_error.h"
#include "patch_file.h"
#include "probe.h"

namespace connector::probe {
namespace {

// A bad argument or a bad PATCH file gives exit 2; a patch that the input refuses gives exit 1.
const Register JSON_PATCH("json-patch", [](const std::vector<std::string>& args,
                                           std::string_view input, std::string& out) {
  std::string patch_text;
  if (args.size() != 1 || !read_whole_file(args[0], patch_text)) {
    out = "usage: format_probe json-patch PATCH < input\n";
    return 2;
  }
  const PatchValueReader<json::Value> as_json =
      [](const json::Value& value) -> std::expected<json::Value, std::string> { return value; };
  auto patch = read_patch_file(patch_text, as_json);
  if (!patch) {
    out = patch.error() + "\n";
    return 2;
  }
  // "<stdin>" is the file name the patcher is given for the standard input.
  auto result = patch::apply_json_patch(*patch, "<stdin>", input);
  if (!result) {
    out = patch::format_patch_error(result.error()) + "\n";
    return 1;
  }
  out = std::move(*result);
  return 0;
});

}  // namespace
}  // namespace connector::probe
