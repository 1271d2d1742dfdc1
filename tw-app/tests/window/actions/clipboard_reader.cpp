// Prints what another program holds on the X11 clipboard: its text, or the bytes of one MIME
// type. The tests read the window's clipboard through it, across processes, as other
// programs do.
#include <gtk/gtk.h>

#include <cstdio>
#include <string>

namespace {

struct Read {
  GMainLoop* loop;
  int status = 1;
};

void done_text(GObject* source, GAsyncResult* result, gpointer data) {
  auto* read = static_cast<Read*>(data);
  if (gchar* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr)) {
    std::fputs(text, stdout);
    g_free(text);
    read->status = 0;
  }
  g_main_loop_quit(read->loop);
}

void done_splice(GObject* source, GAsyncResult* result, gpointer data) {
  auto* read = static_cast<Read*>(data);
  if (g_output_stream_splice_finish(G_OUTPUT_STREAM(source), result, nullptr) >= 0) {
    GBytes* bytes = g_memory_output_stream_steal_as_bytes(G_MEMORY_OUTPUT_STREAM(source));
    gsize size = 0;
    const void* raw = g_bytes_get_data(bytes, &size);
    std::fwrite(raw, 1, size, stdout);
    g_bytes_unref(bytes);
    read->status = 0;
  }
  g_object_unref(source);
  g_main_loop_quit(read->loop);
}

// The bytes come in through the main loop, so they are read asynchronously.
void done_stream(GObject* source, GAsyncResult* result, gpointer data) {
  auto* read = static_cast<Read*>(data);
  GInputStream* stream = gdk_clipboard_read_finish(GDK_CLIPBOARD(source), result, nullptr, nullptr);
  if (stream == nullptr) return g_main_loop_quit(read->loop);
  GOutputStream* out = g_memory_output_stream_new_resizable();
  g_output_stream_splice_async(out, stream,
                               GOutputStreamSpliceFlags(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE |
                                                        G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
                               G_PRIORITY_DEFAULT, nullptr, done_splice, read);
  g_object_unref(stream);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init();
  GdkClipboard* clipboard = gdk_display_get_clipboard(gdk_display_get_default());
  Read read{g_main_loop_new(nullptr, FALSE)};
  g_timeout_add_seconds(5, [](gpointer loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); return G_SOURCE_REMOVE; },
                        read.loop);
  if (argc > 1) {
    const char* types[] = {argv[1], nullptr};
    gdk_clipboard_read_async(clipboard, types, G_PRIORITY_DEFAULT, nullptr, done_stream, &read);
  } else {
    gdk_clipboard_read_text_async(clipboard, nullptr, done_text, &read);
  }
  g_main_loop_run(read.loop);
  g_main_loop_unref(read.loop);
  return read.status;
}
