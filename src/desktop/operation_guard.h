// The token by which one long operation (discovery, import, restore) holds the busy flag.
#pragma once

#include <expected>
#include <string>
#include <utility>

#include "desktop/app_state.h"

namespace connector::desktop {

class OperationGuard;

// Takes the busy flag. Fails with BUSY_LOCK_POISONED_MESSAGE when the busy lock is poisoned (tested
// first), with BUSY_MESSAGE when another operation holds the flag. Never waits for the flag.
[[nodiscard]] std::expected<OperationGuard, std::string> begin_operation(Mutex<bool>& busy);

// Clears the busy flag, unless the busy lock is poisoned (then the flag stays set and every later
// begin_operation fails until the program is restarted). A guard already released is left alone.
void release_operation_guard(OperationGuard& guard) noexcept;

// Owns the busy flag while it exists. Released exactly once: by release_operation_guard or, on
// every other way out (error return, exception), by its destructor. Not copyable; moving hands the
// flag over, and a guard may be released on another thread than the one that took it.
class OperationGuard {
 public:
  OperationGuard(const OperationGuard&) = delete;
  OperationGuard& operator=(const OperationGuard&) = delete;
  OperationGuard(OperationGuard&& other) noexcept : busy_(std::exchange(other.busy_, nullptr)) {}
  OperationGuard& operator=(OperationGuard&& other) = delete;
  ~OperationGuard();

  bool is_held() const { return busy_ != nullptr; }

 private:
  friend std::expected<OperationGuard, std::string> begin_operation(Mutex<bool>& busy);
  friend void release_operation_guard(OperationGuard& guard) noexcept;
  explicit OperationGuard(Mutex<bool>& busy) : busy_(&busy) {}

  Mutex<bool>* busy_;
};

}  // namespace connector::desktop
