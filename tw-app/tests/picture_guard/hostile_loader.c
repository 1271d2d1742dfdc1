/* A pixbuf loader that misbehaves on purpose, for the decoder helper's kill, time-out and
 * answer-bound roads. Its pictures are GIMP files to GIO's type sniffing (which picks the
 * loader), no installed loader takes those, and the letter after "gimp xcf file" says what to do:
 *   C  crashes             S  spins forever           F  floods standard output
 *   L  writes an answer frame of its own that claims a terabyte */
#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

typedef struct {
  GdkPixbufModuleSizeFunc size_func;
  GdkPixbufModulePreparedFunc prepared_func;
  GdkPixbufModuleUpdatedFunc updated_func;
  gpointer user_data;
  GByteArray *bytes;
} Context;

static gpointer begin_load(GdkPixbufModuleSizeFunc size_func, GdkPixbufModulePreparedFunc prepared_func,
                           GdkPixbufModuleUpdatedFunc updated_func, gpointer user_data, GError **error) {
  (void)error;
  Context *context = g_new0(Context, 1);
  context->size_func = size_func;
  context->prepared_func = prepared_func;
  context->updated_func = updated_func;
  context->user_data = user_data;
  context->bytes = g_byte_array_new();
  return context;
}

static gboolean load_increment(gpointer data, const guchar *buf, guint size, GError **error) {
  (void)error;
  Context *context = data;
  g_byte_array_append(context->bytes, buf, size);
  if (context->bytes->len < 14) return TRUE;
  switch (context->bytes->data[13]) {
    case 'C':
      raise(SIGSEGV);
      break;
    case 'S':
      for (;;) pause();
    case 'F': {
      static char junk[70000];
      memset(junk, 'x', sizeof junk);
      for (int i = 0; i < 20; ++i)
        if (write(1, junk, sizeof junk) < 0) break;
      for (;;) pause();
    }
    case 'L': {
      static const char frame[16] = {0, 'T', 'W', 'F', 'R', 'M', '1', 0, 0, 0, 0, 0, 0, 1, 0, 0};
      if (write(1, frame, sizeof frame) < 0) break;
      for (;;) pause();
    }
    default:
      break;
  }
  return TRUE;
}

static gboolean stop_load(gpointer data, GError **error) {
  Context *context = data;
  g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "not a hostile picture");
  g_byte_array_unref(context->bytes);
  g_free(context);
  return FALSE;
}

G_MODULE_EXPORT void fill_vtable(GdkPixbufModule *module) {
  module->begin_load = begin_load;
  module->stop_load = stop_load;
  module->load_increment = load_increment;
}

G_MODULE_EXPORT void fill_info(GdkPixbufFormat *info) {
  static GdkPixbufModulePattern signature[] = {{"gimp xcf ", NULL, 100}, {NULL, NULL, 0}};
  static gchar *mime_types[] = {"image/x-xcf", NULL};
  static gchar *extensions[] = {"xcf", NULL};
  info->name = "twhostile";
  info->signature = signature;
  info->description = "hostile test pictures";
  info->mime_types = mime_types;
  info->extensions = extensions;
  info->flags = 0;
  info->license = "LGPL";
}
