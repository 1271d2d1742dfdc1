// A GFile type of a test's own, for the addresses a test serves in its process (a cloud drive, a
// server that asks, a shortcut): a GObject whose finalize lets the instance release what it
// holds, and whose GFile methods the test fills in.
#pragma once

#include <gio/gio.h>

namespace tw::testing {

struct FileTypeParts {
  void (*release)(GObject* object);     // frees the instance's own fields
  void (*iface_init)(GFileIface* iface);
};

// Registers the type once; `parts` lives as long as the process (a static).
inline GType register_file_type(const char* name, gsize instance_size, const FileTypeParts* parts) {
  static const GQuark kParts = g_quark_from_static_string("tw-test-file-type-parts");
  GTypeInfo info{};
  info.class_size = sizeof(GObjectClass);
  info.class_init = [](gpointer klass, gpointer) {
    G_OBJECT_CLASS(klass)->finalize = [](GObject* object) {
      const auto* own = static_cast<const FileTypeParts*>(g_type_get_qdata(G_OBJECT_TYPE(object), kParts));
      own->release(object);
      G_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)))->finalize(object);
    };
  };
  info.instance_size = static_cast<guint16>(instance_size);
  const GType made = g_type_register_static(G_TYPE_OBJECT, name, &info, GTypeFlags(0));
  g_type_set_qdata(made, kParts, const_cast<FileTypeParts*>(parts));
  const GInterfaceInfo file{[](gpointer iface, gpointer data) {
                              static_cast<const FileTypeParts*>(data)->iface_init(static_cast<GFileIface*>(iface));
                            },
                            nullptr, const_cast<FileTypeParts*>(parts)};
  g_type_add_interface_static(made, G_TYPE_FILE, &file);
  return made;
}

}  // namespace tw::testing
