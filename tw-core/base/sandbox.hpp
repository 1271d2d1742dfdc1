// Whether the program runs inside a Flatpak sandbox.
#pragma once

#include <gio/gio.h>
#include <glib.h>

namespace tw {

// FLATPAK_ID set to something or /.flatpak-info present; looked at on every call.
[[nodiscard]] inline bool running_in_flatpak() {
  const char* id = g_getenv("FLATPAK_ID");
  return (id != nullptr && *id != '\0') || g_file_test("/.flatpak-info", G_FILE_TEST_EXISTS);
}

// The desktop's own settings of a schema that has the key: none in the sandbox (where they are
// not the host's), or when the schema or the key is not installed. The caller owns the result.
[[nodiscard]] inline GSettings* host_settings_with_key(const char* schema_id, const char* key) {
  if (running_in_flatpak()) return nullptr;
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (source == nullptr) return nullptr;
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, schema_id, TRUE);
  if (schema == nullptr) return nullptr;
  const bool has_key = g_settings_schema_has_key(schema, key);
  g_settings_schema_unref(schema);
  return has_key ? g_settings_new(schema_id) : nullptr;
}

}  // namespace tw
