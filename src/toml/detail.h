// Internal to the toml module, not part of its interface: helpers the reader shares with the
// document's lookup code and the renderer.
#pragma once

#include "toml/document.h"

namespace connector::toml::detail {

// Appends an entry whose key the caller has just found absent, keeping the key index in step.
Entry& append_entry(Table& table, Entry&& entry);
InlineEntry& append_entry(InlineTable& table, InlineEntry&& entry);

// render_key, render_basic_string and render_value appending to `out`, so that the reader can
// compare a written form with the default one without allocating.
void append_key(std::string& out, std::string_view name);
void append_basic_string(std::string& out, std::string_view text);
void append_value(std::string& out, const Value& value);

}  // namespace connector::toml::detail
