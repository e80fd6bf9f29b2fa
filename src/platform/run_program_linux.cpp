#include "platform/run_program.h"

namespace connector::platform {

// Not built yet: nothing is run.
RunResult run_program(const RunRequest&) { return RunResult{}; }

}  // namespace connector::platform
