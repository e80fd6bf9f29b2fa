// Placeholder body: answers NOT_IMPLEMENTED_MESSAGE until the work behind this command exists.
#include "lib/commands.h"

namespace connector::lib {

std::expected<std::vector<records::RestorePoint>, std::string> restore_points(desktop::AppState&) {
  return std::unexpected(std::string(NOT_IMPLEMENTED_MESSAGE));
}

}  // namespace connector::lib
