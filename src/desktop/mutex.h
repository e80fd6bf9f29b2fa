// A mutual-exclusion lock around one value, with a poisoned mark: a holder that leaves by an
// exception marks the lock, because the value it guards may be half changed. Later takers still
// get the value but learn of the mark; nothing clears it.
//
//   auto cache = state.discovery.lock();
//   if (cache.is_poisoned()) return std::unexpected(...);
//   cache->reset();
#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <utility>

namespace connector::desktop {

template <typename T>
class Mutex;

// Holds the lock for its lifetime. Not copyable or movable: it lives in the scope that took it.
template <typename T>
class MutexGuard {
 public:
  MutexGuard(const MutexGuard&) = delete;
  MutexGuard& operator=(const MutexGuard&) = delete;

  ~MutexGuard() {
    if (std::uncaught_exceptions() > exceptions_at_entry_)
      owner_.poisoned_.store(true, std::memory_order_release);
  }

  // Whether the lock was marked when it was taken.
  bool is_poisoned() const { return poisoned_; }

  T& operator*() { return owner_.value_; }
  T* operator->() { return &owner_.value_; }

 private:
  friend class Mutex<T>;
  explicit MutexGuard(Mutex<T>& owner)
      : owner_(owner),
        lock_(owner.mutex_),
        exceptions_at_entry_(std::uncaught_exceptions()),
        poisoned_(owner.poisoned_.load(std::memory_order_acquire)) {}

  Mutex<T>& owner_;
  std::unique_lock<std::mutex> lock_;
  int exceptions_at_entry_;
  bool poisoned_;
};

template <typename T>
class Mutex {
 public:
  Mutex() = default;
  explicit Mutex(T value) : value_(std::move(value)) {}
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  // Blocks until the lock is free.
  MutexGuard<T> lock() { return MutexGuard<T>(*this); }

  bool is_poisoned() const { return poisoned_.load(std::memory_order_acquire); }

 private:
  friend class MutexGuard<T>;
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
  T value_{};
};

}  // namespace connector::desktop
