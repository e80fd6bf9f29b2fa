// The application context and the asset scheme's answers, over a small asset table compressed here.
#include "context/app_context.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace connector::context {
namespace {

// Sizes the buffer from BrotliEncoderMaxCompressedSize with some slack, lets the encoder write
// back the bytes it used, and trims the buffer to that size.
std::vector<std::uint8_t> compress(std::string_view plain) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(plain.size()) + 16);
  std::size_t size = out.size();
  bool ok = BrotliEncoderCompress(
      BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
      reinterpret_cast<const std::uint8_t*>(plain.data()), &size, out.data());
  EXPECT_TRUE(ok);
  out.resize(size);
  return out;
}

const std::string INDEX = "<!doctype html><title>岚鸮 · 一键接入</title><div id=\"root\"></div>";
const std::string SCRIPT = "console.log('page');";
// The explicit length keeps all eight signature bytes. The 100 zero bytes mean the body must be
// compared as a sized string.
const std::string PNG = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(100, '\0');
// The script hash, already quoted as a policy source, that is expected only in the page's policy.
const std::string HASH = "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='";

struct Fixture {
  std::vector<std::uint8_t> index = compress(INDEX);
  std::vector<std::uint8_t> script = compress(SCRIPT);
  std::vector<std::uint8_t> png = compress(PNG);
  // Half of a valid stream. The 4000-byte input makes the stream long enough that halving it cuts
  // real data, so decoding fails rather than ending early.
  std::vector<std::uint8_t> damaged = [] {
    auto bytes = compress(std::string(4000, 'x') + "tail");
    bytes.resize(bytes.size() / 2);
    return bytes;
  }();
  std::vector<EmbeddedAsset> assets{
      {"/assets/broken.css", damaged},
      {"/assets/index-AbC123.js", script},
      {"/fernlark.png", png},
      {"/index.html", index},
  };
  // Only /index.html has a script hash, and every other path gets the policy without one.
  std::vector<ScriptHash> hashes{{"/index.html", HASH}};
  AssetRecord record() const { return AssetRecord{assets, hashes}; }
};

TEST(AppContext, DescribesTheProductAndItsOneWindow) {
  Fixture f;
  auto context = build_app_context(f.record());
  ASSERT_TRUE(context) << context.error();

  EXPECT_EQ(context->product.name, "岚鸮 · 一键接入");
  // The version fields come from the build's CONNECTOR_PROJECT_VERSION macros, so this test
  // follows the project version.
  EXPECT_EQ(context->product.version_text, CONNECTOR_PROJECT_VERSION);
  EXPECT_EQ(context->product.version.major, CONNECTOR_PROJECT_VERSION_MAJOR);
  EXPECT_EQ(context->product.version.minor, CONNECTOR_PROJECT_VERSION_MINOR);
  EXPECT_EQ(context->product.version.patch, CONNECTOR_PROJECT_VERSION_PATCH);
  EXPECT_EQ(context->product.description, "岚鸮 · 一键接入 — 本地 Claude Code / Codex API 配置器");
  EXPECT_EQ(context->product.package_name, "fernlark-connect");
  EXPECT_EQ(context->identifier, "com.fernlark.connect");

  const auto& window = context->window;
  EXPECT_EQ(window.label, "main");
  EXPECT_EQ(window.start_url, "fernlark://app/index.html");
  EXPECT_EQ(window.title, "岚鸮 · 一键接入");
  EXPECT_EQ(window.width, 740);
  EXPECT_EQ(window.height, 800);
  EXPECT_EQ(window.min_width, 380);
  EXPECT_EQ(window.min_height, 620);
  EXPECT_TRUE(window.centered);
  EXPECT_TRUE(window.resizable);

  // The window icon is the embedded logo.
  EXPECT_EQ(context->icon_png, PNG);
}

TEST(AppContext, DevelopmentServerReplacesTheStartPageOnly) {
  Fixture f;
  // A development URL replaces only start_url. The rest of the window is unchanged.
  auto context = build_app_context(f.record(), "http://127.0.0.1:1420/");
  ASSERT_TRUE(context);
  EXPECT_EQ(context->window.start_url, "http://127.0.0.1:1420/");
}

TEST(AppContext, MissingOrDamagedLogoLeavesTheWindowWithoutIcon) {
  Fixture f;
  // Erases by position, so the logo must stay third in Fixture::assets.
  f.assets.erase(f.assets.begin() + 2);
  auto without = build_app_context(f.record());
  ASSERT_TRUE(without);
  EXPECT_TRUE(without->icon_png.empty());

  // A logo that fails to decompress leaves the icon empty instead of failing the whole context.
  f.assets.push_back({"/fernlark.png", f.damaged});
  auto damaged = build_app_context(f.record());
  ASSERT_TRUE(damaged);
  EXPECT_TRUE(damaged->icon_png.empty());
}

TEST(AppContext, PolicyCarriesThePageScriptHashOnItsPageOnly) {
  Fixture f;
  auto context = build_app_context(f.record());
  ASSERT_TRUE(context);
  // The page's policy inserts HASH into script-src. Every other path gets the same policy without
  // it.
  EXPECT_EQ(content_security_policy_for(*context, "/index.html"),
            "default-src 'self'; script-src 'self' " + HASH +
                "; style-src 'self' 'unsafe-inline'; img-src 'self' data:");
  EXPECT_EQ(content_security_policy_for(*context, "/assets/index-AbC123.js"),
            "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src "
            "'self' data:");
}

TEST(AppContext, ServesEachAssetDecompressedWithItsTypeAndThePolicy) {
  Fixture f;
  auto context = build_app_context(f.record());
  ASSERT_TRUE(context);
  struct Case {
    const char* name;
    std::string_view path;
    int status;
    std::string_view type;
    std::string body;
    bool hashed;
  };
  // "/" serves the page. Other paths match exactly and with case, so a trailing slash or capitals
  // give 404. Unknown paths give a plain-text 404 naming the path, and a stream that fails to
  // decode gives a 500.
  const Case cases[] = {
      {"page", "/index.html", 200, "text/html; charset=utf-8", INDEX, true},
      {"root_is_the_page", "/", 200, "text/html; charset=utf-8", INDEX, true},
      {"script", "/assets/index-AbC123.js", 200, "text/javascript; charset=utf-8", SCRIPT, false},
      {"logo", "/fernlark.png", 200, "image/png", PNG, false},
      {"unknown_path", "/assets/index-other.js", 404, "text/plain; charset=utf-8",
       "404 未找到页面资源：/assets/index-other.js\n", false},
      {"no_prefix_matching", "/index.html/", 404, "text/plain; charset=utf-8",
       "404 未找到页面资源：/index.html/\n", false},
      {"case_matters", "/INDEX.html", 404, "text/plain; charset=utf-8",
       "404 未找到页面资源：/INDEX.html\n", false},
      {"damaged_stream", "/assets/broken.css", 500, "text/plain; charset=utf-8",
       "500 无法读取页面资源：/assets/broken.css\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto response = serve_asset(*context, c.path);
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.content_type, c.type);
    EXPECT_EQ(response.body, c.body);
    EXPECT_TRUE(
        response.content_security_policy.starts_with("default-src 'self'; script-src 'self'"));
    // Only the page responses, "/" included, carry the hash.
    EXPECT_EQ(response.content_security_policy.find(HASH) != std::string::npos, c.hashed);
  }
}

TEST(Assets, MimeTypesFollowTheExtension) {
  EXPECT_EQ(mime_type_for("/index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(mime_type_for("/assets/a.css"), "text/css; charset=utf-8");
  EXPECT_EQ(mime_type_for("/assets/a.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(mime_type_for("/a.svg"), "image/svg+xml");
  // Only a dot in the last path segment counts as an extension, so a dotted folder name gives the
  // octet-stream fallback.
  EXPECT_EQ(mime_type_for("/assets.d/readme"), "application/octet-stream");
  EXPECT_EQ(mime_type_for("/a.unknown"), "application/octet-stream");
}

TEST(Assets, BrotliRefusesDamagedAndTrailingData) {
  auto ok = compress("hello");
  auto plain = brotli_decompress(ok);
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, "hello");

  auto trailing = ok;
  trailing.push_back(0x00);
  // A single byte after a complete stream is refused rather than ignored.
  EXPECT_FALSE(brotli_decompress(trailing));
  // A long input, so that dropping the last byte truncates the stream rather than cutting padding.
  auto truncated = compress(std::string(5000, 'y') + "z");
  truncated.pop_back();
  EXPECT_FALSE(brotli_decompress(truncated));
  // Empty input is refused rather than decoded as empty text.
  EXPECT_FALSE(brotli_decompress(std::span<const std::uint8_t>()));
}

TEST(SemanticVersion, AcceptsPlainVersionsOnly) {
  auto v = parse_semantic_version("10.2.33");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->major, 10u);
  EXPECT_EQ(v->minor, 2u);
  EXPECT_EQ(v->patch, 33u);
  // Exactly three dot-separated decimal parts are accepted: no leading zeros, empty parts,
  // letters, suffix or surrounding white space.
  for (const char* bad :
       {"", "1", "1.2", "1.2.3.4", "01.2.3", "1..3", "1.2.x", "1.2.3-rc1", " 1.2.3"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_semantic_version(bad));
  }
}

}  // namespace
}  // namespace connector::context
