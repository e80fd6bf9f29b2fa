// Lookup, MIME types and Brotli decompression of the embedded page files.
#include "context/assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>

namespace connector::context {

namespace {

struct MimeEntry {
  std::string_view extension;
  std::string_view type;
};

// Matched exactly and case-sensitively against the whole last extension, so ".woff" never matches
// a ".woff2" file and the order of the table does not matter.
constexpr std::array<MimeEntry, 11> MIME_TYPES = {{
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json"},
    {".png", "image/png"},
    {".svg", "image/svg+xml"},
    {".ico", "image/x-icon"},
    {".woff2", "font/woff2"},
    {".woff", "font/woff"},
    {".txt", "text/plain; charset=utf-8"},
}};

}  // namespace

// A linear search in record order, comparing keys exactly; the pointer refers into the record's
// span and is null when no key matches.
const EmbeddedAsset* find_asset(const AssetRecord& record, std::string_view key) {
  auto it = std::find_if(record.assets.begin(), record.assets.end(),
                         [&](const EmbeddedAsset& asset) { return asset.key == key; });
  return it == record.assets.end() ? nullptr : &*it;
}

std::string_view mime_type_for(std::string_view key) {
  auto slash = key.rfind('/');
  // The extension comes from the last path segment only: "/assets/app.min.js" gives ".js", while
  // "/v1.2/LICENSE" has none and gets the octet-stream type.
  auto name = slash == std::string_view::npos ? key : key.substr(slash + 1);
  auto dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    auto extension = name.substr(dot);
    for (const auto& entry : MIME_TYPES) {
      if (entry.extension == extension) return entry.type;
    }
  }
  return "application/octet-stream";
}

std::expected<std::string, std::string> brotli_decompress(std::span<const std::uint8_t> stream) {
  // The unique_ptr frees the decoder on every return path.
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::unexpected(std::string("brotli: out of memory"));

  std::string out;
  // Output is produced 64 KiB at a time, and each pass appends whatever the decoder wrote.
  std::array<std::uint8_t, 64 * 1024> buffer;
  const std::uint8_t* next_in = stream.data();
  std::size_t available_in = stream.size();
  for (;;) {
    std::uint8_t* next_out = buffer.data();
    std::size_t available_out = buffer.size();
    auto result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                &available_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes left over after a complete stream are refused rather than ignored.
        if (available_in != 0)
          return std::unexpected(std::string("brotli: data after the end of the stream"));
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      // The whole stream was offered at once, so a request for more input means it ends early.
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        return std::unexpected(std::string("brotli: truncated stream"));
      case BROTLI_DECODER_RESULT_ERROR:
        return std::unexpected(std::string("brotli: ") +
                               BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get())));
    }
  }
}

}  // namespace connector::context
