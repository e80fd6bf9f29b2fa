/*
 * Takes and releases the busy flag under its lock, so only one long operation runs at a time; the
 * lock is held only while the flag is tested or changed.
 */
#include "desktop/operation_guard.h"

namespace connector::desktop {

OperationGuard::~OperationGuard() { release_operation_guard(*this); }

std::expected<OperationGuard, std::string> begin_operation(Mutex<bool>& busy) {
  auto flag = busy.lock();
  if (flag.is_poisoned()) return std::unexpected(std::string(BUSY_LOCK_POISONED_MESSAGE));
  if (*flag) return std::unexpected(std::string(BUSY_MESSAGE));
  *flag = true;
  return OperationGuard(busy);
}

void release_operation_guard(OperationGuard& guard) noexcept {
  // The exchange makes a second release, or a moved-from guard, a no-op.
  Mutex<bool>* busy = std::exchange(guard.busy_, nullptr);
  if (!busy) return;
  auto flag = busy->lock();
  if (!flag.is_poisoned()) *flag = false;
}

}  // namespace connector::desktop
