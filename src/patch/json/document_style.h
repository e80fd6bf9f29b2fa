// The layout of a JSON client file that a re-print keeps: indentation unit, line ends, final line
// end and byte-order mark.
#pragma once

#include <string>
#include <string_view>

#include "json/value.h"

namespace connector::patch {

struct DocumentStyle {
  std::string indent = "  ";   // a run of spaces or a run of tabs
  bool final_newline = false;  // the text ended with a line feed
  bool crlf = false;           // the text held a carriage return followed by a line feed
  bool bom = false;            // the text began with U+FEFF
};

// Two spaces, no final line end, line feeds only, no byte-order mark.
DocumentStyle default_json_style();

// The layout of `text`, the file's text after its byte-order mark (so `bom` is left false). The
// unit comes from the first line after the first that is indented by spaces alone or by tabs
// alone; lines that are blank, not indented or indented by a mix are skipped; two spaces when no
// line decides.
DocumentStyle detect_json_style(std::string_view text);

// The document printed one member or element per line, indented by the style's unit, then the
// style's final line end, CR LF line ends and byte-order mark.
std::string print_json_document(const json::Value& root, const DocumentStyle& style,
                                std::size_t size_hint = 0);

}  // namespace connector::patch
