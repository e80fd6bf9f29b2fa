/*
 * Reads and reproduces a JSON client file's layout. detect_json_style takes the indentation unit
 * from the first decisive line after the first line, and flags a final line feed and any CR LF.
 * print_json_document prints a value with that unit, then adds the final line feed, turns line
 * feeds into CR LF and prepends the byte-order mark as the style asks.
 */
#include "patch/json/document_style.h"

#include <cstddef>
#include <cstring>

#include "json/writer.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace connector::patch {

namespace {

// Length in bytes of the Unicode White_Space character at `pos`, or 0 when the character there is
// not white space.
std::size_t white_space_length(std::string_view text, std::size_t pos) {
  char32_t value = 0;
  const std::size_t length = text::decode_utf8_at(text, pos, value);
  return length != 0 && text::is_white_space(value) ? length : 0;
}

// The indentation unit that `line` gives, or empty when the line does not decide.
std::string_view indent_unit_of(std::string_view line) {
  std::size_t run = 0;
  bool only_spaces = true;
  bool only_tabs = true;
  // Non-ASCII white space such as U+00A0 joins the run but clears both flags, so that line decides
  // nothing.
  while (run < line.size()) {
    const std::size_t length = white_space_length(line, run);
    if (length == 0) break;
    if (line[run] != ' ') only_spaces = false;
    if (line[run] != '\t') only_tabs = false;
    run += length;
  }
  // A line with no indentation, or made of white space alone, decides nothing. For example, four
  // spaces then "a": 1 gives a four-space unit.
  if (run == 0 || run == line.size()) return {};
  if (!only_spaces && !only_tabs) return {};
  return line.substr(0, run);
}

}  // namespace

DocumentStyle default_json_style() { return DocumentStyle{}; }

DocumentStyle detect_json_style(std::string_view text) {
  DocumentStyle style;
  // Scanning begins after the first line feed, so the first line is never examined; text without a
  // line feed keeps the two-space default.
  std::size_t line_start = text.find('\n');
  while (line_start != std::string_view::npos) {
    ++line_start;
    std::size_t line_end = text.find('\n', line_start);
    std::string_view line =
        text.substr(line_start, line_end == std::string_view::npos ? std::string_view::npos
                                                                   : line_end - line_start);
    if (line_end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    const std::string_view unit = indent_unit_of(line);
    if (!unit.empty()) {
      style.indent = std::string(unit);
      break;
    }
    line_start = line_end;
  }
  style.final_newline = text.ends_with('\n');
  // A single CR LF anywhere makes every line end of the output CR LF.
  style.crlf = text.find("\r\n") != std::string_view::npos;
  return style;
}

std::string print_json_document(const json::Value& root, const DocumentStyle& style,
                                std::size_t size_hint) {
  std::string body = json::to_indented(root, style.indent, size_hint);
  if (style.final_newline) body += '\n';
  if (!style.crlf && !style.bom) return body;

  // Strings are printed with their line feeds escaped, so every line feed here is a line end.
  std::size_t line_feeds = 0;
  if (style.crlf) {
    // The count only sizes the reserve below: each line feed gains one carriage return.
    for (const char c : body) line_feeds += c == '\n';
  }
  std::string out;
  out.reserve(body.size() + line_feeds + (style.bom ? text::BYTE_ORDER_MARK.size() : 0));
  if (style.bom) out += text::BYTE_ORDER_MARK;
  // With a byte-order mark but no CR LF, the body follows the mark unchanged.
  if (!style.crlf) {
    out += body;
    return out;
  }
  std::size_t from = 0;
  while (true) {
    const std::size_t lf = body.find('\n', from);
    if (lf == std::string::npos) break;
    out.append(body, from, lf - from);
    out += "\r\n";
    from = lf + 1;
  }
  // The tail after the last line feed, which is empty when the body ends with one.
  out.append(body, from, std::string::npos);
  return out;
}

}  // namespace connector::patch
