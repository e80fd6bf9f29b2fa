// After the workers are shut down, an asynchronous call is still answered, on the calling thread.
// Its own executable, because the shutdown is for the whole process.
#include <gtest/gtest.h>

#include <thread>

#include "desktop/app_state.h"
#include "lib/handler.h"

namespace connector::lib {
namespace {

TEST(ShutdownCommandWorkers, LeavesLaterAsynchronousCallsAnswered) {
  desktop::AppState state{storage::ClientPaths{}};
  shutdown_command_workers();
  shutdown_command_workers();
  int answers = 0;
  std::thread::id answered_on;
  bool handled = invoke_handler(state, "app_status", "{}", [&](bool, std::string) {
    ++answers;
    answered_on = std::this_thread::get_id();
  });
  EXPECT_TRUE(handled);
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(answered_on, std::this_thread::get_id());
}

}  // namespace
}  // namespace connector::lib
