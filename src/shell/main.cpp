// The desktop program's entry: the Linux start-up services, the embedded page, then start-up.
#include <cstdlib>
#include <optional>
#include <string>

#include "lib/startup.h"
#include "platform/linux/linux_platform.h"
#include "platform/system.h"
#include "shell/embedded_assets.h"
#include "storage/client_paths.h"

namespace connector::shell {

namespace {

std::optional<std::string> dev_server_url() {
#ifdef CONNECTOR_DEV_SERVER_URL
  return std::string(CONNECTOR_DEV_SERVER_URL);
#else
  return std::nullopt;
#endif
}

}  // namespace

int main_routine() {
#ifndef CONNECTOR_TEST_BUILD
  // An inherited inspector variable would open a listening port into the page; only test builds
  // let WebDriver in that way.
  unsetenv("WEBKIT_INSPECTOR_SERVER");
  unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
#endif
  platform::LinuxPlatformOptions options;
  options.shell_module = platform::executable_dir() / platform::SHELL_MODULE_NAME;
#ifdef CONNECTOR_TEST_BUILD
  // Lets tests show the missing-runtime path on a machine that has the runtime.
  if (const char* library = std::getenv("CONNECTOR_TEST_WEBKIT_LIBRARY"))
    options.webkit_library = library;
#endif

  lib::StartupSteps steps;
  steps.resolve_client_paths = [] {
    return storage::resolve_client_paths(platform::system_platform());
  };
  steps.build_app_context = [] {
    return lib::context_thread_main(embedded_asset_record(), dev_server_url());
  };
  return lib::run(platform::linux_startup_platform(std::move(options)), steps);
}

}  // namespace connector::shell

int main() { return connector::shell::main_routine(); }
