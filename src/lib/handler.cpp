#include "lib/handler.h"

#include <expected>
#include <memory>
#include <utility>

#include "desktop/app_state.h"
#include "json/reader.h"
#include "lib/commands.h"
#include "lib/worker_pool.h"
#include "records/args.h"
#include "records/writer.h"

namespace connector::lib {

namespace {

// Enough for a discovery waiting on the relay while status and preview calls keep coming.
constexpr std::size_t COMMAND_WORKERS = 4;

// The compact JSON of a result, or the message of a failure.
using Answer = std::expected<std::string, std::string>;

// Where a command's body runs: on a worker thread, the call answered later, or on the calling
// thread before invoke_handler returns.
enum class RunsOn { WORKER, CALLER };

struct CommandEntry {
  std::string_view name;
  RunsOn runs_on;
  Answer (*run)(desktop::AppState& state, const json::Value& args, std::string_view name);
};

template <typename Result>
Answer to_answer(std::expected<Result, std::string> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  return records::to_json(*result);
}

Answer run_app_status(desktop::AppState& state, const json::Value&, std::string_view) {
  return to_answer(app_status(state));
}

Answer run_preview_config(desktop::AppState& state, const json::Value& args,
                          std::string_view name) {
  auto input = records::decode_selection_input_arg(args, name);
  if (!input) return std::unexpected(input.error());
  return to_answer(preview_config(state, *input));
}

Answer run_discover_models(desktop::AppState& state, const json::Value& args,
                           std::string_view name) {
  auto input = records::decode_discovery_input_arg(args, name);
  if (!input) return std::unexpected(input.error());
  return to_answer(discover_models(state, *input));
}

Answer run_import_config(desktop::AppState& state, const json::Value& args, std::string_view name) {
  auto input = records::decode_selection_input_arg(args, name);
  if (!input) return std::unexpected(input.error());
  return to_answer(import_config(state, *input));
}

Answer run_restore_points(desktop::AppState& state, const json::Value&, std::string_view) {
  return to_answer(restore_points(state));
}

// Arguments are decoded in this order and the first refusal is the answer, so a bad client is
// refused before the busy flag is looked at.
Answer run_restore_config(desktop::AppState& state, const json::Value& args,
                          std::string_view name) {
  auto client = records::decode_client_arg(args, name);
  if (!client) return std::unexpected(client.error());
  auto review_id = records::decode_text_arg(args, name, "reviewId");
  if (!review_id) return std::unexpected(review_id.error());
  auto overwrite_modified = records::decode_bool_arg(args, name, "overwriteModified");
  if (!overwrite_modified) return std::unexpected(overwrite_modified.error());
  return to_answer(restore_config(state, *client, *review_id, *overwrite_modified));
}

constexpr CommandEntry COMMANDS[] = {
    {"app_status", RunsOn::WORKER, run_app_status},
    {"preview_config", RunsOn::WORKER, run_preview_config},
    {"discover_models", RunsOn::WORKER, run_discover_models},
    {"import_config", RunsOn::CALLER, run_import_config},
    {"restore_config", RunsOn::CALLER, run_restore_config},
    {"restore_points", RunsOn::CALLER, run_restore_points},
};

const CommandEntry* find_command(std::string_view name) {
  for (const CommandEntry& command : COMMANDS)
    if (command.name == name) return &command;
  return nullptr;
}

// The call's argument object; a text that is not one has no keys.
json::Value parse_args(std::string_view args_json) {
  if (args_json.empty()) return json::Value(json::Object());
  auto parsed = json::parse(args_json);
  if (!parsed) return json::Value();
  return std::move(*parsed);
}

// Runs one call to its end and answers it exactly once. An exception from a body must neither end
// the process nor leave the page's call unanswered.
void run_and_answer(desktop::AppState& state, const CommandEntry& command, const json::Value& args,
                    const Responder& respond) {
  Answer answer;
  try {
    answer = command.run(state, args, command.name);
  } catch (...) {
    answer = std::unexpected(std::string(UNEXPECTED_FAILURE_MESSAGE));
  }
  if (!respond) return;
  try {
    if (answer)
      respond(true, std::move(*answer));
    else
      respond(false, std::move(answer.error()));
  } catch (...) {
    // The shell's own failure to deliver; nothing left to answer with.
  }
}

WorkerPool& command_pool() {
  static WorkerPool pool(COMMAND_WORKERS);
  return pool;
}

}  // namespace

bool invoke_handler(desktop::AppState& state, std::string_view name, std::string_view args_json,
                    Responder respond) {
  const CommandEntry* command = find_command(name);
  if (!command) return false;

  if (command->runs_on == RunsOn::CALLER) {
    run_and_answer(state, *command, parse_args(args_json), respond);
    return true;
  }

  // One shared call record, so that a task the pool refuses can still be run here.
  auto call = std::make_shared<std::pair<json::Value, Responder>>(parse_args(args_json),
                                                                  std::move(respond));
  auto task = [&state, command, call] {
    run_and_answer(state, *command, call->first, call->second);
  };
  if (!command_pool().post(task)) task();
  return true;
}

storage::ClientPaths clone_client_paths(const desktop::AppState& state) { return state.paths; }

void shutdown_command_workers() { command_pool().shutdown(); }

}  // namespace connector::lib
