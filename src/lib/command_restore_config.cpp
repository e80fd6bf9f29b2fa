// Placeholder body: answers NOT_IMPLEMENTED_MESSAGE until the work behind this command exists.
#include "lib/commands.h"

namespace connector::lib {

std::expected<records::RestoreResult, std::string> restore_config(desktop::AppState&,
                                                                  records::Client,
                                                                  const std::string&, bool) {
  return std::unexpected(std::string(NOT_IMPLEMENTED_MESSAGE));
}

}  // namespace connector::lib
