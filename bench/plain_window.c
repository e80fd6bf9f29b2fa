/* The reference for the window benchmark: the plainest WebKitGTK window, every setting at its
 * default, showing the same built page. The page's files are served from a folder over the same
 * custom scheme the program uses, since the page asks for its assets by absolute path.
 *
 * Usage: plain_window PAGE_DIR TITLE WIDTH HEIGHT */
#include <gtk/gtk.h>
#include <stdlib.h>
#include <string.h>
#include <webkit2/webkit2.h>

static const char* page_dir;

static const char* content_type(const char* path) {
  if (g_str_has_suffix(path, ".html")) return "text/html";
  if (g_str_has_suffix(path, ".js")) return "text/javascript";
  if (g_str_has_suffix(path, ".css")) return "text/css";
  if (g_str_has_suffix(path, ".png")) return "image/png";
  if (g_str_has_suffix(path, ".svg")) return "image/svg+xml";
  if (g_str_has_suffix(path, ".woff2")) return "font/woff2";
  return "application/octet-stream";
}

static void on_request(WebKitURISchemeRequest* request, gpointer unused) {
  (void)unused;
  const char* path = webkit_uri_scheme_request_get_path(request);
  gchar* file = g_build_filename(page_dir, path, NULL);
  gchar* body = NULL;
  gsize size = 0;
  if (strstr(path, "..") == NULL && g_file_get_contents(file, &body, &size, NULL)) {
    GInputStream* stream = g_memory_input_stream_new_from_data(body, (gssize)size, g_free);
    webkit_uri_scheme_request_finish(request, stream, (gint64)size, content_type(path));
    g_object_unref(stream);
  } else {
    GError* error = g_error_new_literal(G_FILE_ERROR, G_FILE_ERROR_NOENT, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
  }
  g_free(file);
}

int main(int argc, char** argv) {
  if (argc != 5) {
    g_printerr("usage: %s PAGE_DIR TITLE WIDTH HEIGHT\n", argv[0]);
    return 2;
  }
  page_dir = argv[1];
  gtk_init(&argc, &argv);
  webkit_web_context_register_uri_scheme(webkit_web_context_get_default(), "fernlark", on_request,
                                         NULL, NULL);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), argv[2]);
  gtk_window_set_default_size(GTK_WINDOW(window), atoi(argv[3]), atoi(argv[4]));
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "fernlark://app/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
