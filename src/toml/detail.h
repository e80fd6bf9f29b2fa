// Internal to the toml module, not part of its interface: helpers the reader shares with the
// document's lookup code.
#pragma once

#include "toml/document.h"

namespace connector::toml::detail {

// Appends an entry whose key the caller has just found absent, keeping the key index in step.
Entry& append_entry(Table& table, Entry entry);
InlineEntry& append_entry(InlineTable& table, InlineEntry entry);

}  // namespace connector::toml::detail
