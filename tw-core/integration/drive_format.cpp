/*
 * Formats, relabels and looks up drives by asynchronous D-Bus calls to the UDisks2 service. Both
 * changing operations read the drive afresh, compare it with the record the caller holds, unmount
 * it where needed, make the change and then mount it again. The state of such a run sits in a
 * shared job that the pending callbacks keep alive, and its outcome goes to the caller's callback.
 * One table of facts per file system drives label cleaning, label lengths and type names. Service
 * errors are reduced to a small set of kinds that have sentences to show.
 */
#include "tw-core/integration/drive_format.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "tw-core/base/gobject.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/i18n/plural.hpp"  // trim_white_space

namespace tw {
namespace {

constexpr const char* kManagerPath = "/org/freedesktop/UDisks2/Manager";
constexpr const char* kManagerInterface = "org.freedesktop.UDisks2.Manager";
constexpr const char* kBlockInterface = "org.freedesktop.UDisks2.Block";
constexpr const char* kFilesystemInterface = "org.freedesktop.UDisks2.Filesystem";
constexpr std::string_view kDisksErrorPrefix = "org.freedesktop.UDisks2.Error.";
constexpr std::string_view kBusErrorPrefix = "org.freedesktop.DBus.Error.";

// The type name is used both to ask the service for a file system and to recognise one by its
// IdType. The limit counts the units that `utf16` selects.
struct KindFacts {
  std::string_view type;
  std::string_view display;
  std::size_t limit;
  bool utf16;                 // units are UTF-16 code units, else UTF-8 bytes
  std::string_view refused;  // beside the control characters; empty with `keeps_all`
  bool keeps_all;
};

// Rows are found by the numeric value of FileSystemKind, so their order must follow the enum. A
// new kind needs its row at the matching place.
constexpr std::array<KindFacts, 4> kFacts = {{
    {"exfat", "exFAT", 11, true, "*?:/\\|<>\"", false},
    {"vfat", "FAT32", 11, false, "*?.,;:/\\|+=<>[]\"", false},
    {"ntfs", "NTFS", 32, true, "", true},
    {"ext4", "ext4", 16, false, "", true},
}};

const KindFacts& facts(FileSystemKind kind) { return kFacts[static_cast<std::size_t>(kind)]; }

// The GLib functions that step through text character by character need valid UTF-8, so text from
// outside passes through here first; bytes that cannot be read become U+FFFD.
std::string valid_utf8(std::string_view text) {
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string out = valid;
  g_free(valid);
  return out;
}

// U+1F600 costs 2 units in UTF-16 and 4 in UTF-8, while "é" costs 1 and 2.
std::size_t units_of(const KindFacts& f, gunichar c) {
  if (f.utf16) return c > 0xFFFF ? 2 : 1;
  return static_cast<std::size_t>(g_unichar_to_utf8(c, nullptr));
}

// The characters of `text` up to the first that would pass `room` units.
std::string take_units(const KindFacts& f, std::string_view text, std::size_t room) {
  // The cut falls between characters, never inside one. With room for 11 bytes, ten ASCII letters
  // followed by "é" give the ten letters, because 10 + 2 passes 11. Nothing after that point is
  // taken, even if it would fit.
  std::size_t used = 0;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const gunichar c = g_utf8_get_char(p);
    const std::size_t n = units_of(f, c);
    if (used + n > room) break;
    used += n;
    p = g_utf8_next_char(p);
  }
  return std::string(text.data(), static_cast<std::size_t>(p - text.data()));
}

// Counts the same units that take_units spends, so the two can be subtracted from one limit. The
// text must be valid UTF-8.
std::size_t count_units(const KindFacts& f, std::string_view text) {
  std::size_t used = 0;
  for (const char* p = text.data(); p < text.data() + text.size(); p = g_utf8_next_char(p))
    used += units_of(f, g_utf8_get_char(p));
  return used;
}

// Both helpers take over the reference they are given and add none: the caller must own it and
// must not free it afterwards.
GErrorShared share_error(GError* error) { return GErrorShared(error, g_error_free); }
VariantShared share_variant(GVariant* value) { return VariantShared(value, g_variant_unref); }

// The service's name of a remote error, or empty for a local one.
std::string remote_name(const GError* error) {
  // An error raised on this side, such as a lost connection, carries no service name; callers use
  // the empty result to tell the two apart.
  if (error == nullptr || !g_dbus_error_is_remote_error(error)) return {};
  gchar* name = g_dbus_error_get_remote_error(error);
  std::string out = name != nullptr ? name : "";
  g_free(name);
  return out;
}

// Stripping removes the prefix with the remote error name and edits the error in place. The error
// may be shared with other holders, so a copy is changed instead.
std::string stripped_message(const GError* error) {
  GError* copy = g_error_copy(error);
  g_dbus_error_strip_remote_error(copy);
  std::string out = copy->message;
  g_error_free(copy);
  return out;
}

// The base of the service calls here. The callback is moved to the heap to pass through C user
// data, and the finishing function takes it back into a unique_ptr, so it runs once and is then
// freed. A floating `parameters` value is consumed by the call. The callback runs later, from the
// main context of the calling thread.
void call(GDBusConnection* bus, const std::string& path, const char* interface, const char* method, GVariant* parameters,
          GDBusCallFlags flags, int timeout, std::function<void(DisksReply)> done) {
  g_dbus_connection_call(
      bus, kDisksBusName, path.c_str(), interface, method, parameters, nullptr, flags, timeout, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(DisksReply)>> done(static_cast<std::function<void(DisksReply)>*>(data));
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        // A null reply means `error` is set, and its ownership passes into the result.
        if (reply == nullptr) return (*done)(std::unexpected(share_error(error)));
        (*done)(share_variant(reply));
      },
      new std::function<void(DisksReply)>(std::move(done)));
}

using PropertiesResult = std::expected<std::optional<VariantShared>, GErrorShared>;

// An object or interface that does not exist is absent, not a failure.
void get_all_properties(GDBusConnection* bus, const std::string& path, const char* interface,
                        std::function<void(PropertiesResult)> done) {
  call(bus, path, "org.freedesktop.DBus.Properties", "GetAll", g_variant_new("(s)", interface), G_DBUS_CALL_FLAGS_NONE,
       kDisksQueryTimeout, [done = std::move(done)](DisksReply reply) {
         if (!reply) {
           // GDBus maps the standard bus error names to these codes, so a remote error can be
           // matched here. They cover a drive that has gone and an object that lacks the
           // interface; any other error stays a failure.
           const GError* e = reply.error().get();
           if (g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS) ||
               g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT) ||
               g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE) ||
               g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD))
             return done(std::optional<VariantShared>());
           return done(std::unexpected(reply.error()));
         }
         GVariant* value = reply->get();
         if (!g_variant_is_of_type(value, G_VARIANT_TYPE_TUPLE) || g_variant_n_children(value) < 1)
           return done(std::optional<VariantShared>());
         // The child comes with a reference of its own, which is either released on the early
         // return or handed to share_variant.
         GVariant* first = g_variant_get_child_value(value, 0);
         if (!g_variant_is_of_type(first, G_VARIANT_TYPE_VARDICT)) {
           g_variant_unref(first);
           return done(std::optional<VariantShared>());
         }
         done(std::optional<VariantShared>(share_variant(first)));
       });
}

// No type is passed to the lookup because the properties differ: "Drive" is an object path,
// "IdLabel" a string. A missing key or a value of another type gives an empty string.
std::string text_property(GVariant* dict, const char* key) {
  GVariant* value = g_variant_lookup_value(dict, key, nullptr);
  if (value == nullptr) return {};
  std::string out;
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) || g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH) ||
      g_variant_is_of_type(value, G_VARIANT_TYPE_SIGNATURE))
    out = g_variant_get_string(value, nullptr);
  g_variant_unref(value);
  return out;
}

// The last field, the inner error, stays null here; only a failed remount fills it.
DriveFormatError error_of(DriveFormatError::Kind kind, std::string detail = {}) {
  return DriveFormatError{kind, std::move(detail), nullptr};
}

}  // namespace

std::string_view file_system_type(FileSystemKind kind) { return facts(kind).type; }
std::string_view file_system_display_name(FileSystemKind kind) { return facts(kind).display; }
std::size_t label_limit(FileSystemKind kind) { return facts(kind).limit; }

// An empty or unlisted type, such as "swap", gives none, and the drive is then handled without
// label rules.
std::optional<FileSystemKind> file_system_kind_of(std::string_view id_type) {
  for (FileSystemKind kind : kFileSystemKinds)
    if (facts(kind).type == id_type) return kind;
  return std::nullopt;
}

// Removes what the file system refuses but does not shorten or trim; the fitting functions below
// do that.
std::string sanitize_drive_label(FileSystemKind kind, std::string_view text) {
  const KindFacts& f = facts(kind);
  const std::string valid = valid_utf8(text);
  // For NTFS and ext4 even control characters stay.
  if (f.keeps_all) return valid;
  std::string out;
  for (const char* p = valid.c_str(); *p != '\0'; p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    // The ASCII control characters, DEL and the range U+0080 to U+009F.
    const bool control = c <= 0x1F || (c >= 0x7F && c <= 0x9F);
    // The refused characters are all ASCII, so wider ones must be ruled out before the cast:
    // U+012A would otherwise shrink to 0x2A and be dropped as "*".
    const bool refused = c < 0x80 && f.refused.find(static_cast<char>(c)) != std::string_view::npos;
    if (!control && !refused) out.append(p, static_cast<std::size_t>(g_utf8_next_char(p) - p));
  }
  return out;
}

// Trimming follows the cleaning because a removed character can expose a space: for FAT32, "DATA
// *" becomes "DATA " and then "DATA". The limit is applied last, so surrounding spaces use up none
// of it.
std::string fit_drive_label(FileSystemKind kind, std::string_view text) {
  const std::string kept = sanitize_drive_label(kind, text);
  return take_units(facts(kind), trim_white_space(kept), facts(kind).limit);
}

// Gives the part of an insertion that still fits beside the current text. With 8 of FAT32's 11
// bytes used, "ABCDE" yields "ABC". Spaces are kept, since a space typed between two words must
// not vanish.
std::string fit_label_insertion(FileSystemKind kind, std::string_view current, std::string_view inserted) {
  const KindFacts& f = facts(kind);
  const std::size_t used = count_units(f, valid_utf8(current));
  // The subtraction is unsigned: for a current text already over the limit it would wrap to a huge
  // room, so the room is set to 0.
  const std::size_t room = used > f.limit ? 0 : f.limit - used;
  return take_units(f, sanitize_drive_label(kind, inserted), room);
}

// The sizes a format may use, in bytes and rising. The capacity matters for FAT32 alone.
std::vector<std::uint32_t> allocation_unit_sizes(FileSystemKind kind, std::uint64_t capacity) {
  std::vector<std::uint32_t> out;
  switch (kind) {
    case FileSystemKind::Exfat:
      for (std::uint32_t size = 512; size <= 33554432u; size *= 2) out.push_back(size);
      break;
    case FileSystemKind::Fat:
      // FAT32 needs at least 65525 clusters.
      for (std::uint32_t size = 512; size <= 65536u; size *= 2) {
        // A size is offered only if the drive holds at least 65525 clusters of it. For 1 GiB the
        // division gives 16386, so 512 to 16384 are offered and 32768 ends the loop. Below
        // 33548800 bytes not even 512 passes and the list is empty.
        if (capacity / 65525u < size) break;
        out.push_back(size);
      }
      break;
    case FileSystemKind::Ntfs:
      for (std::uint32_t size = 512; size <= 65536u; size *= 2) out.push_back(size);
      break;
    case FileSystemKind::Ext4: out = {1024, 2048, 4096}; break;
  }
  return out;
}

// Returns a floating variant, which the "@a{sv}" in run_format consumes. Used any other way, the
// caller has to take the reference.
GVariant* format_options(const FormatRequest& request) {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  // The label is fitted again here, so the limit holds whatever text the request carries.
  const std::string label = fit_drive_label(request.kind, request.label);
  g_variant_builder_add(&options, "{sv}", "label", g_variant_new_string(label.c_str()));
  g_variant_builder_add(&options, "{sv}", "update-partition-type", g_variant_new_boolean(TRUE));
  // Only a full format overwrites the drive with zeros; a quick one leaves the key out.
  if (!request.quick) g_variant_builder_add(&options, "{sv}", "erase", g_variant_new_string("zero"));
  // ext4 stores owners, so without this option the root folder of the new file system would not
  // belong to the user who asked for the format.
  if (request.kind == FileSystemKind::Ext4)
    g_variant_builder_add(&options, "{sv}", "take-ownership", g_variant_new_boolean(TRUE));
  std::vector<std::string> args;
  if (request.kind == FileSystemKind::Fat) args = {"-F", "32"};
  if (request.allocation_unit) {
    const std::uint32_t size = *request.allocation_unit;
    // The largest capacity lifts the FAT32 cluster test, so this checks only that the size is one
    // the kind knows. An unknown size is left out, and the formatting program chooses its own.
    if (std::ranges::contains(allocation_unit_sizes(request.kind, UINT64_MAX), size)) {
      switch (request.kind) {
        // FAT takes the size as a count of 512-byte sectors, so 4096 becomes "-s 8". The other
        // kinds take bytes.
        case FileSystemKind::Fat: args.insert(args.end(), {"-s", std::to_string(size / 512)}); break;
        case FileSystemKind::Ext4: args.insert(args.end(), {"-b", std::to_string(size)}); break;
        case FileSystemKind::Exfat:
        case FileSystemKind::Ntfs: args.insert(args.end(), {"-c", std::to_string(size)}); break;
      }
    }
  }
  // The key is sent only when there is something in the list, as for a quick exFAT format with no
  // size chosen it would be empty.
  if (!args.empty()) {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE_STRING_ARRAY);
    for (const std::string& a : args) g_variant_builder_add(&list, "s", a.c_str());
    g_variant_builder_add(&options, "{sv}", "mkfs-args", g_variant_builder_end(&list));
  }
  return g_variant_builder_end(&options);
}

// Turns a failed call into a kind that has a sentence. Exact service names are tested before the
// common prefix, which would otherwise turn a cancelled or refused request into a plain failure.
DriveFormatError DriveFormatError::from_dbus_error(const GError* error) {
  using K = Kind;
  const std::string name = remote_name(error);
  const std::string message = error != nullptr ? error->message : "";
  // A null error and one raised on this side both end here: no answer came from the service
  // itself.
  if (name.empty()) return error_of(K::ServiceUnavailable, message);
  if (name == "org.freedesktop.UDisks2.Error.Cancelled" || name == "org.freedesktop.UDisks2.Error.NotAuthorizedDismissed")
    return error_of(K::Cancelled);
  if (name == "org.freedesktop.UDisks2.Error.NotAuthorized" ||
      name == "org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain")
    return error_of(K::NotAuthorized);
  if (name == "org.freedesktop.UDisks2.Error.DeviceBusy") return error_of(K::DeviceBusy);
  if (name.starts_with(kDisksErrorPrefix)) {
    const std::string stripped = stripped_message(error);
    g_debug("Formatting failed: %s", stripped.c_str());
    return error_of(K::Failed, stripped);
  }
  // Errors of the bus rather than of the disk service, such as the service not being known, count
  // as the service being unavailable.
  if (name.starts_with(kBusErrorPrefix)) return error_of(K::ServiceUnavailable, message);
  return error_of(K::Failed, message);
}

// Only the remount case builds its text from parts: the sentence of the first failure comes first,
// then the note about mounting. The detail of a Failed error is not shown here.
std::string DriveFormatError::message() const {
  switch (kind) {
    case Kind::ServiceUnavailable: return translate("Formatting needs the UDisks service, which is not available.");
    case Kind::NoLongerConnected: return translate("The drive is no longer connected.");
    case Kind::WriteProtected: return translate("The drive is write-protected.");
    case Kind::Cancelled: return translate("Formatting was cancelled.");
    case Kind::NotAuthorized: return translate("You are not allowed to format this drive.");
    case Kind::DeviceBusy:
      return translate("The drive is in use. Close the files and programs using it, then try again.");
    case Kind::Failed: return translate("Tidewell was unable to complete the format.");
    case Kind::RemountFailed:
      return fill_placeholders(translate("{error} The drive could not be mounted again."),
                               {{"error", inner ? inner->message() : std::string()}});
  }
  return {};
}

// With the lengths equal, matching prefix and suffix means the whole name matches. A longer name
// that merely ends in "NotMounted" does not pass.
bool is_disks_error(const GError* error, std::string_view suffix) {
  const std::string name = remote_name(error);
  return name.size() == kDisksErrorPrefix.size() + suffix.size() && name.starts_with(kDisksErrorPrefix) &&
         name.ends_with(suffix);
}

// Properties that are missing or of the wrong type leave the record's defaults or an empty text,
// so a sparse answer still gives a record.
DriveRecord drive_record_from_properties(std::string object_path, GVariant* block, bool has_filesystem) {
  DriveRecord record;
  record.object_path = std::move(object_path);
  record.has_filesystem = has_filesystem;
  record.kind = file_system_kind_of(text_property(block, "IdType"));
  if (GVariant* size = g_variant_lookup_value(block, "Size", G_VARIANT_TYPE_UINT64)) {
    record.size = g_variant_get_uint64(size);
    g_variant_unref(size);
  }
  record.label = text_property(block, "IdLabel");
  record.drive = text_property(block, "Drive");
  record.uuid = text_property(block, "IdUUID");
  if (GVariant* read_only = g_variant_lookup_value(block, "ReadOnly", G_VARIANT_TYPE_BOOLEAN)) {
    record.read_only = g_variant_get_boolean(read_only);
    g_variant_unref(read_only);
  }
  return record;
}

// For calls that change something. The service may ask for a password and a full format can take
// hours, so G_MAXINT, which GDBus takes as no timeout, replaces the query limit.
void disks_call(GDBusConnection* bus, const std::string& object_path, const char* interface, const char* method,
                GVariant* parameters, std::function<void(DisksReply)> done) {
  call(bus, object_path, interface, method, parameters, G_DBUS_CALL_FLAGS_ALLOW_INTERACTIVE_AUTHORIZATION, G_MAXINT,
       std::move(done));
}

// The call flag of disks_call permits a password prompt; a caller that must not raise one passes
// false, and the option tells the service so.
void mount_filesystem(GDBusConnection* bus, const std::string& object_path, bool interactive,
                      std::function<void(DisksReply)> done) {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  if (!interactive) g_variant_builder_add(&options, "{sv}", "auth.no_user_interaction", g_variant_new_boolean(TRUE));
  // Building the parameters with "a{sv}" also ends and clears the builder, so it needs no release
  // of its own.
  disks_call(bus, object_path, kFilesystemInterface, "Mount", g_variant_new("(a{sv})", &options), std::move(done));
}

// Asks whether the service has the tools for this file system.
void can_format(GDBusConnection* bus, FileSystemKind kind, std::function<void(bool)> done) {
  const std::string type(file_system_type(kind));
  call(bus, kManagerPath, kManagerInterface, "CanFormat", g_variant_new("(s)", type.c_str()), G_DBUS_CALL_FLAGS_NONE,
       kDisksQueryTimeout, [done = std::move(done)](DisksReply reply) {
         // A service that does not know CanFormat cannot rule the format out, so that one error
         // counts as yes. All other errors count as no.
         if (!reply) return done(g_error_matches(reply.error().get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD));
         GVariant* value = reply->get();
         // Both a nested and a flat pair are accepted; another shape must be refused, since
         // g_variant_get needs a format that matches.
         if (!g_variant_is_of_type(value, G_VARIANT_TYPE("((bs))")) && !g_variant_is_of_type(value, G_VARIANT_TYPE("(bs)")))
           return done(false);
         gboolean available = FALSE;
         const gchar* missing = nullptr;
         // The "&s" borrows the text from the reply, so it is not freed. Only the flag is used.
         if (g_variant_is_of_type(value, G_VARIANT_TYPE("((bs))"))) g_variant_get(value, "((b&s))", &available, &missing);
         else g_variant_get(value, "(b&s)", &available, &missing);
         done(available != FALSE);
       });
}

// Two queries in a row: the Block properties fill the record, then the mere presence of the
// Filesystem interface sets has_filesystem. A missing Block interface means the drive has gone,
// while a missing Filesystem one is a normal answer. The callback holds its own reference to the
// bus for the second query.
void read_drive_record(GDBusConnection* bus, std::string object_path, std::function<void(DriveRecordResult)> done) {
  const std::string path = object_path;
  get_all_properties(
      bus, path, kBlockInterface,
      [bus = Ref<GDBusConnection>::share(bus), path, done = std::move(done)](PropertiesResult block) mutable {
        using K = DriveFormatError::Kind;
        if (!block) return done(std::unexpected(error_of(K::ServiceUnavailable, block.error()->message)));
        if (!*block) return done(std::unexpected(error_of(K::NoLongerConnected)));
        // A shared copy keeps the properties alive until the second answer arrives.
        VariantShared properties = **block;
        get_all_properties(bus.get(), path, kFilesystemInterface,
                           [path, properties, done = std::move(done)](PropertiesResult filesystem) {
                             if (!filesystem)
                               return done(std::unexpected(error_of(K::ServiceUnavailable, filesystem.error()->message)));
                             done(drive_record_from_properties(path, properties.get(), filesystem->has_value()));
                           });
      });
}

// Turns a device path into the service's object path and then reads the record. If several objects
// match, the first is taken.
void resolve_drive_record(GDBusConnection* bus, std::string device, std::function<void(DriveRecordResult)> done) {
  GVariantBuilder spec;
  g_variant_builder_init(&spec, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&spec, "{sv}", "path", g_variant_new_string(device.c_str()));
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  call(bus, kManagerPath, kManagerInterface, "ResolveDevice", g_variant_new("(a{sv}a{sv})", &spec, &options),
       G_DBUS_CALL_FLAGS_NONE, kDisksQueryTimeout,
       [bus = Ref<GDBusConnection>::share(bus), done = std::move(done)](DisksReply reply) mutable {
         using K = DriveFormatError::Kind;
         if (!reply) return done(std::unexpected(error_of(K::ServiceUnavailable, reply.error()->message)));
         GVariant* value = reply->get();
         if (!g_variant_is_of_type(value, G_VARIANT_TYPE("(ao)")))
           return done(std::unexpected(error_of(K::ServiceUnavailable, "unexpected reply")));
         GVariant* paths = g_variant_get_child_value(value, 0);
         std::string first;
         // An empty list means that no block device matches. The text is copied before its variant
         // is released.
         if (g_variant_n_children(paths) > 0) {
           GVariant* path = g_variant_get_child_value(paths, 0);
           first = g_variant_get_string(path, nullptr);
           g_variant_unref(path);
         }
         g_variant_unref(paths);
         if (first.empty()) return done(std::unexpected(error_of(K::NoLongerConnected)));
         read_drive_record(bus.get(), std::move(first), std::move(done));
       });
}

namespace {

// The state of one format run. Each pending callback holds a share of it, so it lives until the
// last one has finished, and each path through the steps ends in one call of `done`.
struct Formatting {
  Ref<GDBusConnection> bus;
  DriveRecord record;
  FormatRequest request;
  std::function<void(FormatResult)> done;
  // True only if our own Unmount succeeded. A file system that was not mounted before is therefore
  // not mounted after a failure.
  bool unmounted_by_us = false;
};

// Runs once the Format call has answered and decides what gets mounted.
void after_format(std::shared_ptr<Formatting> job, DisksReply formatted) {
  if (formatted) {
    // The new file system is mounted whether or not the old one was; the service may ask.
    return mount_filesystem(job->bus.get(), job->record.object_path, true, [job](DisksReply mounted) {
      // The format itself has succeeded, so a failed mount still gives an outcome, with the
      // mount's message in it. AlreadyMounted is no failure: something else was quicker, and the
      // mount path is left unset.
      if (!mounted && !is_disks_error(mounted.error().get(), "AlreadyMounted"))
        return job->done(FormatOutcome{stripped_message(mounted.error().get()), {}});
      FormatOutcome outcome;
      if (mounted && g_variant_is_of_type(mounted->get(), G_VARIANT_TYPE("(s)"))) {
        const gchar* path = nullptr;
        g_variant_get(mounted->get(), "(&s)", &path);
        outcome.mount_path = path;
      }
      job->done(std::move(outcome));
    });
  }
  DriveFormatError failure = DriveFormatError::from_dbus_error(formatted.error().get());
  if (!job->unmounted_by_us) return job->done(std::unexpected(std::move(failure)));
  // What we unmounted goes back, without asking the user again.
  mount_filesystem(job->bus.get(), job->record.object_path, false,
                   [job, failure = std::move(failure)](DisksReply mounted) mutable {
                     // AlreadyMounted means the old file system is back, so the format failure
                     // alone is reported.
                     if (!mounted && !is_disks_error(mounted.error().get(), "AlreadyMounted")) {
                       // The format failure travels as the inner error, so the sentence shown
                       // names both problems.
                       DriveFormatError remount{DriveFormatError::Kind::RemountFailed,
                                                stripped_message(mounted.error().get()),
                                                std::make_shared<DriveFormatError>(std::move(failure))};
                       return job->done(std::unexpected(std::move(remount)));
                     }
                     job->done(std::unexpected(std::move(failure)));
                   });
}

// By now the drive has been checked and unmounted, if it had a file system; this must not be
// called earlier.
void run_format(std::shared_ptr<Formatting> job) {
  const std::string type(file_system_type(job->request.kind));
  disks_call(job->bus.get(), job->record.object_path, kBlockInterface, "Format",
             g_variant_new("(s@a{sv})", type.c_str(), format_options(job->request)),
             [job](DisksReply formatted) { after_format(job, std::move(formatted)); });
}

}  // namespace

// The order is check, unmount, format, mount. For a record already marked read-only `done` runs
// before this function returns; otherwise it runs later, from a callback.
void format_drive(GDBusConnection* bus, DriveRecord record, FormatRequest request,
                  std::function<void(FormatResult)> done) {
  using K = DriveFormatError::Kind;
  if (record.read_only) return done(std::unexpected(error_of(K::WriteProtected)));
  auto job = std::make_shared<Formatting>(
      Formatting{Ref<GDBusConnection>::share(bus), std::move(record), std::move(request), std::move(done), false});
  read_drive_record(bus, job->record.object_path, [job](DriveRecordResult fresh) {
    if (!fresh) return job->done(std::unexpected(std::move(fresh.error())));
    // The same device as when the dialog opened: another drive in its place is not formatted.
    const DriveRecord& first = job->record;
    // An object path can be given to another device, such as a second card in the same reader, so
    // the drive, UUID and size must match too. Any difference stops the run before anything is
    // unmounted.
    if (fresh->object_path != first.object_path || fresh->drive != first.drive || fresh->uuid != first.uuid ||
        fresh->size != first.size)
      return job->done(std::unexpected(error_of(K::NoLongerConnected)));
    if (fresh->read_only) return job->done(std::unexpected(error_of(K::WriteProtected)));
    // Without a Filesystem interface there is nothing to unmount, and the call would fail.
    if (!first.has_filesystem) return run_format(job);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    disks_call(job->bus.get(), first.object_path, kFilesystemInterface, "Unmount", g_variant_new("(a{sv})", &options),
               [job](DisksReply unmounted) {
                 // NotMounted is as good as success here; any other refusal, such as a busy drive,
                 // ends the run with the data untouched.
                 if (!unmounted && !is_disks_error(unmounted.error().get(), "NotMounted"))
                   return job->done(std::unexpected(DriveFormatError::from_dbus_error(unmounted.error().get())));
                 job->unmounted_by_us = unmounted.has_value();
                 run_format(job);
               });
  });
}

// Rewords the kinds whose usual sentence speaks of formatting, and adds the service's detail to a
// plain failure. The remaining kinds keep their usual sentence.
std::string rename_error_message(const DriveFormatError& error) {
  switch (error.kind) {
    case DriveFormatError::Kind::ServiceUnavailable:
      return translate("Renaming a drive needs the UDisks service, which is not available.");
    case DriveFormatError::Kind::Cancelled: return translate("The drive was not renamed.");
    case DriveFormatError::Kind::NotAuthorized: return translate("You are not allowed to rename this drive.");
    case DriveFormatError::Kind::Failed:
      return fill_placeholders(translate("Could not rename the drive: {error}"), {{"error", error.detail}});
    default: return error.message();
  }
}

namespace {

// The counterpart of the format job: shared by the callbacks, with the typed text kept raw until
// the fresh record tells which rules apply.
struct Relabelling {
  Ref<GDBusConnection> bus;
  DriveRecord before;
  std::string typed;
  std::function<void(RelabelResult)> done;
  bool unmounted_by_us = false;
};

// Sets the label and, if the drive was unmounted for it, mounts it again before reporting.
void set_label(std::shared_ptr<Relabelling> job, std::string label) {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  disks_call(job->bus.get(), job->before.object_path, kFilesystemInterface, "SetLabel",
             g_variant_new("(sa{sv})", label.c_str(), &options), [job](DisksReply labelled) {
               // The drive was not unmounted by this run, so there is nothing to restore and the
               // result is reported at once.
               if (!job->unmounted_by_us) {
                 if (!labelled) return job->done(std::unexpected(DriveFormatError::from_dbus_error(labelled.error().get())));
                 return job->done(RelabelOutcome{});
               }
               // What we unmounted goes back whatever the label change gave; after a failure
               // the service is not to ask the user again.
               const bool labelled_ok = labelled.has_value();
               // Whether the label was set is read beforehand, because this call also moves
               // `labelled` into its callback and the order in which arguments are evaluated is
               // not fixed.
               mount_filesystem(job->bus.get(), job->before.object_path, labelled_ok,
                                [job, labelled = std::move(labelled)](DisksReply mounted) {
                                  // A failed label change is what the user asked about, so it is
                                  // reported whatever the mount gave.
                                  if (!labelled)
                                    return job->done(
                                        std::unexpected(DriveFormatError::from_dbus_error(labelled.error().get())));
                                  RelabelOutcome outcome;
                                  // The new label is already in place, so a failed mount is noted
                                  // in the outcome rather than returned as an error.
                                  if (!mounted) {
                                    outcome.mount_failure = stripped_message(mounted.error().get());
                                    return job->done(std::move(outcome));
                                  }
                                  outcome.remounted = true;
                                  GVariant* reply = mounted->get();
                                  if (g_variant_is_of_type(reply, G_VARIANT_TYPE("(s)"))) {
                                    const gchar* path = nullptr;
                                    g_variant_get(reply, "(&s)", &path);
                                    outcome.mount_path = path;
                                  }
                                  job->done(std::move(outcome));
                                });
             });
}

}  // namespace

// Follows the format's order with two differences: the drive must still have a file system, and
// only some kinds are unmounted.
void relabel_drive(GDBusConnection* bus, DriveRecord before, std::string typed_label,
                   std::function<void(RelabelResult)> done) {
  auto job = std::make_shared<Relabelling>(
      Relabelling{Ref<GDBusConnection>::share(bus), std::move(before), std::move(typed_label), std::move(done), false});
  read_drive_record(bus, job->before.object_path, [job](DriveRecordResult fresh) {
    using K = DriveFormatError::Kind;
    if (!fresh) return job->done(std::unexpected(std::move(fresh.error())));
    const DriveRecord& first = job->before;
    if (fresh->object_path != first.object_path || fresh->drive != first.drive || fresh->uuid != first.uuid ||
        fresh->size != first.size || !fresh->has_filesystem)
      return job->done(std::unexpected(error_of(K::NoLongerConnected)));
    if (fresh->read_only) return job->done(std::unexpected(error_of(K::WriteProtected)));
    // The rules come from the file system found now, not from the caller's record. For an unknown
    // kind there are no rules to apply: the text is only made valid and trimmed, and the service
    // decides on it.
    std::string label = fresh->kind ? fit_drive_label(*fresh->kind, job->typed)
                                    : std::string(trim_white_space(valid_utf8(job->typed)));
    // An empty kind equals neither value, so an unknown file system is relabelled without
    // unmounting, as FAT32 and ext4 are.
    const bool unmount_first = fresh->kind == FileSystemKind::Exfat || fresh->kind == FileSystemKind::Ntfs;
    if (!unmount_first) return set_label(job, std::move(label));
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    disks_call(job->bus.get(), first.object_path, kFilesystemInterface, "Unmount", g_variant_new("(a{sv})", &options),
               [job, label = std::move(label)](DisksReply unmounted) mutable {
                 if (!unmounted && !is_disks_error(unmounted.error().get(), "NotMounted"))
                   return job->done(std::unexpected(DriveFormatError::from_dbus_error(unmounted.error().get())));
                 // Stays false when the drive was not mounted, and set_label then leaves it
                 // unmounted.
                 job->unmounted_by_us = unmounted.has_value();
                 set_label(job, std::move(label));
               });
  });
}

}  // namespace tw
