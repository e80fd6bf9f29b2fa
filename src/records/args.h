// Decoding one argument of a command call from the call's JSON argument object, with the shell's
// refusal texts:
//   "command restore_config missing required key reviewId"
//   "invalid args `input` for command `discover_models`: unknown field `x`, expected one of ..."
// Keys of the argument object other than the one asked for are not looked at. An argument value
// that is not an object has no keys.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "json/value.h"
#include "records/records.h"

namespace connector::records {

std::string missing_arg_message(std::string_view command, std::string_view key);
std::string invalid_arg_message(std::string_view command, std::string_view key,
                                std::string_view reader_message);

// The `input` argument.
[[nodiscard]] std::expected<DiscoveryInput, std::string> decode_discovery_input_arg(
    const json::Value& args, std::string_view command);
[[nodiscard]] std::expected<SelectionInput, std::string> decode_selection_input_arg(
    const json::Value& args, std::string_view command);
// The `client` argument.
[[nodiscard]] std::expected<Client, std::string> decode_client_arg(const json::Value& args,
                                                                   std::string_view command);
// A text or boolean argument under `key`.
[[nodiscard]] std::expected<std::string, std::string> decode_text_arg(const json::Value& args,
                                                                      std::string_view command,
                                                                      std::string_view key);
[[nodiscard]] std::expected<bool, std::string> decode_bool_arg(const json::Value& args,
                                                               std::string_view command,
                                                               std::string_view key);

}  // namespace connector::records
