// The page's files compiled into the program: Brotli streams under the absolute paths the page asks
// for, and how one request for such a path is answered.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace connector::context {

// One file of the page's build output, compressed as a Brotli stream (RFC 7932).
struct EmbeddedAsset {
  std::string_view key;  // absolute path, e.g. "/index.html"
  std::span<const std::uint8_t> brotli;
};

// A hash source that the policy adds to the script-src of one page, e.g. "'sha256-…'".
struct ScriptHash {
  std::string_view page_key;
  std::string_view source;
};

// The assets and the script hashes, produced together by one build of the page.
struct AssetRecord {
  std::span<const EmbeddedAsset> assets;
  std::span<const ScriptHash> script_hashes;
};

// The answer to one request on the asset scheme.
struct AssetResponse {
  int status = 200;
  std::string content_type;
  std::string content_security_policy;
  std::string body;
};

// The asset stored under exactly `key`, or nullptr.
const EmbeddedAsset* find_asset(const AssetRecord& record, std::string_view key);

// The MIME type sent for a key, from its extension ("application/octet-stream" when unknown).
std::string_view mime_type_for(std::string_view key);

// Decompresses one Brotli stream. Fails when the stream is damaged or truncated.
[[nodiscard]] std::expected<std::string, std::string> brotli_decompress(
    std::span<const std::uint8_t> stream);

}  // namespace connector::context
