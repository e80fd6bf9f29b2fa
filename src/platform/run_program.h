// Running a program with a time limit on this machine; what system_platform().run_program does.
#pragma once

#include "platform/system.h"

namespace connector::platform {

RunResult run_program(const RunRequest& request);

}  // namespace connector::platform
