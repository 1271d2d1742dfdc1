// Formatting and relabelling drives through the UDisks2 service on the system bus: the drive
// as the service describes it, the four file systems that can be made with their label and
// allocation rules, the service's errors as the user reads them, and the format procedure
// (read the drive again, unmount, format, mount again). Every call is asynchronous on the
// calling thread's main context.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

inline constexpr const char* kDisksBusName = "org.freedesktop.UDisks2";
inline constexpr int kDisksQueryTimeout = 25000;  // ms, for resolve, property reads and CanFormat

enum class FileSystemKind : std::uint8_t { Exfat, Fat, Ntfs, Ext4 };
inline constexpr FileSystemKind kFileSystemKinds[] = {FileSystemKind::Exfat, FileSystemKind::Fat, FileSystemKind::Ntfs,
                                                      FileSystemKind::Ext4};

// The service's type string ("exfat", "vfat", "ntfs", "ext4"), also its IdType.
[[nodiscard]] std::string_view file_system_type(FileSystemKind kind);
[[nodiscard]] std::string_view file_system_display_name(FileSystemKind kind);
// The longest label, in UTF-16 code units (exFAT, NTFS) or UTF-8 bytes (FAT, ext4).
[[nodiscard]] std::size_t label_limit(FileSystemKind kind);
// The kind of an IdType, compared exactly; none for any other type.
[[nodiscard]] std::optional<FileSystemKind> file_system_kind_of(std::string_view id_type);

// The label rules: characters the file system refuses removed; fitted (trimmed, cut at the
// limit); and what of a typed or pasted text still fits beside the current one.
[[nodiscard]] std::string sanitize_drive_label(FileSystemKind kind, std::string_view text);
[[nodiscard]] std::string fit_drive_label(FileSystemKind kind, std::string_view text);
[[nodiscard]] std::string fit_label_insertion(FileSystemKind kind, std::string_view current, std::string_view inserted);

// The allocation unit sizes (bytes, smallest first) for a drive of `capacity` bytes.
[[nodiscard]] std::vector<std::uint32_t> allocation_unit_sizes(FileSystemKind kind, std::uint64_t capacity);

struct FormatRequest {
  FileSystemKind kind = FileSystemKind::Exfat;
  std::string label;
  std::optional<std::uint32_t> allocation_unit;  // none: the maker's default
  bool quick = true;
};

// The options of the service's Format call (a floating a{sv}).
[[nodiscard]] GVariant* format_options(const FormatRequest& request);

struct DriveFormatError {
  enum class Kind : std::uint8_t {
    ServiceUnavailable,
    NoLongerConnected,
    WriteProtected,
    Cancelled,
    NotAuthorized,
    DeviceBusy,
    Failed,
    RemountFailed,
  };
  Kind kind = Kind::Failed;
  std::string detail;                       // the service's message (not shown)
  std::shared_ptr<DriveFormatError> inner;  // RemountFailed: the format's own error

  // A failed service call as one of the kinds.
  [[nodiscard]] static DriveFormatError from_dbus_error(const GError* error);
  // The user's text, translated.
  [[nodiscard]] std::string message() const;
};

// True when the error's remote name is "org.freedesktop.UDisks2.Error." and the suffix.
[[nodiscard]] bool is_disks_error(const GError* error, std::string_view suffix);

// One block device as the service describes it.
struct DriveRecord {
  std::string object_path;
  std::string drive;
  std::string uuid;
  std::string label;
  std::uint64_t size = 0;
  bool read_only = false;
  bool has_filesystem = false;
  std::optional<FileSystemKind> kind;
  friend bool operator==(const DriveRecord&, const DriveRecord&) = default;
};

// The record from the Block properties (a{sv}) of an object.
[[nodiscard]] DriveRecord drive_record_from_properties(std::string object_path, GVariant* block, bool has_filesystem);

using GErrorShared = std::shared_ptr<GError>;
using VariantShared = std::shared_ptr<GVariant>;
using DisksReply = std::expected<VariantShared, GErrorShared>;
using DriveRecordResult = std::expected<DriveRecord, DriveFormatError>;
struct FormatOutcome {
  std::optional<std::string> note;  // a mount that failed after the format worked
  std::string mount_path;           // where the new file system was mounted; empty when not known
};
using FormatResult = std::expected<FormatOutcome, DriveFormatError>;

// A call that may change the drive: the service may ask for authorisation, and no time limit.
void disks_call(GDBusConnection* bus, const std::string& object_path, const char* interface, const char* method,
                GVariant* parameters, std::function<void(DisksReply)> done);
// Mount; without `interactive` the service is told not to ask the user.
void mount_filesystem(GDBusConnection* bus, const std::string& object_path, bool interactive,
                      std::function<void(DisksReply)> done);
// Whether the maker of the type is installed; a service without the method says yes.
void can_format(GDBusConnection* bus, FileSystemKind kind, std::function<void(bool)> done);

void read_drive_record(GDBusConnection* bus, std::string object_path, std::function<void(DriveRecordResult)> done);
// The block device behind a device file such as /dev/sdb1.
void resolve_drive_record(GDBusConnection* bus, std::string device, std::function<void(DriveRecordResult)> done);
// Reads the drive again and checks it is the one `record` described, unmounts it, formats it
// and mounts the new file system; a failed format mounts again what it unmounted.
void format_drive(GDBusConnection* bus, DriveRecord record, FormatRequest request,
                  std::function<void(FormatResult)> done);

// What a relabelling did: the label set with the drive left mounted, or unmounted and mounted
// again at `mount_path`, or unmounted and not mounted again for `mount_failure`.
struct RelabelOutcome {
  bool remounted = false;
  std::string mount_path;
  std::optional<std::string> mount_failure;
};
using RelabelResult = std::expected<RelabelOutcome, DriveFormatError>;

// The user's text of an error after a rename attempt.
[[nodiscard]] std::string rename_error_message(const DriveFormatError& error);

// Reads the drive again and checks it is the one `before` described, then sets the label;
// exFAT and NTFS are unmounted for it and mounted again whatever the label change gave.
void relabel_drive(GDBusConnection* bus, DriveRecord before, std::string typed_label,
                   std::function<void(RelabelResult)> done);

}  // namespace tw
