#include "lib/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace connector::lib {
namespace {

TEST(WorkerPool, RunsQueuedTasksBeforeShuttingDown) {
  std::atomic<int> done{0};
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  {
    WorkerPool pool(2);
    // Both workers wait at the gate; the rest stay queued until shutdown lets them run.
    for (int i = 0; i < 2; ++i)
      ASSERT_TRUE(pool.post([&, opened] {
        opened.wait();
        ++done;
      }));
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(pool.post([&] { ++done; }));
    gate.set_value();
    pool.shutdown();
    EXPECT_EQ(done.load(), 22);
    EXPECT_FALSE(pool.post([&] { ++done; }));
    pool.shutdown();  // a second shutdown is harmless
  }
  EXPECT_EQ(done.load(), 22);
}

TEST(WorkerPool, RunsTasksSideBySide) {
  // Each task waits until all three have started, which only works with three workers.
  std::mutex mutex;
  std::condition_variable arrived_cv;
  int arrived = 0;
  std::atomic<int> met{0};
  WorkerPool pool(3);
  for (int i = 0; i < 3; ++i) {
    pool.post([&] {
      std::unique_lock lock(mutex);
      ++arrived;
      arrived_cv.notify_all();
      if (arrived_cv.wait_for(lock, std::chrono::seconds(10), [&] { return arrived == 3; })) ++met;
    });
  }
  pool.shutdown();
  EXPECT_EQ(met.load(), 3);
}

}  // namespace
}  // namespace connector::lib
