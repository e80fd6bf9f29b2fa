// TOML keys: bare, quoted and dotted.
// https://toml.io/en/v1.0.0#keys
#include "toml/detail.h"
#include "toml/parse_detail.h"

namespace connector::toml::detail {

void simple_key(Scanner& in, std::string& out) {
  int c = in.peek();
  if (c == '"') {
    basic_string(in, out);
    return;
  }
  if (c == '\'') {
    literal_string(in, out);
    return;
  }
  std::size_t start = in.pos;
  while (is_bare_key_char(in.peek())) ++in.pos;
  if (in.pos == start) fail(in.pos, "expected a key" + in.found());
  out.assign(in.view(start));
}

void key_path(Scanner& in, int depth, std::vector<std::string>& names) {
  std::size_t count = 0;
  // The strings of the previous key are overwritten rather than freed and made again.
  auto next = [&]() -> std::string& {
    if (count == names.size()) names.emplace_back();
    return names[count++];
  };
  simple_key(in, next());
  while (true) {
    std::size_t save = in.pos;
    in.skip_ws();
    if (in.peek() != '.') {
      in.pos = save;
      names.resize(count);
      return;
    }
    ++in.pos;
    in.skip_ws();
    in.check_depth(depth + static_cast<int>(count) + 1, in.pos);
    simple_key(in, next());
  }
}

}  // namespace connector::toml::detail
