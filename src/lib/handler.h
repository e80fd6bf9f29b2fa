// The native side of the page's six commands: name dispatch, argument decoding, the thread each
// command runs on, and one answer per call.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace connector::desktop {
struct AppState;
}

namespace connector::lib {

// Answers one call exactly once: ok=true with the compact JSON result, or ok=false with the
// user-facing message (the page's promise rejects with exactly that text). May be called on a
// worker thread; the shell carries it to its main loop.
using Responder = std::function<void(bool ok, std::string payload)>;

// Dispatches a call of `name` with its JSON argument object `args_json` (the text of an object;
// an empty text counts as {}). Returns false, without calling `respond`, when the name is not
// byte for byte one of app_status, discover_models, preview_config, import_config, restore_points
// and restore_config; the shell then answers with its own not-found error. Synchronous commands
// answer before this returns; asynchronous ones answer later from a worker thread.
bool invoke_handler(desktop::AppState& state, std::string_view name, std::string_view args_json,
                    Responder respond);

}  // namespace connector::lib
