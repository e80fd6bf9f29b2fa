// The messages whose wording puts a name, a path or a list inside the sentence are written as
// templates with "{}" in each such place; this fills them.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace connector::text {

// The template with its "{}" places replaced in turn by the values. A place past the last value
// stays "{}"; a value past the last place is left out.
[[nodiscard]] std::string fill_template(std::string_view message_template,
                                        std::initializer_list<std::string_view> values);

}  // namespace connector::text
