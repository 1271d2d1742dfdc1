// A GObject subclass that only overrides class methods of a parent whose structures are private.
#pragma once

#include <glib-object.h>

namespace tw {

// Registers a final subclass of `parent` that adds no fields: the sizes come from GObject's
// record of the parent, since its structures cannot be named.
inline GType register_plain_subclass(GType parent, const char* name, GClassInitFunc class_init) {
  GTypeQuery query;
  g_type_query(parent, &query);
  GTypeInfo info{};
  info.class_size = static_cast<guint16>(query.class_size);
  info.class_init = class_init;
  info.instance_size = static_cast<guint16>(query.instance_size);
  return g_type_register_static(parent, g_intern_static_string(name), &info, G_TYPE_FLAG_FINAL);
}

}  // namespace tw
