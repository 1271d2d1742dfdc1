// Servers that need neither GVfs nor a network: an address prefix (as "sftp://tw-staging") before
// a path is that path below a local folder, as a place without a local path. Every item of one,
// children and parents included, answers with the server's address, never a local one, so the
// location rules see what they see on a real server; the folder is the server's root. Like an
// SFTP server one has no change monitor and no mounts, and moves only within itself; a recycle
// bin only where asked for.
#pragma once

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tw {
namespace staging {

// Serves address prefixes from local folders through a GObject type that implements GFile. An
// address enters through lookup, which picks the Server by prefix, resolves the rest below its
// base folder and wraps the local file. A slot that needs the disk unwraps that file, calls the
// same GIO function on it and wraps a file it gets back; listings go through an enumerator of the
// same build. Wrapped files borrow their Server, so the records stay in one list guarded by a
// mutex. show_staging_server has to run before an address under its prefix is used.
struct Server {
  std::string scheme;
  std::string prefix;  // scheme, "://" and host
  std::string base;    // the local folder at the root
  bool trash = false;
};

// GObject creates the instances, so `parent` has to stay the first field: the casts between
// GObject, GFile and File rely on it. `local` is a reference the object owns and gives up in
// finalize; `server` is borrowed from servers().
struct File {
  GObject parent;
  GFile* local;
  const Server* server;
};
struct FileClass {
  GObjectClass parent;
};

// The same layout rule as for File. `local` is the listing of the folder on disk, owned by this
// object; the wrapped folder is held by the parent class as its container.
struct Enumerator {
  GFileEnumerator parent;
  GFileEnumerator* local;
};
struct EnumeratorClass {
  GFileEnumeratorClass parent;
};

// Declared ahead because of a circle: wrap and local_of need the registered type, and registering
// it needs file_iface_init, whose slots call wrap and local_of.
inline GType file_type();
inline GType enumerator_type();

// The local file behind one of ours; none for any other file.
inline GFile* local_of(GFile* file) {
  // The type is compared before the cast, since GIO may hand over a file of another
  // implementation, as at one end of a move. The result is borrowed and lives as long as its
  // wrapper.
  if (file == nullptr || !G_TYPE_CHECK_INSTANCE_TYPE(file, file_type())) return nullptr;
  return reinterpret_cast<File*>(file)->local;
}

// Casts without a check, so `file` has to be one of ours. For a second file given to a slot, ask
// local_of first, as same_server does.
inline const Server* server_of(GFile* file) { return reinterpret_cast<File*>(file)->server; }

// Takes `local` (none gives none).
inline GFile* wrap(const Server* server, GFile* local) {
  // A null comes from a GIO call that failed or had no answer. Passing it on lets a slot return
  // wrap(...) directly, with the error already set by the inner call.
  if (local == nullptr) return nullptr;
  auto* file = static_cast<File*>(g_object_new(file_type(), nullptr));
  file->local = local;
  file->server = server;
  return G_FILE(file);
}

// Servers are compared by the address of their record, so two prefixes over one folder count as
// two servers. server_of is reached once both files are known to be ours.
inline bool same_server(GFile* a, GFile* b) {
  return local_of(a) != nullptr && local_of(b) != nullptr && server_of(a) == server_of(b);
}

// The part of the server's address after its prefix: the local address below the base's, with
// the escapes of local addresses.
inline std::string address_path(const Server& server, GFile* local) {
  GFile* base = g_file_new_for_path(server.base.c_str());
  char* base_uri = g_file_get_uri(base);
  char* uri = g_file_get_uri(local);
  std::string_view below = uri;
  std::string_view top = base_uri;
  if (top.ends_with('/')) top.remove_suffix(1);
  below.remove_prefix(std::min(below.size(), top.size()));
  std::string path = below.empty() ? "/" : std::string(below);
  g_free(uri);
  g_free(base_uri);
  g_object_unref(base);
  return path;
}

// The code matters more than the text: g_file_move takes NOT_SUPPORTED as leave to copy and
// delete, unless its caller forbade that, while another error ends the move.
inline void set_foreign_error(GError** error) {
  g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, "Operation not supported");
}

// Slots left unset keep GIO's defaults. The default async calls run the synchronous slots on a
// worker thread, so these lambdas may be entered from several threads; they read Server without
// the mutex, which works because a listed record is not changed.
inline void file_iface_init(gpointer g_iface, gpointer) {
  auto* iface = static_cast<GFileIface*>(g_iface);
  iface->dup = [](GFile* file) { return wrap(server_of(file), g_file_dup(local_of(file))); };
  iface->hash = [](GFile* file) { return g_file_hash(local_of(file)); };
  iface->equal = [](GFile* a, GFile* b) -> gboolean {
    return same_server(a, b) && g_file_equal(local_of(a), local_of(b));
  };
  // Together with the null from get_path this hides the disk: a caller that asks for a local path
  // gets none, though the data is local.
  iface->is_native = [](GFile*) -> gboolean { return FALSE; };
  iface->has_uri_scheme = [](GFile* file, const char* scheme) -> gboolean {
    return g_ascii_strcasecmp(scheme, server_of(file)->scheme.c_str()) == 0;
  };
  iface->get_uri_scheme = [](GFile* file) { return g_strdup(server_of(file)->scheme.c_str()); };
  iface->get_basename = [](GFile* file) { return g_file_get_basename(local_of(file)); };
  iface->get_path = [](GFile*) -> char* { return nullptr; };
  // Built from the local file at each call, so an item reached through a parent, a child or a
  // rename has the same form of address as one made from text, and lookup can read it back.
  iface->get_uri = [](GFile* file) {
    const Server& server = *server_of(file);
    return g_strdup((server.prefix + address_path(server, local_of(file))).c_str());
  };
  iface->get_parse_name = [](GFile* file) { return g_file_get_uri(file); };
  // The root is the top: nothing above it belongs to the server.
  iface->get_parent = [](GFile* file) -> GFile* {
    // Without this test the parent of base /srv would be the local /, and a caller walking up
    // would leave the server.
    GFile* base = g_file_new_for_path(server_of(file)->base.c_str());
    const bool top = g_file_equal(base, local_of(file));
    g_object_unref(base);
    if (top) return nullptr;
    return wrap(server_of(file), g_file_get_parent(local_of(file)));
  };
  // GIO passes the prefix first, while g_file_has_prefix takes the file first, hence the swapped
  // order.
  iface->prefix_matches = [](GFile* prefix, GFile* file) -> gboolean {
    return same_server(prefix, file) && g_file_has_prefix(local_of(file), local_of(prefix));
  };
  iface->get_relative_path = [](GFile* parent, GFile* descendant) {
    return g_file_get_relative_path(local_of(parent), local_of(descendant));
  };
  iface->resolve_relative_path = [](GFile* file, const char* relative) {
    GFile* base = g_file_new_for_path(server_of(file)->base.c_str());
    // An absolute path is from the server's root.
    GFile* from = relative[0] == '/' ? base : local_of(file);
    // The leading slash has to go: with base /srv, /docs/a.txt becomes docs/a.txt and resolves to
    // /srv/docs/a.txt, where the absolute form would mean /docs/a.txt on the disk. `from` may be
    // `base`, so `base` is released after this call.
    GFile* resolved = g_file_resolve_relative_path(from, relative[0] == '/' ? relative + 1 : relative);
    g_object_unref(base);
    return wrap(server_of(file), resolved);
  };
  iface->get_child_for_display_name = [](GFile* file, const char* name, GError** error) {
    return wrap(server_of(file), g_file_get_child_for_display_name(local_of(file), name, error));
  };
  iface->enumerate_children = [](GFile* file, const char* attributes, GFileQueryInfoFlags flags,
                                 GCancellable* cancellable, GError** error) -> GFileEnumerator* {
    GFileEnumerator* local = g_file_enumerate_children(local_of(file), attributes, flags, cancellable, error);
    if (local == nullptr) return nullptr;
    // The container makes every child one of ours.
    auto* listing = static_cast<Enumerator*>(g_object_new(enumerator_type(), "container", file, nullptr));
    // The listing takes over the reference. GIO's g_file_enumerator_get_child joins the container
    // and a name, which passes through resolve_relative_path above and so comes out wrapped.
    listing->local = local;
    return G_FILE_ENUMERATOR(listing);
  };
  iface->query_info = [](GFile* file, const char* attributes, GFileQueryInfoFlags flags,
                         GCancellable* cancellable, GError** error) {
    return g_file_query_info(local_of(file), attributes, flags, cancellable, error);
  };
  iface->query_filesystem_info = [](GFile* file, const char* attributes, GCancellable* cancellable,
                                    GError** error) -> GFileInfo* {
    GFileInfo* info = g_file_query_filesystem_info(local_of(file), attributes, cancellable, error);
    if (info == nullptr) return nullptr;
    // Sizes and free space stay those of the local disk. The type is "sftp" for each server,
    // whatever its scheme.
    g_file_info_set_attribute_string(info, G_FILE_ATTRIBUTE_FILESYSTEM_TYPE, "sftp");
    g_file_info_set_attribute_boolean(info, G_FILE_ATTRIBUTE_FILESYSTEM_REMOTE, TRUE);
    return info;
  };
  iface->set_display_name = [](GFile* file, const char* name, GCancellable* cancellable, GError** error) {
    return wrap(server_of(file), g_file_set_display_name(local_of(file), name, cancellable, error));
  };
  iface->query_settable_attributes = [](GFile* file, GCancellable* cancellable, GError** error) {
    return g_file_query_settable_attributes(local_of(file), cancellable, error);
  };
  iface->query_writable_namespaces = [](GFile* file, GCancellable* cancellable, GError** error) {
    return g_file_query_writable_namespaces(local_of(file), cancellable, error);
  };
  iface->set_attribute = [](GFile* file, const char* attribute, GFileAttributeType type, gpointer value,
                            GFileQueryInfoFlags flags, GCancellable* cancellable, GError** error) {
    return g_file_set_attribute(local_of(file), attribute, type, value, flags, cancellable, error);
  };
  iface->set_attributes_from_info = [](GFile* file, GFileInfo* info, GFileQueryInfoFlags flags,
                                       GCancellable* cancellable, GError** error) {
    return g_file_set_attributes_from_info(local_of(file), info, flags, cancellable, error);
  };
  iface->read_fn = [](GFile* file, GCancellable* cancellable, GError** error) {
    return g_file_read(local_of(file), cancellable, error);
  };
  iface->append_to = [](GFile* file, GFileCreateFlags flags, GCancellable* cancellable, GError** error) {
    return g_file_append_to(local_of(file), flags, cancellable, error);
  };
  iface->create = [](GFile* file, GFileCreateFlags flags, GCancellable* cancellable, GError** error) {
    return g_file_create(local_of(file), flags, cancellable, error);
  };
  iface->replace = [](GFile* file, const char* etag, gboolean backup, GFileCreateFlags flags,
                      GCancellable* cancellable, GError** error) {
    return g_file_replace(local_of(file), etag, backup, flags, cancellable, error);
  };
  iface->open_readwrite = [](GFile* file, GCancellable* cancellable, GError** error) {
    return g_file_open_readwrite(local_of(file), cancellable, error);
  };
  iface->create_readwrite = [](GFile* file, GFileCreateFlags flags, GCancellable* cancellable,
                               GError** error) {
    return g_file_create_readwrite(local_of(file), flags, cancellable, error);
  };
  iface->replace_readwrite = [](GFile* file, const char* etag, gboolean backup, GFileCreateFlags flags,
                                GCancellable* cancellable, GError** error) {
    return g_file_replace_readwrite(local_of(file), etag, backup, flags, cancellable, error);
  };
  iface->delete_file = [](GFile* file, GCancellable* cancellable, GError** error) {
    return g_file_delete(local_of(file), cancellable, error);
  };
  iface->trash = [](GFile* file, GCancellable* cancellable, GError** error) -> gboolean {
    // With the flag set the local file goes to the bin that GIO picks for it.
    if (!server_of(file)->trash) {
      g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, "Trashing is not supported");
      return FALSE;
    }
    return g_file_trash(local_of(file), cancellable, error);
  };
  iface->make_directory = [](GFile* file, GCancellable* cancellable, GError** error) {
    return g_file_make_directory(local_of(file), cancellable, error);
  };
  iface->make_symbolic_link = [](GFile* file, const char* target, GCancellable* cancellable, GError** error) {
    // The target is stored as given and resolved by the disk, so an absolute one counts from the
    // local root, not from the server's.
    return g_file_make_symbolic_link(local_of(file), target, cancellable, error);
  };
  // A server renames within itself only; anything else is copied by the caller.
  iface->move = [](GFile* source, GFile* destination, GFileCopyFlags flags, GCancellable* cancellable,
                   GFileProgressCallback progress, gpointer data, GError** error) -> gboolean {
    if (!same_server(source, destination)) {
      set_foreign_error(error);
      return FALSE;
    }
    // The added flag keeps the inner move from copying and deleting on its own, as between two
    // file systems below the base. It then reports NOT_SUPPORTED, and the outer g_file_move, which
    // has the caller's own flags, decides about a copy.
    return g_file_move(local_of(source), local_of(destination),
                       static_cast<GFileCopyFlags>(flags | G_FILE_COPY_NO_FALLBACK_FOR_MOVE), cancellable,
                       progress, data, error);
  };
}

inline GType file_type() {
  static const GType type = [] {
    const GType made = g_type_register_static_simple(
        G_TYPE_OBJECT, "TwTestStagingFile", sizeof(FileClass),
        [](gpointer klass, gpointer) {
          // `local` may still be null, as the instance initialiser leaves it until wrap fills it
          // in. The parent class is looked up from the object's own class, which is right while no
          // type is derived from this one.
          G_OBJECT_CLASS(klass)->finalize = [](GObject* object) {
            g_clear_object(&reinterpret_cast<File*>(object)->local);
            G_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)))->finalize(object);
          };
        },
        sizeof(File), [](GTypeInstance* instance, gpointer) { reinterpret_cast<File*>(instance)->local = nullptr; },
        GTypeFlags(0));
    const GInterfaceInfo file_info{file_iface_init, nullptr, nullptr};
    // Added before the type is returned, so no File can exist that is not a GFile; the G_FILE cast
    // in wrap depends on it.
    g_type_add_interface_static(made, G_TYPE_FILE, &file_info);
    return made;
  }();
  return type;
}

inline GType enumerator_type() {
  static const GType type = g_type_register_static_simple(
      G_TYPE_FILE_ENUMERATOR, "TwTestStagingEnumerator", sizeof(EnumeratorClass),
      [](gpointer klass, gpointer) {
        G_OBJECT_CLASS(klass)->finalize = [](GObject* object) {
          g_clear_object(&reinterpret_cast<Enumerator*>(object)->local);
          G_OBJECT_CLASS(g_type_class_peek(G_TYPE_FILE_ENUMERATOR))->finalize(object);
        };
        auto* listing = G_FILE_ENUMERATOR_CLASS(klass);
        listing->next_file = [](GFileEnumerator* self, GCancellable* cancellable, GError** error) {
          return g_file_enumerator_next_file(reinterpret_cast<Enumerator*>(self)->local, cancellable, error);
        };
        listing->close_fn = [](GFileEnumerator* self, GCancellable* cancellable, GError** error) {
          return g_file_enumerator_close(reinterpret_cast<Enumerator*>(self)->local, cancellable, error);
        };
      },
      sizeof(Enumerator), [](GTypeInstance* instance, gpointer) { reinterpret_cast<Enumerator*>(instance)->local = nullptr; },
      GTypeFlags(0));
  return type;
}

// Guards the list of servers and the set of known schemes. It is not recursive: code that holds it
// must not turn an address into a file, since that may call lookup.
inline std::mutex& servers_mutex() {
  static std::mutex mutex;
  return mutex;
}

// Never freed: files of a server can outlive any test.
inline std::vector<std::unique_ptr<Server>>& servers() {
  // Records are held by pointer, so each stays at its address when the vector grows; a File stores
  // that address.
  static auto* list = new std::vector<std::unique_ptr<Server>>;
  return *list;
}

// Addresses of other hosts are left to the platform's own back end.
inline GFile* lookup(GVfs*, const char* identifier, gpointer) {
  const std::string_view text = identifier;
  std::lock_guard lock(servers_mutex());
  for (const auto& server : servers()) {
    if (!text.starts_with(server->prefix)) continue;
    std::string_view path = text.substr(server->prefix.size());
    if (!path.empty() && path.front() != '/') continue;
    while (path.starts_with('/')) path.remove_prefix(1);
    GFile* base = g_file_new_for_path(server->base.c_str());
    // wrap takes over `base` here; on the other road it is released once the path is resolved.
    if (path.empty()) return wrap(server.get(), base);
    // Escapes are undone first because the resolving function expects a file name: a%20b becomes
    // "a b". A bad escape gives null, which goes through wrap as no file.
    char* relative = g_uri_unescape_string(std::string(path).c_str(), nullptr);
    GFile* local = relative != nullptr ? g_file_resolve_relative_path(base, relative) : nullptr;
    g_free(relative);
    g_object_unref(base);
    return wrap(server.get(), local);
  }
  return nullptr;
}

}  // namespace staging

// A server at `prefix` (scheme, "://" and host) whose root is the local folder `base`; once per
// prefix in a process (a later call changes nothing).
inline void show_staging_server(const std::string& prefix, const std::string& base, bool trash = false) {
  const std::string scheme = prefix.substr(0, prefix.find(':'));
  static std::set<std::string> schemes;
  bool first_of_scheme = false;
  {
    // The check and the insertion share one lock, so two calls with the same prefix cannot both
    // add a record.
    std::lock_guard lock(staging::servers_mutex());
    for (const auto& server : staging::servers())
      if (server->prefix == prefix) return;
    staging::servers().push_back(std::make_unique<staging::Server>(staging::Server{scheme, prefix, base, trash}));
    // GIO takes one handler per scheme. A second host of a known scheme needs just its record,
    // which lookup finds in the list.
    first_of_scheme = schemes.insert(scheme).second;
  }
  if (!first_of_scheme) return;
  // The lock is released by now and the record is listed, so the first address asked for is found.
  // lookup is given twice, for addresses and for parse names, because get_parse_name returns the
  // address.
  ASSERT_TRUE(g_vfs_register_uri_scheme(g_vfs_get_default(), scheme.c_str(), staging::lookup, nullptr, nullptr,
                                        staging::lookup, nullptr, nullptr))
      << "the " << scheme << " scheme was already taken in this process";
}

// "sftp://tw-staging" followed by an absolute path is that path: an SFTP server without GVfs.
inline void show_sftp_staging() { show_staging_server("sftp://tw-staging", "/"); }

// The staging server's address of a local path.
inline std::string staging_uri(const std::string& path) {
  GFile* local = g_file_new_for_path(path.c_str());
  char* uri = g_file_get_uri(local);
  std::string text = "sftp://tw-staging" + std::string(uri + std::string_view("file://").size());
  g_free(uri);
  g_object_unref(local);
  return text;
}

}  // namespace tw
