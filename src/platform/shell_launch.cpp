/*
 * Puts the application state into the launch once; a second attempt writes a line to standard
 * error and aborts.
 */
#include "platform/shell_launch.h"

#include <cstdio>
#include <cstdlib>

namespace connector::platform {

void manage_app_state(ShellLaunch& launch, std::unique_ptr<desktop::AppState> state) {
  if (launch.state) {
    std::fputs("state of type AppState is already managed\n", stderr);
    std::abort();
  }
  launch.state = std::move(state);
}

}  // namespace connector::platform
