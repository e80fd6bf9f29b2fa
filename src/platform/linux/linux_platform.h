// The start-up services on Linux: WebKitGTK found with dlopen, a GTK error dialog, pthreads with a
// chosen stack size, and the window module loaded from beside the executable.
#pragma once

#include <filesystem>
#include <string>

#include "platform/startup_platform.h"

namespace connector::platform {

inline constexpr const char* WEBKIT_LIBRARY = "libwebkit2gtk-4.1.so.0";
inline constexpr const char* SHELL_MODULE_NAME = "libfernlark-connect-window.so";
// The oldest WebKitGTK with script messages that take a reply.
inline constexpr unsigned MIN_WEBKIT_MAJOR = 2;
inline constexpr unsigned MIN_WEBKIT_MINOR = 40;

struct LinuxPlatformOptions {
  std::string webkit_library = WEBKIT_LIBRARY;
  std::filesystem::path shell_module;  // the window module's file
};

// The folder holding the running executable.
std::filesystem::path executable_dir();

StartupPlatform linux_startup_platform(LinuxPlatformOptions options);

}  // namespace connector::platform
