// "ftp://tw-asking/<path>" as a server that asks for a password before it mounts, as GVfs's
// FTP and SFTP back ends do, with GVfs's local test back end behind it (localtest://<path>):
// the mount asks its operation "ask-password"; the password "secret" mounts the test back end,
// another one is refused, and an aborted question fails "handled", as GVfs's back ends answer a
// cancelled sign-in. A cancelled mount withdraws its question ("aborted") and fails cancelled.
// "ftp://tw-silent/<path>" is a server that never answers a mount: it ends only when cancelled.
#pragma once

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tw-app/tests/support/file_type.hpp"

namespace tw::asking_server {

// Serves two made-up FTP servers inside the test process by wrapping files of GVfs's test back end
// in a GFile type of their own. install() hooks the scheme, so looking up an address gives a
// wrapped inner file; the interface methods forward to that inner file and translate addresses on
// the way back. Mounting is where the wrapper acts for itself: it parks the task, refuses it, or
// emits "ask-password" and lets the reply or a cancel finish it. What the mounts did is kept in
// one process-wide record, which a test reads through seen() and resets with forget_seen().
// install() has to run before an address is looked up.
inline constexpr std::string_view kPrefix = "ftp://tw-asking";
inline constexpr std::string_view kSilentPrefix = "ftp://tw-silent";
inline constexpr const char* kPassword = "secret";

// What the server saw of its mounts.
struct Seen {
  int mounts = 0;                // mounts asked of either server
  int asked = 0;                 // questions asked
  GCancellable* last = nullptr;  // the last mount's cancellable (held), none when it had none
};
inline Seen& seen() {
  static Seen record;
  return record;
}
// Releases the held cancellable first, because assigning a blank record would overwrite the
// pointer without dropping its reference.
inline void forget_seen() {
  g_clear_object(&seen().last);
  seen() = {};
}

// `parent` has to stay the first field: GObject and the casts below treat a pointer to the
// instance as a pointer to this struct.
struct AskingFile {
  GObject parent;
  GFile* inner;  // owned: the test back end's file
  // Which of the two servers the file belongs to. Files derived from this one inherit it through
  // beside().
  bool silent;
};

// Declared ahead because wrap() needs the type, while building the type needs the interface
// methods that call wrap().
GType asking_file_type();
// Takes over the caller's reference to `inner` and adds none. Null gives null, so a failed lookup
// or a missing parent passes straight through the methods that wrap a result.
inline GFile* wrap(GFile* inner, bool silent) {
  if (inner == nullptr) return nullptr;
  auto* file = static_cast<AskingFile*>(g_object_new(asking_file_type(), nullptr));
  file->inner = inner;
  file->silent = silent;
  return G_FILE(file);
}
// Borrowed, not a new reference. The cast is unchecked, so a file that may be of another type goes
// through is_asking() first.
inline GFile* inner_of(GFile* file) { return reinterpret_cast<AskingFile*>(file)->inner; }
inline bool silent_of(GFile* file) { return reinterpret_cast<AskingFile*>(file)->silent; }
// Another file of the same server.
inline GFile* beside(GFile* file, GFile* inner) { return wrap(inner, silent_of(file)); }
inline bool is_asking(GFile* file) { return G_TYPE_CHECK_INSTANCE_TYPE(file, asking_file_type()); }

// One mount under way: ends once, by the answer or by the cancel.
struct Pending {
  // The reference g_task_new() gave, dropped in end_pending().
  GTask* task;
  GMountOperation* operation;
  GFile* inner;
  gulong replied = 0;
  // Zero when there is no cancellable or its handler has already run.
  gulong cancel = 0;
  // Set by whichever comes first, reply or cancel; the other one sees it and leaves.
  bool ended = false;
};

// Frees `p`, so nothing may touch it afterwards. The handler goes before the operation's reference
// does, since the id means something only on that object. A task already returned keeps itself
// alive until its callback has run.
inline void end_pending(Pending* p) {
  g_signal_handler_disconnect(p->operation, p->replied);
  g_object_unref(p->operation);
  g_object_unref(p->inner);
  g_object_unref(p->task);
  delete p;
}

// Handler of the operation's "reply". A wrong password fails at once, with no second question:
// "secret" compares equal and starts the inner mount, while "Secret" or no password at all ends in
// "Permission denied".
inline void answered(GMountOperation* operation, GMountOperationResult result, gpointer data) {
  auto* p = static_cast<Pending*>(data);
  // An operation may reply from within "aborted", that is, inside the cancel handler. Leaving here
  // keeps the task from being answered twice and the disconnect below from being reached in there.
  if (p->ended) return;
  p->ended = true;
  if (result != G_MOUNT_OPERATION_HANDLED) {
    g_task_return_new_error(p->task, G_IO_ERROR, G_IO_ERROR_FAILED_HANDLED, "Password dialog cancelled");
  } else if (g_strcmp0(g_mount_operation_get_password(operation), kPassword) != 0) {
    g_task_return_new_error(p->task, G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "Permission denied");
  } else {
    // The callback gets the task with a reference of its own, not `p`, which is gone before the
    // inner mount ends. The inner mount has no cancellable, so a later cancel does not stop it,
    // though GTask still reports the cancel when the result is taken.
    g_file_mount_enclosing_volume(
        p->inner, G_MOUNT_MOUNT_NONE, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer task) {
          GError* error = nullptr;
          if (g_file_mount_enclosing_volume_finish(G_FILE(source), result, &error))
            g_task_return_boolean(G_TASK(task), TRUE);
          else
            g_task_return_error(G_TASK(task), error);
          g_object_unref(task);
        },
        g_object_ref(p->task));
  }
  // The cancel handler may not be disconnected from inside itself; it checks `ended`.
  if (GCancellable* cancellable = g_task_get_cancellable(p->task); cancellable != nullptr && p->cancel != 0)
    g_cancellable_disconnect(cancellable, std::exchange(p->cancel, 0));
  // Comes after the disconnect, which waits for a cancel handler running on another thread, as
  // that handler uses `p`.
  end_pending(p);
}

inline void mount_enclosing_volume(GFile* file, GMountMountFlags, GMountOperation* operation,
                                   GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
  Seen& record = seen();
  ++record.mounts;
  g_clear_object(&record.last);
  // Held so that a test can still look at it after the mount has ended.
  if (cancellable != nullptr) record.last = G_CANCELLABLE(g_object_ref(cancellable));
  GTask* task = g_task_new(file, cancellable, callback, data);
  if (silent_of(file)) {
    // Held for good when nothing can end it: a task let go unanswered is a fault of its own.
    static std::vector<GTask*> unanswered;
    if (cancellable == nullptr) return unanswered.push_back(task);
    // A box shared by the cancel handler and its destroy notify, so that the second can tell
    // whether the first has taken the task.
    struct Waiting {
      GTask* task;
    };
    g_cancellable_connect(
        cancellable, G_CALLBACK(+[](GCancellable*, gpointer data) {
          GTask* task = std::exchange(static_cast<Waiting*>(data)->task, nullptr);
          g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_CANCELLED, "Operation was cancelled");
          g_object_unref(task);
        }),
        new Waiting{task}, +[](gpointer data) {
          auto* waiting = static_cast<Waiting*>(data);
          // After a cancel the task is null and just the box is left to delete; the check covers a
          // handler removed before a cancel.
          if (waiting->task != nullptr) g_object_unref(waiting->task);
          delete waiting;
        });
    return;
  }
  // With nobody to ask, the mount is refused and no question is counted. One silent mount, one
  // without an operation and one with it leave `mounts` at 3 and `asked` at 1.
  if (operation == nullptr) {
    g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "Permission denied");
    g_object_unref(task);
    return;
  }
  ++record.asked;
  // Operation and inner file get references of their own, because the reply may come long after
  // this call has returned.
  auto* p = new Pending{task, G_MOUNT_OPERATION(g_object_ref(operation)), G_FILE(g_object_ref(inner_of(file)))};
  // Connected before the question goes out: an operation may reply inside the "ask-password"
  // emission, and that reply would otherwise be lost.
  p->replied = g_signal_connect(operation, "reply", G_CALLBACK(answered), p);
  if (cancellable != nullptr)
    p->cancel = g_cancellable_connect(
        cancellable, G_CALLBACK(+[](GCancellable*, gpointer data) {
          // Runs at once for a cancellable already cancelled; later, on the cancelling thread.
          auto* p = static_cast<Pending*>(data);
          if (p->ended) return;
          p->ended = true;
          p->cancel = 0;
          // Tells the operation to take its question down before the task fails.
          g_signal_emit_by_name(p->operation, "aborted");
          g_task_return_new_error(p->task, G_IO_ERROR, G_IO_ERROR_CANCELLED, "Operation was cancelled");
          // Freed later, not here: when the cancellable was already cancelled, this runs inside
          // g_cancellable_connect() and the code after it still reads `p`.
          g_idle_add_once([](gpointer data) { end_pending(static_cast<Pending*>(data)); }, p);
        }),
        p, nullptr);
  // Cancelled before the question was put, so none is shown.
  if (p->ended) return;
  // Has to stay the last step: a reply given during the emission has already deleted `p`.
  g_signal_emit_by_name(operation, "ask-password", "Password required for tw-asking", "", "",
                        G_ASK_PASSWORD_NEED_PASSWORD);
}

inline gboolean mount_enclosing_volume_finish(GFile*, GAsyncResult* result, GError** error) {
  return g_task_propagate_boolean(G_TASK(result), error);
}

inline char* outer_uri(GFile* file) {
  char* uri = g_file_get_uri(inner_of(file));
  std::string_view text = uri;
  constexpr std::string_view kInner = "localtest://";
  std::string out(silent_of(file) ? kSilentPrefix : kPrefix);
  out += text.starts_with(kInner) ? text.substr(kInner.size()) : text;
  // `text` is a view into `uri`, so this waits until the copy is made.
  g_free(uri);
  return g_strdup(out.c_str());
}

// Methods left unset, such as reading or copying, are reported by GIO as not supported. The
// asynchronous queries fall back on GIO's defaults, which call these methods from a worker thread.
inline void asking_file_iface_init(GFileIface* iface) {
  iface->dup = [](GFile* f) { return beside(f, g_file_dup(inner_of(f))); };
  iface->hash = [](GFile* f) { return g_file_hash(inner_of(f)); };
  iface->equal = [](GFile* a, GFile* b) -> gboolean {
    // The type check comes first because silent_of() casts blindly. Files of the two servers with
    // the same path hash alike but are not equal, which hashing allows.
    return is_asking(b) && silent_of(a) == silent_of(b) && g_file_equal(inner_of(a), inner_of(b));
  };
  iface->is_native = [](GFile*) -> gboolean { return FALSE; };
  iface->has_uri_scheme = [](GFile*, const char* scheme) -> gboolean { return g_ascii_strcasecmp(scheme, "ftp") == 0; };
  iface->get_uri_scheme = [](GFile*) { return g_strdup("ftp"); };
  iface->get_basename = [](GFile* f) { return g_file_get_basename(inner_of(f)); };
  // No local path, so callers have to go through GIO as for a remote file.
  iface->get_path = [](GFile*) -> char* { return nullptr; };
  iface->get_uri = [](GFile* f) { return outer_uri(f); };
  iface->get_parse_name = [](GFile* f) { return outer_uri(f); };
  iface->get_parent = [](GFile* f) { return beside(f, g_file_get_parent(inner_of(f))); };
  iface->prefix_matches = [](GFile* prefix, GFile* f) -> gboolean {
    // The interface passes the prefix first, g_file_has_prefix() wants it second.
    return is_asking(prefix) && silent_of(prefix) == silent_of(f) && g_file_has_prefix(inner_of(f), inner_of(prefix));
  };
  iface->get_relative_path = [](GFile* parent, GFile* f) -> char* {
    return is_asking(parent) ? g_file_get_relative_path(inner_of(parent), inner_of(f)) : nullptr;
  };
  iface->resolve_relative_path = [](GFile* f, const char* path) {
    return beside(f, g_file_resolve_relative_path(inner_of(f), path));
  };
  iface->get_child_for_display_name = [](GFile* f, const char* name, GError** error) {
    return beside(f, g_file_get_child_for_display_name(inner_of(f), name, error));
  };
  iface->enumerate_children = [](GFile* f, const char* attributes, GFileQueryInfoFlags flags,
                                 GCancellable* cancellable, GError** error) {
    return g_file_enumerate_children(inner_of(f), attributes, flags, cancellable, error);
  };
  // No mounted state is kept in the wrapper: whether a query succeeds is up to the inner file.
  iface->query_info = [](GFile* f, const char* attributes, GFileQueryInfoFlags flags, GCancellable* cancellable,
                         GError** error) {
    return g_file_query_info(inner_of(f), attributes, flags, cancellable, error);
  };
  iface->query_filesystem_info = [](GFile* f, const char* attributes, GCancellable* cancellable, GError** error) {
    return g_file_query_filesystem_info(inner_of(f), attributes, cancellable, error);
  };
  iface->find_enclosing_mount = [](GFile* f, GCancellable* cancellable, GError** error) {
    return g_file_find_enclosing_mount(inner_of(f), cancellable, error);
  };
  iface->monitor_dir = [](GFile* f, GFileMonitorFlags flags, GCancellable* cancellable, GError** error) {
    return g_file_monitor_directory(inner_of(f), flags, cancellable, error);
  };
  iface->monitor_file = [](GFile* f, GFileMonitorFlags flags, GCancellable* cancellable, GError** error) {
    return g_file_monitor_file(inner_of(f), flags, cancellable, error);
  };
  iface->mount_enclosing_volume = mount_enclosing_volume;
  iface->mount_enclosing_volume_finish = mount_enclosing_volume_finish;
}

inline GType asking_file_type() {
  static const testing::FileTypeParts parts{
      [](GObject* object) { g_clear_object(&reinterpret_cast<AskingFile*>(object)->inner); },
      [](GFileIface* iface) { asking_file_iface_init(iface); }};
  // The static makes the registration happen once, as a type name can be registered just once;
  // `parts` is static because the type keeps a pointer to it.
  static const GType type = testing::register_file_type("TwTestAskingFile", sizeof(AskingFile), &parts);
  return type;
}

// Makes the server's addresses reach it; once per process.
inline void install() {
  static const bool registered = g_vfs_register_uri_scheme(
      g_vfs_get_default(), "ftp",
      [](GVfs*, const char* identifier, gpointer) -> GFile* {
        const std::string_view text = identifier;
        const bool silent = text.starts_with(kSilentPrefix);
        // Null leaves other FTP addresses to the VFS's usual lookup.
        if (!silent && !text.starts_with(kPrefix)) return nullptr;
        std::string rest(text.substr((silent ? kSilentPrefix : kPrefix).size()));
        if (rest.empty()) rest = "/";
        return wrap(g_file_new_for_uri(("localtest://" + rest).c_str()), silent);
      },
      nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(registered);
}

}  // namespace tw::asking_server
