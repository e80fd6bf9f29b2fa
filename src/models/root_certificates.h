// Internal to the models module: the public root certificates compiled into the program (Debian's
// copy of the Mozilla bundle, read at build time), the only roots relay connections trust.
#pragma once

#include <string_view>

namespace connector::models::detail {

// The bundle as PEM text.
[[nodiscard]] std::string_view root_certificates_pem();

}  // namespace connector::models::detail
