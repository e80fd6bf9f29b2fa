// The window shell: one GTK window whose WebKit view loads the embedded page over the asset
// scheme and carries the page's command calls to the handler and their answers back.
#include <EGL/egl.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "context/app_context.h"
#include "platform/shell_launch.h"

namespace connector::shell {

namespace {

constexpr const char* BRIDGE_HANDLER = "connector";
constexpr const char* NO_ANSWER_TEXT = "命令没有返回结果。";
constexpr const char* BAD_CALL_TEXT = "无效的命令调用。";
constexpr gint64 SHUTDOWN_WAIT_US = 3 * G_USEC_PER_SEC;

// Injected at document start into the top frame. The page sees `isDesktopShell` and
// `desktopBridge.invoke`; a failed call rejects with the plain error text, not an Error object.
// A result comes over as its JSON text and is parsed here: WebKit's own conversion of a value
// does not keep the order of an object's members.
constexpr const char* BRIDGE_SCRIPT = R"JS((() => {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const port = handlers && handlers.connector;
  if (!port) return;
  const post = port.postMessage.bind(port);
  const unwrap = (error) => {
    throw error !== null && typeof error === 'object' && typeof error.message === 'string' ? error.message : error;
  };
  const parse = (text) => {
    try {
      return JSON.parse(text);
    } catch (error) {
      throw '命令的结果不是有效的 JSON。';
    }
  };
  const invoke = (name, args) => {
    let argsJson;
    try {
      argsJson = JSON.stringify(args === undefined ? {} : args);
    } catch (error) {
      return Promise.reject(error && typeof error.message === 'string' ? error.message : String(error));
    }
    return post([String(name), argsJson === undefined ? '{}' : argsJson]).then(parse, unwrap);
  };
  const fixed = { configurable: false, enumerable: false, writable: false };
  Object.defineProperty(window, 'desktopBridge', { ...fixed, value: Object.freeze({ invoke }) });
  Object.defineProperty(window, 'isDesktopShell', { ...fixed, value: true });
})();)JS";

struct Shell {
  platform::ShellLaunch* launch = nullptr;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::string asset_prefix;  // "fernlark://app/"
  std::string dev_prefix;    // the development server, when the page comes from there
};

// Runs `task` on the main loop: at once when called there, else queued.
void run_on_main_loop(std::function<void()> task) {
  auto* owned = new std::function<void()>(std::move(task));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      owned, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// One bridge call waiting for its answer. The WebKit objects are touched on the main loop only;
// a call whose handler never answers is answered with an error when the last copy of its reply
// function goes away, so the page's promise never hangs.
struct PendingCall {
  WebKitScriptMessageReply* reply;  // owned reference
  JSCContext* js;                   // owned reference
  std::atomic<bool> answered{false};

  PendingCall(WebKitScriptMessageReply* r, JSCContext* j)
      : reply(webkit_script_message_reply_ref(r)), js(JSC_CONTEXT(g_object_ref(j))) {}
  PendingCall(const PendingCall&) = delete;
  PendingCall& operator=(const PendingCall&) = delete;
  ~PendingCall() {
    bool unanswered = !answered.load();
    run_on_main_loop([reply = reply, js = js, unanswered] {
      if (unanswered) webkit_script_message_reply_return_error_message(reply, NO_ANSWER_TEXT);
      webkit_script_message_reply_unref(reply);
      g_object_unref(js);
    });
  }
};

void deliver(const PendingCall& call, bool ok, const std::string& payload) {
  if (!ok) {
    webkit_script_message_reply_return_error_message(call.reply, payload.c_str());
    return;
  }
  GBytes* bytes = g_bytes_new(payload.data(), payload.size());
  JSCValue* text = jsc_value_new_string_from_bytes(call.js, bytes);
  g_bytes_unref(bytes);
  webkit_script_message_reply_return_value(call.reply, text);
  g_object_unref(text);
}

platform::CallReply reply_function(std::shared_ptr<PendingCall> call) {
  return [call](bool ok, std::string payload) {
    if (call->answered.exchange(true)) return;
    run_on_main_loop([call, ok, payload = std::move(payload)] { deliver(*call, ok, payload); });
  };
}

// The text of element `index` of the message array, or nothing.
bool string_at(JSCValue* message, unsigned index, std::string& out) {
  JSCValue* item = jsc_value_object_get_property_at_index(message, index);
  bool is_string = item != nullptr && jsc_value_is_string(item);
  if (is_string) {
    // As bytes: a C string would end at a NUL, and a command name is matched byte for byte.
    GBytes* bytes = jsc_value_to_string_as_bytes(item);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    out.assign(data != nullptr ? data : "", size);
    g_bytes_unref(bytes);
  }
  if (item != nullptr) g_object_unref(item);
  return is_string;
}

gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* message,
                           WebKitScriptMessageReply* reply, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  std::string name;
  std::string args_json;
  if (!jsc_value_is_array(message) || !string_at(message, 0, name) ||
      !string_at(message, 1, args_json)) {
    webkit_script_message_reply_return_error_message(reply, BAD_CALL_TEXT);
    return TRUE;
  }
  auto call = std::make_shared<PendingCall>(reply, jsc_value_get_context(message));
  bool handled = shell->launch->handler(name, args_json, reply_function(call));
  if (!handled) {
    call->answered = true;
    std::string text = "未知的命令：" + name;
    webkit_script_message_reply_return_error_message(reply, text.c_str());
  }
  return TRUE;
}

void on_asset_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  context::AssetResponse response;
  if (uri.starts_with(shell->asset_prefix) && path != nullptr) {
    response = context::serve_asset(*shell->launch->context, path);
  } else {
    // Another host on the scheme: nothing is served there.
    response = context::asset_not_found(*shell->launch->context, uri);
  }

  GBytes* bytes = g_bytes_new(response.body.data(), response.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* answer =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(response.body.size()));
  webkit_uri_scheme_response_set_status(answer, static_cast<guint>(response.status), nullptr);
  // With custom headers set, WebKit takes the MIME type from them only.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", response.content_type.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy",
                              response.content_security_policy.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(answer, headers);
  webkit_uri_scheme_request_finish_with_response(request, answer);
  g_object_unref(answer);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

bool is_allowed_navigation(const Shell& shell, std::string_view uri) {
  return uri.starts_with(shell.asset_prefix) ||
         (!shell.dev_prefix.empty() && uri.starts_with(shell.dev_prefix));
}

// Every script in the page can reach the bridge, so the view never leaves the page's origin.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri != nullptr && is_allowed_navigation(*shell, uri)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Large enough for any title bar or task switcher. The logo has 512 pixels a side, which GTK
// would keep, with copies in other sizes, for the life of the window.
constexpr int ICON_PIXELS = 128;

void on_icon_size_prepared(GdkPixbufLoader* loader, int width, int height, gpointer) {
  const int longest = std::max(width, height);
  if (longest <= ICON_PIXELS) return;
  gdk_pixbuf_loader_set_size(loader, std::max(1, width * ICON_PIXELS / longest),
                             std::max(1, height * ICON_PIXELS / longest));
}

void set_window_icon(GtkWindow* window, const std::string& png) {
  if (png.empty()) return;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (loader == nullptr) return;
  g_signal_connect(loader, "size-prepared", G_CALLBACK(on_icon_size_prepared), nullptr);
  bool written = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()),
                                         png.size(), nullptr);
  bool closed = gdk_pixbuf_loader_close(loader, nullptr);
  if (written && closed) {
    if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_icon(window, icon);
  }
  g_object_unref(loader);
}

#ifdef CONNECTOR_TEST_BUILD
WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<Shell*>(data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  const auto& version = shell->launch->context->product.version;
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, shell->launch->context->product.package_name.c_str());
  webkit_application_info_set_version(info, static_cast<guint64>(version.major),
                                      static_cast<guint64>(version.minor),
                                      static_cast<guint64>(version.patch));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), shell);
}
#endif

// Whether any thread of this process still has a child process (WebKit's helpers among them).
bool has_child_processes() {
  GDir* tasks = g_dir_open("/proc/self/task", 0, nullptr);
  if (tasks == nullptr) return false;
  bool found = false;
  while (const char* task = g_dir_read_name(tasks)) {
    gchar* path = g_build_filename("/proc/self/task", task, "children", nullptr);
    gchar* children = nullptr;
    if (g_file_get_contents(path, &children, nullptr, nullptr)) {
      found = found || children[0] != '\0';
      g_free(children);
    }
    g_free(path);
    if (found) break;
  }
  g_dir_close(tasks);
  return found;
}

// Ends the page's session before the process ends: dropping the last reference to the web context
// closes its storage, and WebKit's helper processes write the page's local storage as they end.
// Waits for them, within a bound, so a change made just before closing the window survives.
void close_web_context(WebKitWebContext* web_context) {
  g_object_unref(web_context);
  gint64 deadline = g_get_monotonic_time() + SHUTDOWN_WAIT_US;
  while (has_child_processes() && g_get_monotonic_time() < deadline) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(2000);
  }
}

// A single local page: no GPU compositing (its GL set-up costs start-up time and tens of MiB in
// every process), and nothing meant for browsing.
void tune_settings(WebKitSettings* settings) {
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_object_set(settings, "enable-page-cache", FALSE, "enable-webgl", FALSE, "enable-webaudio",
               FALSE, "enable-media", FALSE, "enable-mediasource", FALSE, "enable-smooth-scrolling",
               FALSE, nullptr);
}

std::string origin_prefix(const std::string& url) {
  // scheme://host[:port]/
  auto scheme_end = url.find("://");
  if (scheme_end == std::string::npos) return url;
  auto path_start = url.find('/', scheme_end + 3);
  return path_start == std::string::npos ? url + "/" : url.substr(0, path_start + 1);
}

// The window process only shows what the web process has drawn on the CPU, yet GTK and WebKit
// would each load and set up the GL driver in it: with software GL that is most of a tenth of a
// second and 25 MiB. Call before GTK starts. The web process still gets the GL driver it needs:
// the EGL library reads the vendor list once per process, and the child processes inherit the
// environment as it was.
void keep_gl_out_of_window_process() {
  g_setenv("GDK_GL", "disable", TRUE);
  constexpr const char* VENDOR_FILES = "__EGL_VENDOR_LIBRARY_FILENAMES";
  gchar* vendors = g_strdup(g_getenv(VENDOR_FILES));
  g_setenv(VENDOR_FILES, "", TRUE);
  eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);  // loads the (empty) vendor list now
  if (vendors != nullptr) {
    g_setenv(VENDOR_FILES, vendors, TRUE);
  } else {
    g_unsetenv(VENDOR_FILES);
  }
  g_free(vendors);
}

bool run_window(platform::ShellLaunch& launch, std::string& error) {
  keep_gl_out_of_window_process();
  // One small local page: the interpreter runs it quickly enough, and without the JIT the web
  // process needs about 10 MiB less. A value set by the user stays.
  g_setenv("JSC_useJIT", "false", FALSE);
  if (!gtk_init_check(nullptr, nullptr)) {
    error = "无法连接到图形显示，请在桌面会话中打开。";
    return false;
  }
  const context::AppContext& app = *launch.context;
  static Shell shell;
  shell.launch = &launch;
  shell.asset_prefix = std::string(context::ASSET_ORIGIN) + "/";
  if (!app.window.start_url.starts_with(shell.asset_prefix))
    shell.dev_prefix = origin_prefix(app.window.start_url);

  g_set_prgname(app.product.package_name.c_str());
  g_set_application_name(app.product.name.c_str());

  // The page's local storage lives here and survives restarts.
  gchar* data_dir =
      g_build_filename(g_get_user_data_dir(), app.identifier.c_str(), "webview", nullptr);
  gchar* cache_dir =
      g_build_filename(g_get_user_cache_dir(), app.identifier.c_str(), "webview", nullptr);
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
  g_free(data_dir);
  g_free(cache_dir);
  WebKitWebContext* web_context = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);
  // The smallest memory cache: with none at all (the document-viewer model) every image element
  // decodes a picture of its own, and the logo stands three times on the first screen.
  webkit_web_context_set_cache_model(web_context, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
  webkit_web_context_set_spell_checking_enabled(web_context, FALSE);
  webkit_web_context_register_uri_scheme(web_context, std::string(context::ASSET_SCHEME).c_str(),
                                         on_asset_request, &shell, nullptr);

  bool automation = false;
#ifdef CONNECTOR_TEST_BUILD
  // Only test builds let WebDriver drive the window.
  if (g_getenv("WEBKIT_INSPECTOR_SERVER") != nullptr) {
    automation = true;
    webkit_web_context_set_automation_allowed(web_context, TRUE);
    g_signal_connect(web_context, "automation-started", G_CALLBACK(on_automation_started), &shell);
  }
#endif

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, BRIDGE_HANDLER,
                                                                         nullptr);
  g_signal_connect(content,
                   (std::string("script-message-with-reply-received::") + BRIDGE_HANDLER).c_str(),
                   G_CALLBACK(on_bridge_message), &shell);
  WebKitUserScript* bridge =
      webkit_user_script_new(BRIDGE_SCRIPT, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, bridge);
  webkit_user_script_unref(bridge);

  shell.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                            "user-content-manager", content,
                                            "is-controlled-by-automation", automation, nullptr));
  g_object_unref(content);
  tune_settings(webkit_web_view_get_settings(shell.view));
  g_signal_connect(shell.view, "decide-policy", G_CALLBACK(on_decide_policy), &shell);
  // Starts WebKit's processes: the window is built while they load.
  webkit_web_view_load_uri(shell.view, app.window.start_url.c_str());

  shell.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(shell.window);
  gtk_window_set_title(window, app.window.title.c_str());
  gtk_window_set_default_size(window, app.window.width, app.window.height);
  GdkGeometry limits{};
  limits.min_width = app.window.min_width;
  limits.min_height = app.window.min_height;
  gtk_window_set_geometry_hints(window, nullptr, &limits, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(window, app.window.resizable);
  if (app.window.centered) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  set_window_icon(window, app.icon_png);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(shell.view));
  g_signal_connect(shell.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  // window.close() from the page, or the end of a WebDriver session.
  g_signal_connect_swapped(shell.view, "close", G_CALLBACK(gtk_widget_destroy), shell.window);

  gtk_widget_show_all(shell.window);
  gtk_widget_grab_focus(GTK_WIDGET(shell.view));
  gtk_main();

  close_web_context(web_context);
  return true;
}

}  // namespace

}  // namespace connector::shell

extern "C" __attribute__((visibility("default"))) bool connector_shell_run(
    connector::platform::ShellLaunch* launch, std::string* error) {
  return connector::shell::run_window(*launch, *error);
}
