/* A native volume monitor for tests: it serves the drives that a key file names, so that the
 * sidebar, the root places and the eject commands can be tried without UDisks or hardware.
 *
 * Loaded through GIO_EXTRA_MODULES and chosen with GIO_USE_VOLUME_MONITOR=tidewell-scripted;
 * TW_SCRIPTED_DRIVES names the key file. Each group of the file is one drive:
 *
 *   [usb]
 *   name=Backup Stick
 *   mount-name=STICK        the mount's own name, when it is not the volume's
 *   kind=removable          removable, optical, phone or internal
 *   root=/tmp/x/usb         the mount root, a path or an address
 *   mounted=true            false: a volume that waits to be mounted
 *   can-mount=true          false: a volume that cannot be mounted (a locked one)
 *   volume=true             false: a mount alone, without drive or volume (fstab, FUSE, GVfs)
 *   can-eject=true
 *   can-stop=false
 *   can-unmount=true
 *   uuid=1234-ABCD
 *   device=/dev/sdb1
 *   refuse=eject            an action that fails with "Device or resource busy"
 *   fail=unmount            an action that fails for a reason of the system's own, the text of
 *   fail-reason=...         fail-reason (G_IO_ERROR_FAILED, as UDisks' refusals reach GIO)
 *   hang=unmount            an action that never answers, only ends when cancelled
 *   in-use=eject            an action that first asks, as GVfs does, which programs hold the
 *                           drive: "Unmount Anyway" (choice 0) goes on, an abort fails it
 *
 * The file is watched: a group that appears is plugged in, one that goes away or changes is
 * pulled out (and plugged in again as changed). Every action asked of a drive is appended as
 * "<action> <group>" to the file named by TW_SCRIPTED_DRIVES_LOG (default: the key file with
 * ".log" added), and takes effect: unmount drops the mount, eject the medium, stop the drive.
 * A phone has no drive of its own, as phones served through MTP have none.
 * TW_SCRIPTED_DRIVES_START_MS makes the monitor that long in the making, as a slow one is;
 * TW_SCRIPTED_MONITOR_GATE names a file: the monitor stays in the making until the file exists
 * (a minute at most, so that a test that waits for it fails instead of hanging). */
#include <gio/gio.h>
#include <stdio.h>
#include <string.h>

/* Registered with the extension point in g_io_module_load, so it has to match the value that
   GIO_USE_VOLUME_MONITOR is given. */
#define MONITOR_NAME "tidewell-scripted"

/* Declared ahead of its body because the parts below point to an entry while the entry points back
   to them. */
typedef struct _Entry Entry;

/* ---- the three objects of a drive ---- */

typedef struct {
  /* Must stay first: GObject treats a pointer to the instance as a pointer to its parent. */
  GObject parent;
  /* A counted reference, taken in new_part and given back in part_finalize, so a part that a
     client still holds can go on answering from its entry after it was pulled out. */
  Entry* entry;
} TwScriptedDrive, TwScriptedVolume, TwScriptedMount;
/* Drive, volume and mount are three names for one struct layout, which is what lets new_part and
   entry_of cast any of them to TwScriptedDrive. A field added to one is added to all three; giving
   one a struct of its own would break those casts. */
typedef struct {
  GObjectClass parent;
} TwScriptedDriveClass, TwScriptedVolumeClass, TwScriptedMountClass;

/* The monitor keeps its entries in the order they were plugged in, and its lists come out in that
   order. It must derive from GNativeVolumeMonitor, the type that the native extension point asks
   for. */
typedef struct {
  GNativeVolumeMonitor parent;
  GPtrArray* entries; /* Entry*, owned */
  /* Owned; NULL when there is no script or the file could not be watched, in which case the first
     reading stands for good. */
  GFileMonitor* watch;
  /* Owned path of the key file, also the base of the default log name; NULL when
     TW_SCRIPTED_DRIVES is unset. */
  char* script;
} TwScriptedMonitor;
typedef struct {
  GNativeVolumeMonitorClass parent;
} TwScriptedMonitorClass;

/* The state behind one group, shared by its parts. The array of the monitor holds one reference
   and each part holds another, while the entry in turn owns its parts. That cycle is broken by
   clearing the part pointers, in the drop functions or in monitor_finalize. A stick with drive,
   volume and mount starts at 4 references; with no outside holders it has 2 after an eject, 1
   after a stop, and is freed by pull_out. */
struct _Entry {
  gint refs;
  /* The group name. It identifies the entry across reloads, is what the log prints and serves as
     the sort key of all three parts. */
  char* id;
  char* signature; /* the group as the file had it: a changed group is plugged in anew */
  char* name;
  /* NULL when the key is absent; mount_get_name then falls back to name. */
  char* mount_name;
  char* kind;
  char* root;
  char* uuid;
  char* device;
  /* Like fail, hang and in_use, this holds one action name from action_names or NULL. It is
     compared as a whole, so "eject" leaves "unmount" alone and a list such as "eject;stop" matches
     nothing. */
  char* refuse;
  char* fail;
  char* fail_reason;
  char* hang;
  char* in_use;
  /* Answers to the can_* questions only. run_action does not look at them; whether an action fails
     is decided by refuse, fail, hang and in_use. */
  gboolean can_eject, can_stop, can_unmount, can_mount;
  TwScriptedMonitor* monitor; /* not owned: the monitor outlives what it shows */
  GObject* drive;             /* owned; NULL for a phone or once stopped */
  GObject* volume;            /* owned; NULL once the medium is out */
  GObject* mount;             /* owned; NULL while unmounted */
};

/* Needed early: new_part is called with these types well before the macros that define the
   functions. */
static GType tw_scripted_drive_get_type(void);
static GType tw_scripted_volume_get_type(void);
static GType tw_scripted_mount_get_type(void);
static GType tw_scripted_monitor_get_type(void);

/* Borrowed pointer to the running monitor, for monitor_mount_for_mount_path, which GIO calls
   without an instance. Set in the monitor's init and cleared in its finalize. */
static TwScriptedMonitor* the_monitor = NULL;

static Entry* entry_ref(Entry* e) {
  g_atomic_int_inc(&e->refs);
  return e;
}

/* Does not touch drive, volume or mount: each living part holds a reference of its own, so the
   count can reach zero only once they are gone. */
static void entry_unref(Entry* e) {
  if (!g_atomic_int_dec_and_test(&e->refs)) return;
  g_free(e->id);
  g_free(e->signature);
  g_free(e->name);
  g_free(e->mount_name);
  g_free(e->kind);
  g_free(e->root);
  g_free(e->uuid);
  g_free(e->device);
  g_free(e->refuse);
  g_free(e->fail);
  g_free(e->fail_reason);
  g_free(e->hang);
  g_free(e->in_use);
  g_free(e);
}

static gboolean is_kind(const Entry* e, const char* kind) {
  return g_strcmp0(e->kind, kind) == 0;
}

/* The way a part gets its entry. The init functions leave the field NULL, and every method,
   part_finalize included, reads it without a check, so parts must not be made with g_object_new
   alone. */
static GObject* new_part(GType type, Entry* e) {
  GObject* object = g_object_new(type, NULL);
  ((TwScriptedDrive*)object)->entry = entry_ref(e);
  return object;
}

/* Returns a borrowed pointer, valid as long as the part is. Takes a drive, volume or mount, since
   all three share a layout. */
static Entry* entry_of(gpointer object) {
  return ((TwScriptedDrive*)object)->entry;
}

/* Shared by the three part types, so it finds the parent class through the instance instead of a
   parent_class variable belonging to one type. This relies on the types being final: in a
   subclass, the parent found here would be the part's own class and the call would recurse. */
static void part_finalize(GObject* object) {
  entry_unref(entry_of(object));
  G_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)))->finalize(object);
}

/* The getters of GIO hand their caller a reference to release, and g_object_ref does not accept
   NULL, which is how an absent part is stored. */
static gpointer ref_or_null(GObject* object) {
  return object != NULL ? g_object_ref(object) : NULL;
}

/* A kind that is not recognised gets the USB icon, the same as "removable". For an optical drive
   the symbolic name becomes "drive-optical-symbolic". The caller owns the icon. */
static GIcon* entry_icon(const Entry* e, gboolean symbolic) {
  const char* name = is_kind(e, "optical")    ? "drive-optical"
                     : is_kind(e, "phone")    ? "phone"
                     : is_kind(e, "internal") ? "drive-harddisk"
                                              : "drive-removable-media-usb";
  char* full = g_strconcat(name, symbolic ? "-symbolic" : "", NULL);
  GIcon* icon = g_themed_icon_new(full);
  g_free(full);
  return icon;
}

/* Opens and closes the file for every line, so a line can be read by another process as soon as
   this returns. With no log named, a script at /tmp/x/drives is logged to /tmp/x/drives.log. A
   file that cannot be opened is passed over without a word, and the action goes on. */
static void log_action(const Entry* e, const char* action) {
  const char* named = g_getenv("TW_SCRIPTED_DRIVES_LOG");
  char* path = named != NULL ? g_strdup(named) : g_strconcat(e->monitor->script, ".log", NULL);
  FILE* out = fopen(path, "a");
  if (out != NULL) {
    fprintf(out, "%s %s\n", action, e->id);
    fclose(out);
  }
  g_free(path);
}

/* ---- taking parts away and adding them, with the signals a real monitor sends ---- */

static void drop_mount(Entry* e) {
  if (e->mount == NULL) return;
  GObject* mount = e->mount;
  /* Cleared before the signals go out, because handlers run inside the emission: one that lists
     the mounts must not find this one any more. The local pointer keeps the reference until the
     last signal has been sent. */
  e->mount = NULL;
  g_signal_emit_by_name(mount, "unmounted");
  g_signal_emit_by_name(e->monitor, "mount-removed", mount);
  /* The volume stays behind without its mount, so its watchers are told to look again. A mount
     that stands alone has no volume to tell. */
  if (e->volume != NULL) {
    g_signal_emit_by_name(e->volume, "changed");
    g_signal_emit_by_name(e->monitor, "volume-changed", e->volume);
  }
  g_object_unref(mount);
}

/* Goes from the inside out. Ejecting a mounted stick sends unmounted, mount-removed, changed and
   volume-changed for the volume, removed, volume-removed, then changed and drive-changed for the
   drive. While the mount is going, its volume and drive can still be reached through it. */
static void drop_volume(Entry* e) {
  drop_mount(e);
  if (e->volume == NULL) return;
  GObject* volume = e->volume;
  e->volume = NULL;
  g_signal_emit_by_name(volume, "removed");
  g_signal_emit_by_name(e->monitor, "volume-removed", volume);
  if (e->drive != NULL) {
    g_signal_emit_by_name(e->drive, "changed");
    g_signal_emit_by_name(e->monitor, "drive-changed", e->drive);
  }
  g_object_unref(volume);
}

/* Takes the volume and mount along first. For a phone or a lone mount there is no drive, and the
   call ends after those. */
static void drop_drive(Entry* e) {
  drop_volume(e);
  if (e->drive == NULL) return;
  GObject* drive = e->drive;
  e->drive = NULL;
  g_signal_emit_by_name(drive, "disconnected");
  g_signal_emit_by_name(e->monitor, "drive-disconnected", drive);
  g_object_unref(drive);
}

/* Needs a volume and no mount yet; otherwise nothing happens and no signal is sent. After an eject
   the volume is gone, so mounting cannot bring the medium back: that takes a change to the group
   in the file. */
static void add_mount(Entry* e) {
  if (e->mount != NULL || e->volume == NULL) return;
  e->mount = new_part(tw_scripted_mount_get_type(), e);
  g_signal_emit_by_name(e->monitor, "mount-added", e->mount);
  g_signal_emit_by_name(e->volume, "changed");
  g_signal_emit_by_name(e->monitor, "volume-changed", e->volume);
}

/* ---- actions: each runs at once and reports through a task ---- */

typedef enum { ACT_UNMOUNT, ACT_EJECT, ACT_STOP, ACT_MOUNT } Action;
/* Indexed by Action, so the order must follow the enum. These words are also what refuse, fail,
   hang and in-use are compared with, and what the log starts its lines with. */
static const char* const action_names[] = {"unmount", "eject", "stop", "mount"};

/* Ends a hung action. The entry is left as it was, since perform was never called for it. */
static void hung_action_cancelled(GCancellable* cancellable, gpointer data) {
  (void)cancellable;
  g_task_return_new_error(G_TASK(data), G_IO_ERROR, G_IO_ERROR_CANCELLED, "Operation was cancelled");
}

static void perform(Entry* e, Action action) {
  /* The drops emit signals and go on reading the entry afterwards. A handler, or the release of
     the parts themselves, may give up other references meanwhile; this one keeps the entry alive
     until the switch is done. */
  entry_ref(e);
  switch (action) {
    case ACT_UNMOUNT:
      drop_mount(e);
      break;
    case ACT_EJECT:
      drop_volume(e);
      break;
    case ACT_STOP:
      drop_drive(e);
      break;
    case ACT_MOUNT:
      add_mount(e);
      break;
  }
  entry_unref(e);
}

/* What an action needs to remember while the question is open. It owns a reference to the task,
   the entry and the operation, all released in in_use_replied together with the struct. */
typedef struct {
  GTask* task;
  Entry* entry;
  Action action;
  GMountOperation* operation;
  /* Kept so that the reply handler can disconnect itself. */
  gulong handler;
} InUse;

/* Second half of run_action for an entry in use. Going on needs both a HANDLED result and choice
   0; any other choice or result counts as an abort. The log gets "eject-forced usb" or
   "eject-aborted usb". */
static void in_use_replied(GMountOperation* op, GMountOperationResult result, gpointer data) {
  InUse* asked = data;
  /* First of all, because the struct is freed below: a further reply on the same operation would
     otherwise reach freed memory. */
  g_signal_handler_disconnect(op, asked->handler);
  const char* name = action_names[asked->action];
  const gboolean anyway = result == G_MOUNT_OPERATION_HANDLED && g_mount_operation_get_choice(op) == 0;
  char* line = g_strconcat(name, anyway ? "-forced" : "-aborted", NULL);
  log_action(asked->entry, line);
  g_free(line);
  if (anyway) {
    perform(asked->entry, asked->action);
    g_task_return_boolean(asked->task, TRUE);
  } else {
    /* FAILED_HANDLED is GIO's code for a failure the user has already dealt with, so that callers
       need not show an error for it. */
    g_task_return_new_error(asked->task, G_IO_ERROR, G_IO_ERROR_FAILED_HANDLED, "Operation was aborted");
  }
  g_object_unref(asked->task);
  g_object_unref(asked->operation);
  entry_unref(asked->entry);
  g_free(asked);
}

/* The common path of every unmount, eject, stop and mount. The scripted outcomes are tried in the
   order refuse, fail, hang, in_use, and the first that names the action wins; with none of them
   the action is logged, performed and reported as done. The entry needs no reference of its own
   here, as the task holds the source and the source holds the entry. */
static void run_action(gpointer source, Action action, GMountOperation* op, GCancellable* cancellable,
                       GAsyncReadyCallback callback, gpointer data) {
  Entry* e = entry_of(source);
  /* GTask puts off the callback to a later turn of the main loop when the result is returned in
     the same turn the task was made, so callers do not get their callback from inside the call. */
  GTask* task = g_task_new(source, cancellable, callback, data);
  const char* name = action_names[action];
  /* g_strcmp0 takes NULL, so an entry without the key simply does not match. */
  if (g_strcmp0(e->refuse, name) == 0) {
    char* line = g_strconcat(name, "-refused", NULL);
    log_action(e, line);
    g_free(line);
    g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_BUSY, "Device or resource busy");
    g_object_unref(task);
    return;
  }
  if (g_strcmp0(e->fail, name) == 0) {
    char* line = g_strconcat(name, "-failed", NULL);
    log_action(e, line);
    g_free(line);
    /* The reason comes from the key file and goes through "%s", so that a percent sign in it is
       not read as a format. */
    g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_FAILED, "%s",
                            e->fail_reason != NULL ? e->fail_reason : "Operation failed");
    g_object_unref(task);
    return;
  }
  if (g_strcmp0(e->hang, name) == 0) {
    char* line = g_strconcat(name, "-hung", NULL);
    log_action(e, line);
    g_free(line);
    /* The connection takes over the reference to the task. If the cancellable was cancelled
       beforehand, g_cancellable_connect calls the handler right away. Without a cancellable
       nothing could end the action, so the task is dropped unanswered and the callback never
       comes. */
    if (cancellable != NULL)
      g_cancellable_connect(cancellable, G_CALLBACK(hung_action_cancelled), task, g_object_unref);
    else
      g_object_unref(task);
    return;
  }
  /* With no mount operation there is nobody to ask, and the action goes on below as if the drive
     were not in use. */
  if (g_strcmp0(e->in_use, name) == 0 && op != NULL) {
    InUse* asked = g_new0(InUse, 1);
    /* The task's reference moves into the struct, which is why this branch returns without
       releasing it. */
    asked->task = task;
    asked->entry = e;
    entry_ref(e);
    asked->action = action;
    asked->operation = g_object_ref(op);
    /* Connected before the question is put, since the other side may reply from within the
       show-processes emission. The struct may then be freed already when the emission returns, so
       nothing after it may use asked. */
    asked->handler = g_signal_connect(op, "reply", G_CALLBACK(in_use_replied), asked);
    /* Left empty: the question is asked without naming any process. */
    GArray* processes = g_array_new(FALSE, FALSE, sizeof(GPid));
    const char* choices[] = {"Unmount Anyway", "Cancel", NULL};
    g_signal_emit_by_name(op, "show-processes", "Volume is busy\nOne or more applications are keeping the volume busy.",
                          processes, choices);
    g_array_unref(processes);
    return;
  }
  /* Logged before it takes effect, so the line is already in the file when handlers see the
     signals that perform sends. */
  log_action(e, name);
  perform(e, action);
  /* Success is reported whether or not perform found anything to do, for example when unmounting a
     mount that is already gone. */
  g_task_return_boolean(task, TRUE);
  g_object_unref(task);
}

/* The check rejects a result that belongs to another object. GTask also looks at the cancellable
   again when the result is fetched, so an action cancelled in between reports cancellation even
   though it took effect. */
static gboolean action_finish(gpointer source, GAsyncResult* result, GError** error) {
  g_return_val_if_fail(g_task_is_valid(result, source), FALSE);
  return g_task_propagate_boolean(G_TASK(result), error);
}

/* ---- GDrive ---- */

static char* drive_get_name(GDrive* d) {
  return g_strdup(entry_of(d)->name);
}
static GIcon* drive_get_icon(GDrive* d) {
  return entry_icon(entry_of(d), FALSE);
}
static GIcon* drive_get_symbolic_icon(GDrive* d) {
  return entry_icon(entry_of(d), TRUE);
}
static gboolean drive_has_volumes(GDrive* d) {
  return entry_of(d)->volume != NULL;
}
/* At most one volume per drive, and none once the medium is out. The caller owns the list and the
   reference in it. */
static GList* drive_get_volumes(GDrive* d) {
  Entry* e = entry_of(d);
  return e->volume != NULL ? g_list_append(NULL, g_object_ref(e->volume)) : NULL;
}
static gboolean drive_is_removable(GDrive* d) {
  return !is_kind(entry_of(d), "internal");
}
static gboolean drive_has_media(GDrive* d) {
  return entry_of(d)->volume != NULL;
}
static gboolean drive_true(GDrive* d) {
  (void)d;
  return TRUE;
}
static gboolean drive_can_eject(GDrive* d) {
  return entry_of(d)->can_eject;
}
static gboolean drive_can_stop(GDrive* d) {
  return entry_of(d)->can_stop;
}
/* The type follows can-stop: SHUTDOWN for a drive that can be stopped, UNKNOWN otherwise. */
static GDriveStartStopType drive_start_stop_type(GDrive* d) {
  return entry_of(d)->can_stop ? G_DRIVE_START_STOP_TYPE_SHUTDOWN : G_DRIVE_START_STOP_TYPE_UNKNOWN;
}
static void drive_eject(GDrive* d, GMountUnmountFlags flags, GMountOperation* op, GCancellable* c,
                        GAsyncReadyCallback cb, gpointer data) {
  (void)flags;
  run_action(d, ACT_EJECT, op, c, cb, data);
}
static void drive_stop(GDrive* d, GMountUnmountFlags flags, GMountOperation* op, GCancellable* c,
                       GAsyncReadyCallback cb, gpointer data) {
  (void)flags;
  run_action(d, ACT_STOP, op, c, cb, data);
}
/* Ends both eject and stop, since run_action reports all actions in the same way. */
static gboolean drive_finish(GDrive* d, GAsyncResult* r, GError** error) {
  return action_finish(d, r, error);
}
/* A drive knows its device alone; any other kind of identifier gives NULL, as does the device kind
   when the group has no device key. The uuid belongs to the volume. */
static char* drive_get_identifier(GDrive* d, const char* kind) {
  Entry* e = entry_of(d);
  return g_strcmp0(kind, G_DRIVE_IDENTIFIER_KIND_UNIX_DEVICE) == 0 ? g_strdup(e->device) : NULL;
}
/* Lists just the kinds that drive_get_identifier can answer. Without a device the result is an
   empty array, not NULL. */
static char** drive_enumerate_identifiers(GDrive* d) {
  GStrvBuilder* b = g_strv_builder_new();
  if (entry_of(d)->device != NULL) g_strv_builder_add(b, G_DRIVE_IDENTIFIER_KIND_UNIX_DEVICE);
  char** out = g_strv_builder_end(b);
  g_strv_builder_unref(b);
  return out;
}
/* Stays owned by the entry, as GIO expects of sort keys. It keeps a drive's place steady for
   clients that sort by it, even when a changed group moves to the end of the monitor's list. */
static const char* drive_get_sort_key(GDrive* d) {
  return entry_of(d)->id;
}

/* One function serves for both the drive and its media being removable, so an internal disk says
   no to both. The start slots stay empty, and GIO then answers that the drive cannot be started. */
static void drive_iface_init(GDriveIface* iface) {
  iface->get_name = drive_get_name;
  iface->get_icon = drive_get_icon;
  iface->get_symbolic_icon = drive_get_symbolic_icon;
  iface->has_volumes = drive_has_volumes;
  iface->get_volumes = drive_get_volumes;
  iface->is_removable = drive_is_removable;
  iface->is_media_removable = drive_is_removable;
  iface->has_media = drive_has_media;
  iface->is_media_check_automatic = drive_true;
  iface->can_eject = drive_can_eject;
  iface->eject_with_operation = drive_eject;
  iface->eject_with_operation_finish = drive_finish;
  iface->can_stop = drive_can_stop;
  iface->stop = drive_stop;
  iface->stop_finish = drive_finish;
  iface->get_start_stop_type = drive_start_stop_type;
  iface->get_identifier = drive_get_identifier;
  iface->enumerate_identifiers = drive_enumerate_identifiers;
  iface->get_sort_key = drive_get_sort_key;
}

/* ---- GVolume ---- */

static char* volume_get_name(GVolume* v) {
  return g_strdup(entry_of(v)->name);
}
static GIcon* volume_get_icon(GVolume* v) {
  return entry_icon(entry_of(v), FALSE);
}
static GIcon* volume_get_symbolic_icon(GVolume* v) {
  return entry_icon(entry_of(v), TRUE);
}
static char* volume_get_uuid(GVolume* v) {
  return g_strdup(entry_of(v)->uuid);
}
/* NULL for a phone, whose volume has no drive above it. */
static GDrive* volume_get_drive(GVolume* v) {
  return ref_or_null(entry_of(v)->drive);
}
static GMount* volume_get_mount(GVolume* v) {
  return ref_or_null(entry_of(v)->mount);
}
static gboolean volume_can_mount(GVolume* v) {
  return entry_of(v)->can_mount;
}
static gboolean volume_can_eject(GVolume* v) {
  return entry_of(v)->can_eject;
}
/* Keeps a volume with mounted=false waiting until a mount is asked for. */
static gboolean volume_should_automount(GVolume* v) {
  (void)v;
  return FALSE;
}
static void volume_mount(GVolume* v, GMountMountFlags flags, GMountOperation* op, GCancellable* c,
                         GAsyncReadyCallback cb, gpointer data) {
  (void)flags;
  run_action(v, ACT_MOUNT, op, c, cb, data);
}
static void volume_eject(GVolume* v, GMountUnmountFlags flags, GMountOperation* op, GCancellable* c,
                         GAsyncReadyCallback cb, gpointer data) {
  (void)flags;
  run_action(v, ACT_EJECT, op, c, cb, data);
}
static gboolean volume_finish(GVolume* v, GAsyncResult* r, GError** error) {
  return action_finish(v, r, error);
}
static char* volume_get_identifier(GVolume* v, const char* kind) {
  Entry* e = entry_of(v);
  if (g_strcmp0(kind, G_VOLUME_IDENTIFIER_KIND_UUID) == 0) return g_strdup(e->uuid);
  if (g_strcmp0(kind, G_VOLUME_IDENTIFIER_KIND_UNIX_DEVICE) == 0) return g_strdup(e->device);
  return NULL;
}
static char** volume_enumerate_identifiers(GVolume* v) {
  Entry* e = entry_of(v);
  GStrvBuilder* b = g_strv_builder_new();
  if (e->uuid != NULL) g_strv_builder_add(b, G_VOLUME_IDENTIFIER_KIND_UUID);
  if (e->device != NULL) g_strv_builder_add(b, G_VOLUME_IDENTIFIER_KIND_UNIX_DEVICE);
  char** out = g_strv_builder_end(b);
  g_strv_builder_unref(b);
  return out;
}
static GFile* root_file(const Entry* e) {
  return strstr(e->root, "://") != NULL || g_str_has_prefix(e->root, "file:")
             ? g_file_new_for_uri(e->root)
             : g_file_new_for_path(e->root);
}
/* Other volumes give NULL, so their root is known only through their mount. */
static GFile* volume_get_activation_root(GVolume* v) {
  /* A phone's volume names its address before it is mounted, as GVfs's do. */
  Entry* e = entry_of(v);
  return is_kind(e, "phone") ? root_file(e) : NULL;
}
static const char* volume_get_sort_key(GVolume* v) {
  return entry_of(v)->id;
}

static void volume_iface_init(GVolumeIface* iface) {
  iface->get_name = volume_get_name;
  iface->get_icon = volume_get_icon;
  iface->get_symbolic_icon = volume_get_symbolic_icon;
  iface->get_uuid = volume_get_uuid;
  iface->get_drive = volume_get_drive;
  iface->get_mount = volume_get_mount;
  iface->can_mount = volume_can_mount;
  iface->can_eject = volume_can_eject;
  iface->should_automount = volume_should_automount;
  iface->mount_fn = volume_mount;
  iface->mount_finish = volume_finish;
  iface->eject_with_operation = volume_eject;
  iface->eject_with_operation_finish = volume_finish;
  iface->get_identifier = volume_get_identifier;
  iface->enumerate_identifiers = volume_enumerate_identifiers;
  iface->get_activation_root = volume_get_activation_root;
  iface->get_sort_key = volume_get_sort_key;
}

/* ---- GMount ---- */

static GFile* mount_get_root(GMount* m) {
  return root_file(entry_of(m));
}
static char* mount_get_name(GMount* m) {
  const Entry* e = entry_of(m);
  return g_strdup(e->mount_name != NULL ? e->mount_name : e->name);
}
static GIcon* mount_get_icon(GMount* m) {
  return entry_icon(entry_of(m), FALSE);
}
static GIcon* mount_get_symbolic_icon(GMount* m) {
  return entry_icon(entry_of(m), TRUE);
}
static char* mount_get_uuid(GMount* m) {
  return g_strdup(entry_of(m)->uuid);
}
/* NULL for a mount that stands alone, which clients must be ready for. */
static GVolume* mount_get_volume(GMount* m) {
  return ref_or_null(entry_of(m)->volume);
}
static GDrive* mount_get_drive(GMount* m) {
  return ref_or_null(entry_of(m)->drive);
}
static gboolean mount_can_unmount(GMount* m) {
  return entry_of(m)->can_unmount;
}
static gboolean mount_can_eject(GMount* m) {
  return entry_of(m)->can_eject;
}
static void mount_unmount(GMount* m, GMountUnmountFlags flags, GMountOperation* op, GCancellable* c,
                          GAsyncReadyCallback cb, gpointer data) {
  (void)flags;
  run_action(m, ACT_UNMOUNT, op, c, cb, data);
}
static void mount_eject(GMount* m, GMountUnmountFlags flags, GMountOperation* op, GCancellable* c,
                        GAsyncReadyCallback cb, gpointer data) {
  (void)flags;
  run_action(m, ACT_EJECT, op, c, cb, data);
}
static gboolean mount_finish(GMount* m, GAsyncResult* r, GError** error) {
  return action_finish(m, r, error);
}
static const char* mount_get_sort_key(GMount* m) {
  return entry_of(m)->id;
}

/* Unlike a volume or drive, a mount offers two ways out: unmount drops just the mount, while eject
   takes the volume along. Both end in the same finish function. */
static void mount_iface_init(GMountIface* iface) {
  iface->get_root = mount_get_root;
  iface->get_name = mount_get_name;
  iface->get_icon = mount_get_icon;
  iface->get_symbolic_icon = mount_get_symbolic_icon;
  iface->get_uuid = mount_get_uuid;
  iface->get_volume = mount_get_volume;
  iface->get_drive = mount_get_drive;
  iface->can_unmount = mount_can_unmount;
  iface->can_eject = mount_can_eject;
  iface->unmount_with_operation = mount_unmount;
  iface->unmount_with_operation_finish = mount_finish;
  iface->eject_with_operation = mount_eject;
  iface->eject_with_operation_finish = mount_finish;
  iface->get_sort_key = mount_get_sort_key;
}

/* Dynamic types, because they come from a loadable module: they exist once their register_type
   function has run in g_io_module_load. They are final, which part_finalize depends on. */
G_DEFINE_DYNAMIC_TYPE_EXTENDED(TwScriptedDrive, tw_scripted_drive, G_TYPE_OBJECT, G_TYPE_FLAG_FINAL,
                               G_IMPLEMENT_INTERFACE_DYNAMIC(G_TYPE_DRIVE, drive_iface_init))
G_DEFINE_DYNAMIC_TYPE_EXTENDED(TwScriptedVolume, tw_scripted_volume, G_TYPE_OBJECT,
                               G_TYPE_FLAG_FINAL,
                               G_IMPLEMENT_INTERFACE_DYNAMIC(G_TYPE_VOLUME, volume_iface_init))
G_DEFINE_DYNAMIC_TYPE_EXTENDED(TwScriptedMount, tw_scripted_mount, G_TYPE_OBJECT, G_TYPE_FLAG_FINAL,
                               G_IMPLEMENT_INTERFACE_DYNAMIC(G_TYPE_MOUNT, mount_iface_init))

static void tw_scripted_drive_init(TwScriptedDrive* self) {
  (void)self;
}
static void tw_scripted_drive_class_init(TwScriptedDriveClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = part_finalize;
}
/* The dynamic type macro requires this function; the class holds nothing to give back. */
static void tw_scripted_drive_class_finalize(TwScriptedDriveClass* klass) {
  (void)klass;
}
static void tw_scripted_volume_init(TwScriptedVolume* self) {
  (void)self;
}
static void tw_scripted_volume_class_init(TwScriptedVolumeClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = part_finalize;
}
static void tw_scripted_volume_class_finalize(TwScriptedVolumeClass* klass) {
  (void)klass;
}
static void tw_scripted_mount_init(TwScriptedMount* self) {
  (void)self;
}
static void tw_scripted_mount_class_init(TwScriptedMountClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = part_finalize;
}
static void tw_scripted_mount_class_finalize(TwScriptedMountClass* klass) {
  (void)klass;
}

/* ---- the script ---- */

static char* group_signature(GKeyFile* file, const char* group) {
  GString* out = g_string_new(group);
  gchar** keys = g_key_file_get_keys(file, group, NULL, NULL);
  for (gchar** k = keys; k != NULL && *k != NULL; ++k) {
    gchar* value = g_key_file_get_value(file, group, *k, NULL);
    g_string_append_printf(out, "\n%s=%s", *k, value != NULL ? value : "");
    g_free(value);
  }
  g_strfreev(keys);
  return g_string_free(out, FALSE);
}

/* A missing key and a value that is not a boolean are treated alike: both give the fallback. */
static gboolean flag(GKeyFile* file, const char* group, const char* key, gboolean fallback) {
  GError* error = NULL;
  gboolean value = g_key_file_get_boolean(file, group, key, &error);
  if (error != NULL) {
    g_error_free(error);
    return fallback;
  }
  return value;
}

/* Builds the entry and its parts but announces nothing; plug_in does that. The single reference it
   starts with goes to the caller and ends up with the monitor's array. */
static Entry* entry_from_group(TwScriptedMonitor* monitor, GKeyFile* file, const char* group) {
  Entry* e = g_new0(Entry, 1);
  e->refs = 1;
  e->monitor = monitor;
  e->id = g_strdup(group);
  e->signature = group_signature(file, group);
  e->name = g_key_file_get_string(file, group, "name", NULL);
  /* From here on name, kind and root are never NULL. A group with no keys at all, say [stick],
     becomes a mounted removable drive called "stick" at /media/stick. */
  if (e->name == NULL) e->name = g_strdup(group);
  e->mount_name = g_key_file_get_string(file, group, "mount-name", NULL);
  e->kind = g_key_file_get_string(file, group, "kind", NULL);
  if (e->kind == NULL) e->kind = g_strdup("removable");
  e->root = g_key_file_get_string(file, group, "root", NULL);
  if (e->root == NULL) e->root = g_strconcat("/media/", group, NULL);
  e->uuid = g_key_file_get_string(file, group, "uuid", NULL);
  e->device = g_key_file_get_string(file, group, "device", NULL);
  e->refuse = g_key_file_get_string(file, group, "refuse", NULL);
  e->fail = g_key_file_get_string(file, group, "fail", NULL);
  e->fail_reason = g_key_file_get_string(file, group, "fail-reason", NULL);
  e->hang = g_key_file_get_string(file, group, "hang", NULL);
  e->in_use = g_key_file_get_string(file, group, "in-use", NULL);
  e->can_eject = flag(file, group, "can-eject", FALSE);
  e->can_stop = flag(file, group, "can-stop", FALSE);
  e->can_unmount = flag(file, group, "can-unmount", TRUE);
  e->can_mount = flag(file, group, "can-mount", TRUE);
  /* volume=false leaves out both drive and volume. Combined with mounted=false it gives an entry
     with no parts, which is kept but shows up in none of the lists. */
  const gboolean alone = !flag(file, group, "volume", TRUE);
  if (!is_kind(e, "phone") && !alone) e->drive = new_part(tw_scripted_drive_get_type(), e);
  if (!alone) e->volume = new_part(tw_scripted_volume_get_type(), e);
  if (flag(file, group, "mounted", TRUE)) e->mount = new_part(tw_scripted_mount_get_type(), e);
  return e;
}

/* Takes over the caller's reference. The entry is in the array before the first signal, so a
   handler for drive-connected can already list the volume and the mount as well. Outer parts are
   announced before inner ones, the reverse of drop_drive. */
static void plug_in(TwScriptedMonitor* self, Entry* e) {
  g_ptr_array_add(self->entries, e);
  if (e->drive != NULL) g_signal_emit_by_name(self, "drive-connected", e->drive);
  if (e->volume != NULL) g_signal_emit_by_name(self, "volume-added", e->volume);
  if (e->mount != NULL) g_signal_emit_by_name(self, "mount-added", e->mount);
}

/* The caller must have taken the entry out of the array first; the last line releases the
   reference that the array had. */
static void pull_out(Entry* e) {
  drop_drive(e);
  entry_unref(e);
}

/* Returns a key file in any case, never NULL. A file that does not exist is an ordinary state and
   reads as having no groups, so reload then pulls everything out. Other errors are warned about. */
static GKeyFile* read_script(const char* path) {
  GKeyFile* file = g_key_file_new();
  GError* error = NULL;
  if (!g_key_file_load_from_file(file, path, G_KEY_FILE_NONE, &error)) {
    if (!g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT))
      g_warning("scripted drives: %s: %s", path, error->message);
    g_error_free(error);
  }
  return file;
}

/* Brings the entries in line with the file by comparing signatures. Because an unchanged group is
   left alone, several events for one save plug nothing in twice, and what actions did lasts: an
   ejected stick stays ejected until its group changes or goes away and comes back. */
static void reload(TwScriptedMonitor* self) {
  GKeyFile* file = read_script(self->script);
  gchar** groups = g_key_file_get_groups(file, NULL);
  /* Out first: a group gone, or changed. */
  for (guint i = self->entries->len; i-- > 0;) {
    Entry* e = g_ptr_array_index(self->entries, i);
    gboolean kept = FALSE;
    if (g_key_file_has_group(file, e->id)) {
      char* signature = group_signature(file, e->id);
      kept = g_strcmp0(signature, e->signature) == 0;
      g_free(signature);
    }
    if (kept) continue;
    /* Walking from the end means a removal shifts only entries already looked at. With a, b, c and
       a changed b, c is kept, b removed and a kept; b is then plugged in again below, giving a, c,
       b. The removal comes before pull_out so that handlers no longer find the entry in the lists.
       The array has no free function, so the entry itself survives it. */
    g_ptr_array_remove_index(self->entries, i);
    pull_out(e);
  }
  for (gchar** g = groups; *g != NULL; ++g) {
    gboolean present = FALSE;
    /* Groups that were kept are found by name and skipped; a changed one is missing by now and is
       built afresh. */
    for (guint i = 0; i < self->entries->len && !present; ++i)
      present = g_strcmp0(((Entry*)g_ptr_array_index(self->entries, i))->id, *g) == 0;
    if (!present) plug_in(self, entry_from_group(self, file, *g));
  }
  g_strfreev(groups);
  g_key_file_free(file);
}

/* A plain CHANGED event is passed over, as the writer may not be done; the hint that follows it
   triggers the reload. Deletion counts too and empties the monitor. */
static void script_changed(GFileMonitor* watch, GFile* file, GFile* other, GFileMonitorEvent event,
                           gpointer data) {
  (void)watch;
  (void)file;
  (void)other;
  if (event == G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT || event == G_FILE_MONITOR_EVENT_CREATED ||
      event == G_FILE_MONITOR_EVENT_DELETED || event == G_FILE_MONITOR_EVENT_MOVED_IN ||
      event == G_FILE_MONITOR_EVENT_RENAMED)
    reload(data);
}

/* ---- the monitor ---- */

G_DEFINE_DYNAMIC_TYPE_EXTENDED(TwScriptedMonitor, tw_scripted_monitor, G_TYPE_NATIVE_VOLUME_MONITOR,
                               G_TYPE_FLAG_FINAL, {})

static gboolean monitor_is_supported(void) {
  return g_getenv("TW_SCRIPTED_DRIVES") != NULL;
}

/* Collects one kind of part from all entries; offset says which pointer of Entry to read, so that
   drives, volumes and mounts share the loop. Parts that are NULL are skipped, and the caller owns
   the list and its references. */
static GList* monitor_list(GVolumeMonitor* monitor, gsize offset) {
  TwScriptedMonitor* self = (TwScriptedMonitor*)monitor;
  GList* out = NULL;
  for (guint i = 0; i < self->entries->len; ++i) {
    GObject* part = G_STRUCT_MEMBER(GObject*, g_ptr_array_index(self->entries, i), offset);
    if (part != NULL) out = g_list_append(out, g_object_ref(part));
  }
  return out;
}
static GList* monitor_drives(GVolumeMonitor* m) {
  return monitor_list(m, G_STRUCT_OFFSET(Entry, drive));
}
static GList* monitor_volumes(GVolumeMonitor* m) {
  return monitor_list(m, G_STRUCT_OFFSET(Entry, volume));
}
static GList* monitor_mounts(GVolumeMonitor* m) {
  return monitor_list(m, G_STRUCT_OFFSET(Entry, mount));
}

/* Returns a borrowed entry. The first match wins, so entries should not share a uuid: if the first
   one has lost its part, the lookups below give NULL without trying the next. */
static Entry* entry_for_uuid(GVolumeMonitor* monitor, const char* uuid) {
  TwScriptedMonitor* self = (TwScriptedMonitor*)monitor;
  for (guint i = 0; i < self->entries->len; ++i) {
    Entry* e = g_ptr_array_index(self->entries, i);
    /* The NULL check matters because g_strcmp0 holds two NULLs equal: without it, asking for NULL
       would find the first entry that has no uuid. */
    if (uuid != NULL && g_strcmp0(e->uuid, uuid) == 0) return e;
  }
  return NULL;
}
static GVolume* monitor_volume_for_uuid(GVolumeMonitor* m, const char* uuid) {
  Entry* e = entry_for_uuid(m, uuid);
  return e != NULL ? ref_or_null(e->volume) : NULL;
}
static GMount* monitor_mount_for_uuid(GVolumeMonitor* m, const char* uuid) {
  Entry* e = entry_for_uuid(m, uuid);
  return e != NULL ? ref_or_null(e->mount) : NULL;
}

/* Compares the text of root as the file has it, so "/tmp/x/usb/" does not find a mount at
   "/tmp/x/usb". Entries that are not mounted are passed over. */
static GMount* monitor_mount_for_mount_path(const char* path, GCancellable* cancellable) {
  (void)cancellable;
  if (the_monitor == NULL) return NULL;
  for (guint i = 0; i < the_monitor->entries->len; ++i) {
    Entry* e = g_ptr_array_index(the_monitor->entries, i);
    if (e->mount != NULL && g_strcmp0(e->root, path) == 0) return g_object_ref(G_MOUNT(e->mount));
  }
  return NULL;
}

/* Runs while the object is being constructed, so both waits block the thread that asked for the
   monitor. */
static void tw_scripted_monitor_init(TwScriptedMonitor* self) {
  const char* start_ms = g_getenv("TW_SCRIPTED_DRIVES_START_MS");
  /* g_usleep counts microseconds: a value of 250 becomes 250000. */
  if (start_ms != NULL) g_usleep(g_ascii_strtoull(start_ms, NULL, 10) * 1000);
  const char* gate = g_getenv("TW_SCRIPTED_MONITOR_GATE");
  /* 6000 rounds of 10000 microseconds make up the minute. With no gate named, the loop does not
     run at all. */
  for (int i = 0; gate != NULL && i < 6000 && !g_file_test(gate, G_FILE_TEST_EXISTS); ++i) g_usleep(10000);
  /* Created before the early return below, because monitor_finalize and the lists use the array
     without a check. */
  self->entries = g_ptr_array_new();
  self->script = g_strdup(g_getenv("TW_SCRIPTED_DRIVES"));
  if (self->script == NULL) return;
  the_monitor = self;
  GFile* file = g_file_new_for_path(self->script);
  /* Watching starts before the first reading, so that an edit made in between still leads to
     another reload. */
  self->watch = g_file_monitor_file(file, G_FILE_MONITOR_NONE, NULL, NULL);
  g_object_unref(file);
  if (self->watch != NULL) {
    /* GIO otherwise holds back closely spaced change events; with a limit of 0 a test does not
       wait for them. */
    g_file_monitor_set_rate_limit(self->watch, 0);
    g_signal_connect(self->watch, "changed", G_CALLBACK(script_changed), self);
  }
  /* Nobody can have connected to the monitor yet, so the signals of this first load go unheard;
     clients learn of these drives by listing them. */
  reload(self);
}

static void monitor_dispose(GObject* object) {
  TwScriptedMonitor* self = (TwScriptedMonitor*)object;
  if (self->watch != NULL) {
    /* The handler has the bare monitor as its data. It is disconnected before the watch is
       released, in case something else still holds the watch and it fires later. */
    g_signal_handlers_disconnect_by_data(self->watch, self);
    g_clear_object(&self->watch);
  }
  G_OBJECT_CLASS(tw_scripted_monitor_parent_class)->dispose(object);
}

/* Takes the entries apart without signals, as there is no monitor left to send them. Clearing the
   three parts breaks the reference cycle; the entry's own reference goes last, so the struct stays
   valid while its fields are cleared. */
static void monitor_finalize(GObject* object) {
  TwScriptedMonitor* self = (TwScriptedMonitor*)object;
  if (the_monitor == self) the_monitor = NULL;
  for (guint i = 0; i < self->entries->len; ++i) {
    Entry* e = g_ptr_array_index(self->entries, i);
    g_clear_object(&e->mount);
    g_clear_object(&e->volume);
    g_clear_object(&e->drive);
    entry_unref(e);
  }
  g_ptr_array_unref(self->entries);
  g_free(self->script);
  G_OBJECT_CLASS(tw_scripted_monitor_parent_class)->finalize(object);
}

static void tw_scripted_monitor_class_init(TwScriptedMonitorClass* klass) {
  GObjectClass* object_class = G_OBJECT_CLASS(klass);
  object_class->dispose = monitor_dispose;
  object_class->finalize = monitor_finalize;
  GVolumeMonitorClass* monitor_class = G_VOLUME_MONITOR_CLASS(klass);
  monitor_class->is_supported = monitor_is_supported;
  monitor_class->get_connected_drives = monitor_drives;
  monitor_class->get_volumes = monitor_volumes;
  monitor_class->get_mounts = monitor_mounts;
  monitor_class->get_volume_for_uuid = monitor_volume_for_uuid;
  monitor_class->get_mount_for_uuid = monitor_mount_for_uuid;
  /* This slot belongs to GNativeVolumeMonitorClass, not GVolumeMonitorClass, hence the way through
     the parent field. */
  klass->parent.get_mount_for_mount_path = monitor_mount_for_mount_path;
}

static void tw_scripted_monitor_class_finalize(TwScriptedMonitorClass* klass) {
  (void)klass;
}

/* ---- the module ---- */

G_MODULE_EXPORT void g_io_module_load(GIOModule* module) {
  /* Kept loaded: the monitor lives as long as the process. */
  g_type_module_use(G_TYPE_MODULE(module));
  /* All types must be registered before the extension point is implemented, which needs the
     monitor's type, and before the monitor creates its first parts. */
  tw_scripted_drive_register_type(G_TYPE_MODULE(module));
  tw_scripted_volume_register_type(G_TYPE_MODULE(module));
  tw_scripted_mount_register_type(G_TYPE_MODULE(module));
  tw_scripted_monitor_register_type(G_TYPE_MODULE(module));
  /* The negative priority ranks this monitor behind any other of priority zero or more, so it is
     GIO_USE_VOLUME_MONITOR that brings it to the front. */
  g_io_extension_point_implement(G_NATIVE_VOLUME_MONITOR_EXTENSION_POINT_NAME,
                                 tw_scripted_monitor_get_type(), MONITOR_NAME, -10);
}

G_MODULE_EXPORT void g_io_module_unload(GIOModule* module) {
  (void)module;
}

/* Tells GIO which extension points the module serves, and must name the one used in
   g_io_module_load. The array lives on the stack, so a copy is returned for the caller to free. */
G_MODULE_EXPORT char** g_io_module_query(void) {
  char* names[] = {G_NATIVE_VOLUME_MONITOR_EXTENSION_POINT_NAME, NULL};
  return g_strdupv(names);
}
