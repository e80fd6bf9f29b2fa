// Reading what the operations probe printed: one answer a line, {"ok": RESULT} or {"error": TEXT}.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace connector::test {

// The probe's output split into its answers, one a line, in the order of the script's calls.
inline std::vector<std::string> probe_answers(std::string_view out) {
  std::vector<std::string> answers;
  std::size_t start = 0;
  for (std::size_t end; (end = out.find('\n', start)) != std::string_view::npos; start = end + 1)
    answers.emplace_back(out.substr(start, end - start));
  return answers;
}

}  // namespace connector::test
