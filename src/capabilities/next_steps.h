// What the user does after an import so that the client picks up its new configuration.
#pragma once

#include <string>
#include <vector>

#include "records/enums.h"

namespace connector::capabilities {

// The client's fixed instructions, in the order they are shown: three lines for Claude Desktop,
// two for every other client, whatever the import changed.
[[nodiscard]] std::vector<std::string> next_steps_for_client(records::Client client);

}  // namespace connector::capabilities
