// The reader's bookkeeping of the written form: a key's or a value's text and the spacing around it
// are kept only where they differ from what the renderer would write, so an untouched document
// renders back to its source at little cost.
#include <algorithm>

#include "toml/detail.h"
#include "toml/parse_detail.h"

namespace connector::toml::detail {

Text unless_default(std::string_view text, std::string_view default_text) {
  if (text == default_text) return {};
  return Text(text);
}

Text written_key(std::string_view written, const std::vector<std::string>& names,
                 std::string& scratch) {
  if (names.size() == 1 && written == names[0] && is_bare_key(names[0])) return {};
  scratch.clear();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) scratch += '.';
    append_key(scratch, names[i]);
  }
  if (scratch == written) return {};
  return Text(written);
}

void keep_written_form(Value& value, std::string_view written, std::string& scratch) {
  if (const auto* s = std::get_if<String>(&value.data)) {
    // A basic string without escapes or tabs is its own default form.
    bool plain = written.size() == s->value.size() + 2 && written.front() == '"' &&
                 std::none_of(written.begin(), written.end(),
                              [](char ch) { return ch == '\\' || ch == '\t'; });
    if (!plain) {
      scratch.clear();
      append_basic_string(scratch, s->value);
      if (scratch != written) value.repr = written;
    }
    return;
  }
  scratch.clear();
  append_value(scratch, value);
  if (scratch != written) value.repr = written;
}

}  // namespace connector::toml::detail
