// The application context: constants of the product and its window, the page's policy, and the
// asset scheme's answers.
#include "context/app_context.h"

#include <charconv>

#include "context/version.h"

namespace connector::context {

namespace {

constexpr std::string_view VERSION_TEXT = PRODUCT_VERSION;
constexpr std::string_view DESCRIPTION = "岚鸮 · 一键接入 — 本地 Claude Code / Codex API 配置器";
constexpr std::string_view PACKAGE_NAME = "fernlark-connect";
constexpr std::string_view LOGO_KEY = "/fernlark.png";
constexpr std::string_view INDEX_KEY = "/index.html";

// The bridge uses WebKit script messages, so no connect-src beyond default-src is needed.
PolicyDirectives default_policy() {
  return {
      {"default-src", "'self'"},
      {"script-src", "'self'"},
      {"style-src", "'self' 'unsafe-inline'"},
      {"img-src", "'self' data:"},
  };
}

}  // namespace

std::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text) {
  unsigned parts[3] = {0, 0, 0};
  std::string_view rest = text;
  for (int i = 0; i < 3; ++i) {
    auto end = i < 2 ? rest.find('.') : rest.size();
    if (end == std::string_view::npos)
      return std::unexpected("invalid version: " + std::string(text));
    auto part = rest.substr(0, end);
    if (part.empty() || (part.size() > 1 && part[0] == '0')) {
      return std::unexpected("invalid version: " + std::string(text));
    }
    // from_chars also refuses a part too large for unsigned, reporting result_out_of_range.
    auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), parts[i]);
    if (ec != std::errc() || ptr != part.data() + part.size()) {
      return std::unexpected("invalid version: " + std::string(text));
    }
    rest = i < 2 ? rest.substr(end + 1) : std::string_view();
  }
  return SemanticVersion{parts[0], parts[1], parts[2]};
}

std::expected<AppContext, std::string> build_app_context(
    AssetRecord assets, std::optional<std::string> dev_server_url) {
  // A VERSION_TEXT that does not parse fails the whole context before any window setting is made.
  auto version = parse_semantic_version(VERSION_TEXT);
  if (!version) return std::unexpected(version.error());

  AppContext context;
  context.product = ProductInfo{std::string(PRODUCT_NAME), *version,
                                std::string(VERSION_TEXT), "",
                                std::string(DESCRIPTION),  std::string(PACKAGE_NAME)};
  context.identifier = std::string(APP_IDENTIFIER);
  // start_url is the dev server URL when one is given, otherwise ASSET_ORIGIN followed by
  // "/index.html".
  context.window = WindowSettings{
      .label = "main",
      .start_url =
          dev_server_url ? *dev_server_url : std::string(ASSET_ORIGIN) + std::string(INDEX_KEY),
      .title = std::string(PRODUCT_NAME),
      .width = 740,
      .height = 800,
      .min_width = 380,
      .min_height = 620,
      .centered = true,
      .resizable = true,
  };
  context.security_policy = default_policy();
  // The record is kept whole so serve_asset can later find and decompress each page.
  context.assets = assets;
  // A logo that cannot be read only costs the window its icon.
  if (const auto* logo = find_asset(assets, LOGO_KEY)) {
    if (auto png = brotli_decompress(logo->brotli)) context.icon_png = std::move(*png);
  }
  return context;
}

// Directives come out in the policy's order, joined by "; ". Only script-src gains, after its
// listed sources, each hash source registered for this page key.
std::string content_security_policy_for(const AppContext& context, std::string_view key) {
  std::string policy;
  for (const auto& [directive, sources] : context.security_policy) {
    if (!policy.empty()) policy += "; ";
    policy += directive;
    policy += ' ';
    policy += sources;
    // A key with no registered hashes gets script-src with its listed sources only.
    if (directive == "script-src") {
      for (const auto& hash : context.assets.script_hashes) {
        if (hash.page_key == key) {
          policy += ' ';
          policy += hash.source;
        }
      }
    }
  }
  return policy;
}

AssetResponse serve_asset(const AppContext& context, std::string_view path) {
  // The root path is treated as "/index.html" both for the content and for the script hashes in
  // the policy.
  std::string_view key = path == "/" ? INDEX_KEY : path;
  AssetResponse response;
  // Computed before the lookup, so a 500 answer carries this policy too, while a 404 gets the one
  // built in asset_not_found.
  response.content_security_policy = content_security_policy_for(context, key);
  const auto* asset = find_asset(context.assets, key);
  if (asset != nullptr) {
    // A stored asset that fails to decompress answers 500 naming the requested path, not 404.
    if (auto body = brotli_decompress(asset->brotli)) {
      response.status = 200;
      // The type comes from the key, so "/" is typed as "/index.html".
      response.content_type = std::string(mime_type_for(key));
      response.body = std::move(*body);
      return response;
    }
    response.status = 500;
    response.content_type = "text/plain; charset=utf-8";
    response.body = "500 无法读取页面资源：" + std::string(path) + "\n";
    return response;
  }
  return asset_not_found(context, path);
}

AssetResponse asset_not_found(const AppContext& context, std::string_view what) {
  AssetResponse response;
  response.status = 404;
  response.content_type = "text/plain; charset=utf-8";
  // Built with the empty key rather than `what`, so hashes registered for the missing path are not
  // added.
  response.content_security_policy = content_security_policy_for(context, "");
  response.body = "404 未找到页面资源：" + std::string(what) + "\n";
  return response;
}

}  // namespace connector::context
