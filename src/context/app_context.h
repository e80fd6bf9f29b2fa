// The compiled-in description of the application: product facts, the one window, the page's
// content security policy and the embedded page it serves.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "context/assets.h"

namespace connector::context {

inline constexpr std::string_view PRODUCT_NAME = "岚鸮 · 一键接入";
inline constexpr std::string_view APP_IDENTIFIER = "com.fernlark.connect";

// The origin the page is served from; navigation never leaves it.
inline constexpr std::string_view ASSET_SCHEME = "fernlark";
inline constexpr std::string_view ASSET_ORIGIN = "fernlark://app";

struct SemanticVersion {
  unsigned major = 0;
  unsigned minor = 0;
  unsigned patch = 0;
};

struct ProductInfo {
  std::string name;
  SemanticVersion version;
  std::string version_text;
  std::string authors;
  std::string description;
  std::string package_name;
};

struct WindowSettings {
  std::string label;
  std::string start_url;  // the page on the asset origin, or the development server
  std::string title;
  int width = 0;  // inner size at creation, logical pixels
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool centered = true;
  bool resizable = true;
};

// Directive name and its sources, in the order they are sent.
using PolicyDirectives = std::vector<std::pair<std::string, std::string>>;

struct AppContext {
  ProductInfo product;
  std::string identifier;
  WindowSettings window;
  PolicyDirectives security_policy;
  AssetRecord assets;
  std::string icon_png;  // empty when the logo could not be read: the window then has no icon
};

// "1.2.3" without pre-release or build parts, each part without leading zeros.
[[nodiscard]] std::expected<SemanticVersion, std::string> parse_semantic_version(
    std::string_view text);

// Builds the context around the embedded page. `dev_server_url`, given only by development
// builds, makes the window load the page from that server instead of the embedded copy.
[[nodiscard]] std::expected<AppContext, std::string> build_app_context(
    AssetRecord assets, std::optional<std::string> dev_server_url = std::nullopt);

// The Content-Security-Policy header sent with the asset under `key`: the directives joined by
// "; ", with that page's script hashes appended to script-src.
std::string content_security_policy_for(const AppContext& context, std::string_view key);

// Answers a request for `path` on the asset origin: the decompressed file with its MIME type and
// the policy, or a 404 naming the path. "/" stands for "/index.html".
AssetResponse serve_asset(const AppContext& context, std::string_view path);

// The 404 answer naming `what` (a path or a whole address), with the policy.
AssetResponse asset_not_found(const AppContext& context, std::string_view what);

}  // namespace connector::context
