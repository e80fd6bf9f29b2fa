/*
 * Fills the "{}" places left to right in one pass, appending the template text between places and
 * then each value in turn.
 */
#include "text/message_template.h"

namespace connector::text {

std::string fill_template(std::string_view message_template,
                          std::initializer_list<std::string_view> values) {
  std::string out;
  auto value = values.begin();
  std::size_t pos = 0;
  for (std::size_t at;
       (at = message_template.find("{}", pos)) != std::string_view::npos && value != values.end();
       pos = at + 2, ++value) {
    out.append(message_template.substr(pos, at - pos));
    // Values go to the output, not back into the template, so a "{}" inside a value stays as it
    // is.
    out.append(*value);
  }
  // Whatever follows the last filled place is copied unchanged, including any unused "{}".
  out.append(message_template.substr(pos));
  return out;
}

}  // namespace connector::text
