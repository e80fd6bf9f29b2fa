// Runs the page's commands without a window, through the same handler and state as the shell, so
// that scripts and crash tests reach the real code paths (never installed).
//
//   ops_probe run < SCRIPT
//
// SCRIPT is a JSON array of {"name": NAME, "args": {...}}. Before an invocation runs, the text
// "$discoveryId" anywhere in its arguments becomes the discoveryId of the last successful
// discover_models, and "$reviewId:CLIENT" the reviewId of CLIENT in the last restore_points answer.
// Each invocation prints one line, {"ok": RESULT} or {"error": TEXT}. Exit 0 when every invocation
// answered ok, 1 when one did not, 2 on a usage or script error.
#include <future>
#include <iostream>
#include <iterator>
#include <map>
#include <string>

#include "desktop/app_state.h"
#include "json/reader.h"
#include "json/value.h"
#include "json/writer.h"
#include "lib/handler.h"
#include "platform/system.h"
#include "storage/client_paths.h"

namespace {

using connector::json::Value;

struct Substitutions {
  std::optional<std::string> discovery_id;
  std::map<std::string, std::string> review_ids;  // client -> reviewId

  void replace_in(Value& value) const {
    if (const std::string* text = value.if_string()) {
      if (*text == "$discoveryId" && discovery_id) {
        value = Value(*discovery_id);
      } else if (text->starts_with("$reviewId:")) {
        auto found = review_ids.find(text->substr(10));
        if (found != review_ids.end()) value = Value(found->second);
      }
    } else if (auto* array = value.if_array()) {
      for (Value& item : *array) replace_in(item);
    } else if (auto* object = value.if_object()) {
      for (auto& [key, item] : *object) replace_in(item);
    }
  }

  void learn(const std::string& name, const std::string& payload) {
    auto result = connector::json::parse(payload);
    if (!result) return;
    if (name == "discover_models") {
      if (const Value* id = result->get("discoveryId"); id && id->is_string())
        discovery_id = id->as_string();
    } else if (name == "restore_points" && result->is_array()) {
      review_ids.clear();
      for (const Value& point : result->as_array()) {
        const Value* client = point.get("client");
        const Value* review = point.get("reviewId");
        if (client && client->is_string() && review && review->is_string())
          review_ids[client->as_string()] = review->as_string();
      }
    }
  }
};

int usage(const std::string& why) {
  std::cerr << "ops_probe: " << why << "\nusage: ops_probe run < SCRIPT\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace connector;
  if (argc != 2 || std::string(argv[1]) != "run") return usage("expected the subcommand run");
  std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  auto script = json::parse(input);
  if (!script) return usage("the script is not JSON: " + script.error().message());
  if (!script->is_array()) return usage("the script must be a JSON array");
  for (const Value& call : script->as_array()) {
    const Value* name = call.get("name");
    const Value* args = call.get("args");
    if (!name || !name->is_string() || (args && !args->is_object()))
      return usage("each invocation needs a name and an object of args");
  }

  auto paths = storage::resolve_client_paths(platform::system_platform());
  if (!paths) return usage(paths.error());
  int exit_code = 0;
  {
    desktop::AppState state(std::move(*paths));
    Substitutions substitutions;
    for (const Value& call : script->as_array()) {
      const std::string& name = call.get("name")->as_string();
      Value args = call.get("args") ? *call.get("args") : Value(json::Object());
      substitutions.replace_in(args);

      std::promise<std::pair<bool, std::string>> answer;
      auto answered = answer.get_future();
      bool known = lib::invoke_handler(state, name, json::to_compact(args),
                                       [&answer](bool ok, std::string payload) {
                                         answer.set_value({ok, std::move(payload)});
                                       });
      auto [ok, payload] =
          known ? answered.get() : std::pair<bool, std::string>(false, "unknown command " + name);
      if (ok) {
        substitutions.learn(name, payload);
        std::cout << "{\"ok\":" << payload << "}" << std::endl;
      } else {
        exit_code = 1;
        std::cout << "{\"error\":" << json::quote(payload) << "}" << std::endl;
      }
    }
    lib::shutdown_command_workers();
  }
  return exit_code;
}
