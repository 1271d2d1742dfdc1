// "google-drive://ann@example.com/<ids>" as GVfs's Google Drive back end shows a drive: its
// items are named by ids in their addresses, and their display names are told by a query, as
// the back end answers them. A local folder holds the drive's contents; a folder or file named
// by an id in `names()` reports that display name.
#pragma once

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

#include "tw-app/tests/support/file_type.hpp"

namespace tw::cloud_drive {

// Shows a local folder as a Google Drive by wrapping local files in a GFile type that changes
// their addresses and, when queried, their display names. install() sets the folder and hooks the
// scheme; a lookup then resolves the ids under that folder and wraps the result, and the interface
// methods forward to the local file. The folder and the id-to-name map are process-wide and read
// again whenever they are needed, so a test can change them while files exist. The folder has to
// be set before addresses are looked up or built.
inline constexpr std::string_view kRoot = "google-drive://ann@example.com";

// The local folder behind the drive's root, and the display names by id.
inline std::string& root_folder() {
  static std::string folder;
  return folder;
}
// Keyed by base name alone, so an id has the same display name in whatever folder it turns up.
inline std::map<std::string, std::string>& names() {
  static std::map<std::string, std::string> by_id;
  return by_id;
}

struct DriveFile {
  GObject parent;
  GFile* inner;  // owned: the local file
};

GType drive_file_type();
// Takes over the reference to `inner`; null stays null, which lets failed lookups pass through.
inline GFile* wrap(GFile* inner) {
  if (inner == nullptr) return nullptr;
  auto* file = static_cast<DriveFile*>(g_object_new(drive_file_type(), nullptr));
  file->inner = inner;
  return G_FILE(file);
}
inline GFile* inner_of(GFile* file) { return reinterpret_cast<DriveFile*>(file)->inner; }
inline bool is_drive(GFile* file) { return G_TYPE_CHECK_INSTANCE_TYPE(file, drive_file_type()); }

// With the root folder /tmp/d, the local file /tmp/d/a1/b2 becomes kRoot plus "/a1/b2". The root
// itself has no relative path (null), so its address is kRoot plus "/".
inline char* outer_uri(GFile* file) {
  GFile* root = g_file_new_for_path(root_folder().c_str());
  char* relative = g_file_get_relative_path(root, inner_of(file));
  g_object_unref(root);
  std::string out(kRoot);
  out += "/";
  if (relative != nullptr) out += relative;
  g_free(relative);
  return g_strdup(out.c_str());
}

// Changes the info in place and hands the same reference back. Null means the query failed, and
// its error is already set. An item without an entry in names() keeps the display name the local
// file reported.
inline GFileInfo* with_display_name(GFileInfo* info, GFile* inner) {
  if (info == nullptr) return nullptr;
  char* base = g_file_get_basename(inner);
  if (base != nullptr)
    if (auto named = names().find(base); named != names().end()) g_file_info_set_display_name(info, named->second.c_str());
  g_free(base);
  return info;
}

inline void drive_file_iface_init(GFileIface* iface) {
  iface->dup = [](GFile* f) { return wrap(g_file_dup(inner_of(f))); };
  iface->hash = [](GFile* f) { return g_file_hash(inner_of(f)); };
  // is_drive() has to come first, since inner_of() casts without checking.
  iface->equal = [](GFile* a, GFile* b) -> gboolean { return is_drive(b) && g_file_equal(inner_of(a), inner_of(b)); };
  iface->is_native = [](GFile*) -> gboolean { return FALSE; };
  iface->has_uri_scheme = [](GFile*, const char* scheme) -> gboolean {
    return g_ascii_strcasecmp(scheme, "google-drive") == 0;
  };
  iface->get_uri_scheme = [](GFile*) { return g_strdup("google-drive"); };
  // The id, not the display name; for the drive's root it is the local folder's own name.
  iface->get_basename = [](GFile* f) { return g_file_get_basename(inner_of(f)); };
  iface->get_path = [](GFile*) -> char* { return nullptr; };
  iface->get_uri = [](GFile* f) { return outer_uri(f); };
  iface->get_parse_name = [](GFile* f) { return outer_uri(f); };
  iface->get_parent = [](GFile* f) -> GFile* {
    GFile* root = g_file_new_for_path(root_folder().c_str());
    // The local folder has a parent on disk, but the drive ends here. Without this test, going up
    // from the root would lead to the folder above it, outside the drive.
    const bool top = g_file_equal(root, inner_of(f));
    g_object_unref(root);
    return top ? nullptr : wrap(g_file_get_parent(inner_of(f)));
  };
  iface->prefix_matches = [](GFile* prefix, GFile* f) -> gboolean {
    return is_drive(prefix) && g_file_has_prefix(inner_of(f), inner_of(prefix));
  };
  iface->get_relative_path = [](GFile* parent, GFile* f) -> char* {
    return is_drive(parent) ? g_file_get_relative_path(inner_of(parent), inner_of(f)) : nullptr;
  };
  iface->resolve_relative_path = [](GFile* f, const char* path) {
    return wrap(g_file_resolve_relative_path(inner_of(f), path));
  };
  iface->get_child_for_display_name = [](GFile* f, const char* name, GError** error) {
    return wrap(g_file_get_child_for_display_name(inner_of(f), name, error));
  };
  iface->enumerate_children = [](GFile* f, const char* attributes, GFileQueryInfoFlags flags,
                                 GCancellable* cancellable, GError** error) {
    // Infos are passed on as the local folder gives them, so a listing shows ids. With
    // names()["a1"] set to "Reports", enumerating shows "a1", and a query on that item tells
    // "Reports".
    return g_file_enumerate_children(inner_of(f), attributes, flags, cancellable, error);
  };
  iface->query_info = [](GFile* f, const char* attributes, GFileQueryInfoFlags flags, GCancellable* cancellable,
                         GError** error) {
    return with_display_name(g_file_query_info(inner_of(f), attributes, flags, cancellable, error), inner_of(f));
  };
  iface->query_filesystem_info = [](GFile* f, const char* attributes, GCancellable* cancellable, GError** error) {
    return g_file_query_filesystem_info(inner_of(f), attributes, cancellable, error);
  };
  iface->find_enclosing_mount = [](GFile*, GCancellable*, GError** error) -> GMount* {
    // Answered here instead of forwarded, because the local file would report on the mount that
    // holds the test's folder.
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Containing mount does not exist");
    return nullptr;
  };
  iface->monitor_dir = [](GFile* f, GFileMonitorFlags flags, GCancellable* cancellable, GError** error) {
    return g_file_monitor_directory(inner_of(f), flags, cancellable, error);
  };
  iface->monitor_file = [](GFile* f, GFileMonitorFlags flags, GCancellable* cancellable, GError** error) {
    return g_file_monitor_file(inner_of(f), flags, cancellable, error);
  };
}

inline GType drive_file_type() {
  static const testing::FileTypeParts parts{
      [](GObject* object) { g_clear_object(&reinterpret_cast<DriveFile*>(object)->inner); },
      drive_file_iface_init};
  // Registered once per process; `parts` is static because the type keeps its address for
  // finalizing instances and filling in the interface.
  static const GType type = testing::register_file_type("TwTestCloudDriveFile", sizeof(DriveFile), &parts);
  return type;
}

// Makes the drive's addresses reach the local folder; the scheme once per process.
inline void install(const std::string& folder) {
  // Set on each call, while the scheme below is registered on the first one. A later test can thus
  // move the drive to a folder of its own.
  root_folder() = folder;
  static const bool registered = g_vfs_register_uri_scheme(
      g_vfs_get_default(), "google-drive",
      [](GVfs*, const char* identifier, gpointer) -> GFile* {
        const std::string_view text = identifier;
        if (!text.starts_with(kRoot)) return nullptr;
        // Leading slashes go before resolving: "/a1" would count as an absolute path and lead to
        // the file system's root, whereas "a1" lands under the drive's folder.
        std::string rest(text.substr(kRoot.size()));
        while (rest.starts_with('/')) rest.erase(0, 1);
        GFile* root = g_file_new_for_path(root_folder().c_str());
        // The root case takes an extra reference, as wrap() keeps one and the next line drops the
        // other.
        GFile* inner = rest.empty() ? g_object_ref(root) : g_file_resolve_relative_path(root, rest.c_str());
        g_object_unref(root);
        return wrap(inner);
      },
      nullptr, nullptr, nullptr, nullptr, nullptr);
  // The static keeps the first registration's result, so a failure shows in each later call too.
  // ASSERT_TRUE returns from this function alone; the calling test goes on.
  ASSERT_TRUE(registered);
}

}  // namespace tw::cloud_drive
