// Placeholder body: answers NOT_IMPLEMENTED_MESSAGE until the work behind this command exists.
#include "lib/commands.h"

namespace connector::lib {

std::expected<records::AppStatus, std::string> app_status(desktop::AppState&) {
  return std::unexpected(std::string(NOT_IMPLEMENTED_MESSAGE));
}

}  // namespace connector::lib
