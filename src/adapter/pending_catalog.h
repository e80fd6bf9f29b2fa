// Stand-in for the catalogue merge that lands separately; removed when it does.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace connector::models {

inline std::expected<std::string, std::string> merge_model_catalog(
    std::string_view new_catalog, std::optional<std::string_view>,
    std::optional<std::string_view>) {
  return std::string(new_catalog);
}

}  // namespace connector::models
