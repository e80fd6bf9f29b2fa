// The page's build output compiled into the program.
#pragma once

#include "context/assets.h"

namespace connector::shell {

context::AssetRecord embedded_asset_record();

}  // namespace connector::shell
