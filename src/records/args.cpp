/*
 * Turns one entry of a command's JSON argument object into a typed value, or into a refusal text
 * that names the command and the key. Each public decoder either fixes its key (`input`, `client`)
 * or takes it from the caller. It then hands a reader from the records readers to decode_arg,
 * which looks the key up first and reads it only when found. An absent key yields the missing-key
 * text, and a reader's refusal is kept whole at the end of the invalid-args text.
 */
#include "records/args.h"

#include "records/read_support.h"
#include "records/reader.h"

namespace connector::records {

namespace {

template <typename T, typename Reader>
std::expected<T, std::string> decode_arg(const json::Value& args, std::string_view command,
                                         std::string_view key, Reader read) {
  const json::Value* value = args.get(key);
  // Only a null pointer from get counts as absent, so the reader is never called for a key that is
  // not there.
  if (!value) return std::unexpected(missing_arg_message(command, key));
  std::expected<T, std::string> decoded = read(*value);
  // For example, key `input` of import_config with reader text "missing field `discoveryId`"
  // becomes "invalid args `input` for command `import_config`: missing field `discoveryId`".
  if (!decoded) return std::unexpected(invalid_arg_message(command, key, decoded.error()));
  return decoded;
}

}  // namespace

std::string missing_arg_message(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " missing required key " + std::string(key);
}

std::string invalid_arg_message(std::string_view command, std::string_view key,
                                std::string_view reader_message) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(reader_message);
}

std::expected<DiscoveryInput, std::string> decode_discovery_input_arg(const json::Value& args,
                                                                      std::string_view command) {
  return decode_arg<DiscoveryInput>(args, command, "input", read_discovery_input);
}

std::expected<SelectionInput, std::string> decode_selection_input_arg(const json::Value& args,
                                                                      std::string_view command) {
  return decode_arg<SelectionInput>(args, command, "input", read_selection_input);
}

std::expected<Client, std::string> decode_client_arg(const json::Value& args,
                                                     std::string_view command) {
  return decode_arg<Client>(args, command, "client", read_client);
}

std::expected<std::string, std::string> decode_text_arg(const json::Value& args,
                                                        std::string_view command,
                                                        std::string_view key) {
  return decode_arg<std::string>(args, command, key, detail::read_text);
}

std::expected<bool, std::string> decode_bool_arg(const json::Value& args, std::string_view command,
                                                 std::string_view key) {
  return decode_arg<bool>(args, command, key, detail::read_bool);
}

}  // namespace connector::records
