// Placeholder body: answers NOT_IMPLEMENTED_MESSAGE until the work behind this command exists.
#include "lib/commands.h"

namespace connector::lib {

std::expected<records::PreviewReport, std::string> preview_config(desktop::AppState&,
                                                                  const records::SelectionInput&) {
  return std::unexpected(std::string(NOT_IMPLEMENTED_MESSAGE));
}

}  // namespace connector::lib
