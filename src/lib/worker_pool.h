// A few worker threads taking tasks from one queue: where the asynchronous commands run, together
// with their blocking work, so that the thread delivering calls never waits for them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace connector::lib {

class WorkerPool {
 public:
  explicit WorkerPool(std::size_t threads);
  ~WorkerPool();  // shutdown()
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues a task; false, without running it, once shutdown has begun. A task must not throw.
  bool post(std::function<void()> task);

  // Refuses new tasks, lets the queued ones run to their end and joins the threads. Idempotent;
  // must not be called from one of the pool's own tasks.
  void shutdown();

 private:
  void work();

  std::mutex mutex_;
  std::mutex join_mutex_;  // one shutdown joins at a time
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace connector::lib
