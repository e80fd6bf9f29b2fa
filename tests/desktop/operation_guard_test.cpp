// One long operation at a time: the busy flag is taken without waiting, released exactly once on
// every way out, and a poisoned busy lock keeps every later operation out until restart.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "desktop/app_state.h"
#include "desktop/operation_guard.h"

namespace connector::desktop {
namespace {

bool busy_flag(AppState& state) { return *state.busy.lock(); }

void poison(Mutex<bool>& lock) {
  try {
    auto held = lock.lock();
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
}

TEST(BeginOperation, RefusesASecondOperationUntilTheFirstEnds) {
  AppState state(storage::ClientPaths{});
  {
    auto first = begin_operation(state.busy);
    ASSERT_TRUE(first.has_value()) << first.error();
    EXPECT_TRUE(first->is_held());
    EXPECT_TRUE(busy_flag(state));

    auto second = begin_operation(state.busy);
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error(), "正在处理另一个操作，请稍候。");
    EXPECT_TRUE(busy_flag(state));  // the refusal leaves the first operation alone
  }
  EXPECT_FALSE(busy_flag(state));
  auto third = begin_operation(state.busy);
  EXPECT_TRUE(third.has_value());
}

TEST(BeginOperation, IsFreeAgainAfterAnOperationThrew) {
  AppState state(storage::ClientPaths{});
  auto operation = [&state] {
    auto guard = begin_operation(state.busy);
    if (!guard) throw std::logic_error("flag not taken");
    throw std::runtime_error("import failed midway");
  };
  EXPECT_THROW(operation(), std::runtime_error);
  EXPECT_FALSE(busy_flag(state));
  EXPECT_FALSE(state.busy.is_poisoned());  // the lock was not held while the operation ran
  auto next = begin_operation(state.busy);
  EXPECT_TRUE(next.has_value());
}

TEST(ReleaseOperationGuard, ReleasesExactlyOnce) {
  AppState state(storage::ClientPaths{});
  auto first = begin_operation(state.busy);
  ASSERT_TRUE(first.has_value());
  release_operation_guard(*first);
  EXPECT_FALSE(first->is_held());
  EXPECT_FALSE(busy_flag(state));

  // A later operation must not lose its flag when the earlier guard goes away or is released again.
  auto second = begin_operation(state.busy);
  ASSERT_TRUE(second.has_value());
  release_operation_guard(*first);
  first = std::unexpected(std::string("gone"));  // destroys the released guard
  EXPECT_TRUE(busy_flag(state));
  EXPECT_FALSE(begin_operation(state.busy).has_value());
}

TEST(ReleaseOperationGuard, MovingHandsTheFlagOverToAnotherThread) {
  AppState state(storage::ClientPaths{});
  auto taken = begin_operation(state.busy);
  ASSERT_TRUE(taken.has_value());
  OperationGuard moved(std::move(*taken));
  taken = std::unexpected(std::string("moved"));  // the moved-from guard releases nothing
  EXPECT_TRUE(busy_flag(state));

  std::thread releaser([guard = std::move(moved)]() mutable { release_operation_guard(guard); });
  releaser.join();
  EXPECT_FALSE(busy_flag(state));
}

TEST(BeginOperation, LetsExactlyOneOfManyThreadsIn) {
  AppState state(storage::ClientPaths{});
  constexpr int THREADS = 8;
  std::atomic<int> ready{0};
  std::atomic<int> admitted{0};
  std::atomic<int> refused_busy{0};
  std::atomic<bool> release{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < THREADS; ++i) {
    threads.emplace_back([&] {
      ready.fetch_add(1);
      while (ready.load() < THREADS) std::this_thread::yield();
      auto guard = begin_operation(state.busy);
      if (guard) {
        admitted.fetch_add(1);
        while (!release.load()) std::this_thread::yield();
      } else if (guard.error() == BUSY_MESSAGE) {
        refused_busy.fetch_add(1);
      }
    });
  }
  while (admitted.load() + refused_busy.load() < THREADS) std::this_thread::yield();
  release.store(true);
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(admitted.load(), 1);
  EXPECT_EQ(refused_busy.load(), THREADS - 1);
  EXPECT_FALSE(busy_flag(state));
}

TEST(PoisonedBusyLock, RefusesEveryLaterOperation) {
  AppState state(storage::ClientPaths{});
  auto running = begin_operation(state.busy);
  ASSERT_TRUE(running.has_value());
  poison(state.busy);
  ASSERT_TRUE(state.busy.is_poisoned());

  // The poisoned test comes before the flag test.
  auto refused = begin_operation(state.busy);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "配置器状态异常，请重新打开。");

  // Releasing leaves the flag set, and the lock stays poisoned.
  release_operation_guard(*running);
  EXPECT_TRUE(busy_flag(state));
  auto again = begin_operation(state.busy);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error(), "配置器状态异常，请重新打开。");
}

TEST(PoisonedBusyLock, RefusesEvenWhenIdle) {
  AppState state(storage::ClientPaths{});
  poison(state.busy);
  auto refused = begin_operation(state.busy);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), BUSY_LOCK_POISONED_MESSAGE);
  EXPECT_FALSE(busy_flag(state));
}

TEST(Mutex, IsPoisonedOnlyByAHolderThatLeavesByAnException) {
  Mutex<int> lock(1);
  {
    auto held = lock.lock();
    EXPECT_FALSE(held.is_poisoned());
    *held = 2;
  }
  EXPECT_FALSE(lock.is_poisoned());

  // Taking the lock while an exception is already unwinding, and leaving normally, poisons nothing.
  struct TakesLockInDestructor {
    Mutex<int>& lock;
    ~TakesLockInDestructor() { *lock.lock() = 3; }
  };
  try {
    TakesLockInDestructor taker{lock};
    throw std::runtime_error("unwinding");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(lock.is_poisoned());

  try {
    auto held = lock.lock();
    *held = 4;
    throw std::runtime_error("half done");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(lock.is_poisoned());
  auto after = lock.lock();
  EXPECT_TRUE(after.is_poisoned());
  EXPECT_EQ(*after, 4);  // the value stays reachable
}

}  // namespace
}  // namespace connector::desktop
