/*
 * Builds the Linux StartupPlatform: linux_startup_platform fills the function slots with the
 * helpers below, and captures the WebKit library name and the window module path from the options
 * in lambdas. The WebKit check loads the library for the rest of the process and reads its version
 * functions. The error dialog shows only when GTK can open a display. The thread runner hands the
 * body to a pthread and waits for it. The shell runner loads the window module and calls its entry
 * point; once that succeeds it ends the process itself instead of returning.
 */
#include "platform/linux/linux_platform.h"

#include <dlfcn.h>
#include <gtk/gtk.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>

namespace connector::platform {

namespace {

std::string last_dl_error() {
  const char* error = dlerror();
  // dlerror gives null when nothing has failed since the last call, so a fixed text stands in for
  // it.
  return error != nullptr ? error : "unknown error";
}

std::expected<std::string, std::string> loadable_webkit_version(const std::string& library) {
  // Kept loaded for the life of the process: the window module links against the same library.
  void* handle = dlopen(library.c_str(), RTLD_LAZY | RTLD_GLOBAL);
  if (handle == nullptr) return std::unexpected(last_dl_error());
  using VersionPart = unsigned (*)();
  auto major = reinterpret_cast<VersionPart>(dlsym(handle, "webkit_get_major_version"));
  auto minor = reinterpret_cast<VersionPart>(dlsym(handle, "webkit_get_minor_version"));
  auto micro = reinterpret_cast<VersionPart>(dlsym(handle, "webkit_get_micro_version"));
  // If any one of the three is missing, the library is refused, even though it loaded.
  if (major == nullptr || minor == nullptr || micro == nullptr) {
    return std::unexpected(library + " has no version functions");
  }
  std::string version =
      std::to_string(major()) + "." + std::to_string(minor()) + "." + std::to_string(micro());
  // The functions are called again rather than their results kept. For example, 2.38 fails because
  // its major is 2 and 38 < 40; 2.40.0 and 3.0 pass.
  if (major() < MIN_WEBKIT_MAJOR || (major() == MIN_WEBKIT_MAJOR && minor() < MIN_WEBKIT_MINOR)) {
    return std::unexpected("WebKitGTK " + version + " is older than 2.40");
  }
  return version;
}

void show_gtk_error_dialog(const std::string& title, const std::string& text) {
  // No display: the caller's line on standard error is all the user gets.
  if (!gtk_init_check(nullptr, nullptr)) return;
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                             GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_dialog_run(GTK_DIALOG(dialog));
  // Destroying the dialog and then running pending events lets it vanish from the screen before
  // the caller goes on.
  gtk_widget_destroy(dialog);
  while (gtk_events_pending()) gtk_main_iteration();
}

void write_line_to_stderr(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

void* thread_trampoline(void* arg) {
  // The unique_ptr takes over the heap copy made by run_on_sized_thread and deletes it when the
  // body returns.
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
  (*body)();
  return nullptr;
}

std::expected<void, std::string> run_on_sized_thread(std::size_t stack_bytes,
                                                     std::function<void()> body) {
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0) return std::unexpected(std::strerror(rc));
  // If this fails, pthread_create is skipped and the same code becomes the error; glibc refuses
  // sizes below PTHREAD_STACK_MIN with EINVAL.
  int rc = pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread{};
  auto owned = std::make_unique<std::function<void()>>(std::move(body));
  // Until the thread exists, `owned` still holds the body, so a failed create frees it on return.
  if (rc == 0) rc = pthread_create(&thread, &attr, &thread_trampoline, owned.get());
  pthread_attr_destroy(&attr);
  if (rc != 0)
    return std::unexpected(std::system_category().message(rc) + " (os error " + std::to_string(rc) +
                           ")");
  owned.release();  // the thread owns it now
  // The name has 11 characters, within Linux's limit of 15 for thread names.
  pthread_setname_np(thread, "app-context");
  pthread_join(thread, nullptr);
  return {};
}

std::expected<void, std::string> run_shell_module(const std::filesystem::path& module,
                                                  ShellLaunch& launch) {
  // RTLD_NOW makes unresolved symbols fail here, while the error can still be reported, rather
  // than in the middle of the window's run.
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return std::unexpected("无法加载窗口组件：" + last_dl_error());
  auto entry = reinterpret_cast<ShellEntryPoint>(dlsym(handle, SHELL_ENTRY_POINT));
  if (entry == nullptr) return std::unexpected("窗口组件不完整：" + last_dl_error());
  std::string error;
  if (!entry(&launch, &error)) return std::unexpected(error);
  // The window has closed and the event loop has ended: so does the process, at once. Commands
  // still running on workers (a discovery waiting on the relay among them) are abandoned; none of
  // them writes a file, and the state they use must not be torn down under them.
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace

std::filesystem::path executable_dir() {
  std::error_code ec;
  // If /proc cannot be read, the working folder stands in, which may not hold the executable.
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::current_path() : self.parent_path();
}

StartupPlatform linux_startup_platform(LinuxPlatformOptions options) {
  StartupPlatform platform;
  // The library name is copied into the lambda, so the options need not outlive the platform.
  platform.webview_runtime_version = [library = options.webkit_library] {
    return loadable_webkit_version(library);
  };
  platform.show_error_dialog = show_gtk_error_dialog;
  platform.write_error_line = write_line_to_stderr;
  platform.run_on_thread = run_on_sized_thread;
  platform.run_shell = [module = options.shell_module](ShellLaunch& launch) {
    return run_shell_module(module, launch);
  };
  return platform;
}

}  // namespace connector::platform
