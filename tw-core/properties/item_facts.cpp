/*
 * Gathers the properties of one item through GIO and decides from them what may be changed.
 * read_item_facts turns a location into a GFile, takes most values from one query, and makes
 * further calls for the default application, a mounted drive, a link's target type and a folder's
 * custom icon. What GIO does not report mostly stays an empty optional, so unknown remains
 * distinct from zero or false. The rename and permission checks then work on the finished
 * ItemFacts together with the snapshot roots.
 */
#include "tw-core/properties/item_facts.hpp"

#include <gio/gio.h>

#include <algorithm>

#include "tw-core/base/gobject.hpp"
#include "tw-core/gio_node/item_node.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/recycle_bin/recycle_bin.hpp"
#include "tw-core/system_error/system_error.hpp"
#include "tw-core/versions/snapshot_location.hpp"

namespace tw {

// Entry::from_file_info and the attribute helpers below share the result of this query. A value
// whose attribute is not named here looks absent to the helpers, so a new fact needs its attribute
// added to this list.
const char* const kItemFactsAttributes =
    "standard::name,standard::display-name,standard::type,standard::is-symlink,"
    "standard::size,standard::content-type,standard::target-uri,standard::fast-content-type,"
    "standard::is-virtual,standard::icon,time::modified,time::created,owner::user,unix::mode,"
    "access::can-rename,access::can-trash,access::can-delete,access::can-write,trash::orig-path,"
    "trash::deletion-date,time::created,time::access,owner::user,owner::group,unix::mode,"
    "standard::symlink-target,"
    "time::created,time::access,access::can-read,access::can-write,access::can-execute,owner::user,"
    "owner::group,unix::mode,unix::uid,unix::gid,standard::symlink-target,standard::allocated-size";

namespace {

// Copies the text, because the string belongs to info. An attribute that is present but holds no
// string also gives none.
std::optional<std::string> text_attribute(GFileInfo* info, const char* name) {
  if (!g_file_info_has_attribute(info, name)) return std::nullopt;
  const char* value = g_file_info_get_attribute_string(info, name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// The presence test matters because GIO returns 0 for a missing number, and 0 is a real value
// here: as a uid it is root.
std::optional<std::uint32_t> u32_attribute(GFileInfo* info, const char* name) {
  if (!g_file_info_has_attribute(info, name)) return std::nullopt;
  return g_file_info_get_attribute_uint32(info, name);
}

// Keeps "not reported" apart from "no": GIO alone would return FALSE for both.
std::optional<bool> bool_attribute(GFileInfo* info, const char* name) {
  if (!g_file_info_has_attribute(info, name)) return std::nullopt;
  return g_file_info_get_attribute_boolean(info, name) != FALSE;
}

// GIO stores these times as unsigned seconds since 1970; an absent time gives none, not 1970.
std::optional<std::int64_t> time_attribute(GFileInfo* info, const char* name) {
  if (!g_file_info_has_attribute(info, name)) return std::nullopt;
  return static_cast<std::int64_t>(g_file_info_get_attribute_uint64(info, name));
}

// A location without a scheme, such as a plain path, gives false, as does any scheme that is
// neither file nor SMB.
bool local_or_smb_item(std::string_view location) {
  if (location.starts_with("file:")) return true;
  const auto scheme = address_scheme(location);
  return scheme && location_scheme_kind(scheme->scheme) == SchemeKind::Smb;
}

// A location with a scheme is taken as a URI and anything else as a path, where characters such as
// % have no special meaning.
Ref<GFile> file_for(const std::string& location) {
  return adopt(address_scheme(location) ? g_file_new_for_uri(location.c_str()) : g_file_new_for_path(location.c_str()));
}

}  // namespace

// Mounts can be stacked on one path. With an ext4 record for /mnt/a followed by a tmpfs record for
// /mnt/a, the search from the end finds tmpfs.
std::optional<DriveFacts> mounted_drive_in(const std::vector<MountRecord>& table, std::string_view path,
                                           const DeviceRoots& roots, bool remote) {
  // Exactly the path, the last record there: the mount in force.
  const auto last = std::find_if(table.rbegin(), table.rend(), [&](const MountRecord& r) { return r.mount_point == path; });
  if (last == table.rend()) return std::nullopt;
  const BlockDeviceFacts device = probe_block_device(last->source, roots);
  DriveFacts drive;
  drive.mount_point = last->mount_point;
  drive.source = last->source;
  drive.file_system = file_system_display_name(last->fs_type, device);
  drive.label = device.label;
  drive.kind = drive_kind_for(last->fs_type, remote, device);
  return drive;
}

std::optional<DriveFacts> drive_facts_for_file(GFile* file, const std::vector<MountRecord>* mounts,
                                               const DeviceRoots& roots) {
  GLibPtr<char> path{g_file_get_path(file)};
  if (!path || !g_utf8_validate(path.get(), -1, nullptr)) return std::nullopt;
  // Declared outside the branch because mounts may point into it until the function returns.
  std::expected<std::vector<MountRecord>, std::string> table;
  if (mounts == nullptr) {
    table = read_mountinfo();
    if (!table) return std::nullopt;
    mounts = &*table;
  }
  // Ordinary folders leave here, before the file system is queried. It also guarantees that
  // mounted_drive_in below finds a record, so drive can be dereferenced without another test.
  if (std::none_of(mounts->begin(), mounts->end(), [&](const MountRecord& r) { return r.mount_point == path.get(); }))
    return std::nullopt;
  // A failed query leaves the space unknown and the drive not remote.
  Ref<GFileInfo> info = adopt(g_file_query_filesystem_info(
      file, G_FILE_ATTRIBUTE_FILESYSTEM_FREE "," G_FILE_ATTRIBUTE_FILESYSTEM_SIZE "," G_FILE_ATTRIBUTE_FILESYSTEM_REMOTE,
      nullptr, nullptr));
  const bool remote = info && g_file_info_has_attribute(info.get(), G_FILE_ATTRIBUTE_FILESYSTEM_REMOTE) &&
                      g_file_info_get_attribute_boolean(info.get(), G_FILE_ATTRIBUTE_FILESYSTEM_REMOTE);
  std::optional<DriveFacts> drive = mounted_drive_in(*mounts, path.get(), roots, remote);
  if (const std::optional<FilesystemSpace> space = filesystem_space(info.get()))
    drive->space = std::pair{space->free, space->total};
  return drive;
}

std::expected<ItemFacts, std::string> read_item_facts(std::string_view location) {
  const bool trash_item = is_top_level_trash_item(std::string(location));
  std::string address(location);
  // A top-level recycle-bin item keeps its address exactly as given; other locations are
  // normalised first, and a failure there ends the read.
  if (!trash_item) {
    LocationResult normal = normalise_location(location);
    if (!normal) return std::unexpected(normal.error());
    address = std::move(*normal);
  }
  Ref<GFile> file = file_for(address);
  GError* error = nullptr;
  // Links are not followed, so the facts describe the link itself and not what it leads to.
  Ref<GFileInfo> info = adopt(
      g_file_query_info(file.get(), kItemFactsAttributes, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, &error));
  if (!info) return std::unexpected(gio_error_text(error).sentence);
  ItemFacts facts;
  facts.entry = Entry::from_file_info(file.get(), info.get());
  GFileInfo* i = info.get();
  // Folders and items of unknown type get no default application.
  if (!facts.entry.is_dir && facts.entry.content_type) {
    if (Ref<GAppInfo> app = adopt(g_app_info_get_default_for_type(facts.entry.content_type->c_str(), FALSE))) {
      facts.default_app_name = g_app_info_get_display_name(app.get());
      // The icon belongs to the application object, while its text form is a new string to free.
      // An icon that cannot be written as text leaves the field empty.
      if (GIcon* icon = g_app_info_get_icon(app.get())) {
        GLibPtr<char> text{g_icon_to_string(icon)};
        if (text) facts.default_app_icon = text.get();
      }
    }
  }
  // A mount point is looked for only on a real folder; a link is passed over even when its entry
  // counts as a folder.
  if (facts.entry.is_dir && !facts.entry.is_symlink) facts.drive = drive_facts_for_file(file.get());
  facts.parent = parent_location(facts.entry.uri);
  facts.created = time_attribute(i, G_FILE_ATTRIBUTE_TIME_CREATED);
  facts.accessed = time_attribute(i, G_FILE_ATTRIBUTE_TIME_ACCESS);
  facts.owner = text_attribute(i, G_FILE_ATTRIBUTE_OWNER_USER);
  facts.group = text_attribute(i, G_FILE_ATTRIBUTE_OWNER_GROUP);
  facts.uid = u32_attribute(i, G_FILE_ATTRIBUTE_UNIX_UID);
  facts.gid = u32_attribute(i, G_FILE_ATTRIBUTE_UNIX_GID);
  facts.mode = u32_attribute(i, G_FILE_ATTRIBUTE_UNIX_MODE);
  facts.can_read = bool_attribute(i, G_FILE_ATTRIBUTE_ACCESS_CAN_READ);
  facts.can_write = bool_attribute(i, G_FILE_ATTRIBUTE_ACCESS_CAN_WRITE);
  facts.can_execute = bool_attribute(i, G_FILE_ATTRIBUTE_ACCESS_CAN_EXECUTE);
  // Read as a byte string, since a link's target is a file name and need not be UTF-8.
  if (g_file_info_has_attribute(i, G_FILE_ATTRIBUTE_STANDARD_SYMLINK_TARGET))
    if (const char* target = g_file_info_get_attribute_byte_string(i, G_FILE_ATTRIBUTE_STANDARD_SYMLINK_TARGET))
      facts.link_target = target;
  // This second query follows the link, unlike the first. A broken link has no type to report and
  // so gives false.
  if (g_file_info_has_attribute(i, G_FILE_ATTRIBUTE_STANDARD_IS_SYMLINK) && g_file_info_get_is_symlink(i))
    facts.links_to_folder = g_file_query_file_type(file.get(), G_FILE_QUERY_INFO_NONE, nullptr) == G_FILE_TYPE_DIRECTORY;
  // Only folders are customised, and a metadata read costs a round trip to the metadata store
  // (most of the time of a whole read): files skip it.
  if (facts.entry.is_dir && !facts.entry.is_symlink)
    if (Ref<GFileInfo> meta = adopt(g_file_query_info(file.get(), "metadata::custom-icon", G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS,
                                                      nullptr, nullptr)))
      if (auto icon = text_attribute(meta.get(), "metadata::custom-icon"); icon && !icon->empty())
        facts.custom_icon = std::move(icon);
  // Without the test, an unreported size would look like a file that takes up 0 bytes.
  if (g_file_info_has_attribute(i, G_FILE_ATTRIBUTE_STANDARD_ALLOCATED_SIZE))
    facts.allocated_size = g_file_info_get_attribute_uint64(i, G_FILE_ATTRIBUTE_STANDARD_ALLOCATED_SIZE);
  if (trash_item) facts.trash_target = text_attribute(i, G_FILE_ATTRIBUTE_STANDARD_TARGET_URI);
  return facts;
}

bool item_in_snapshot(const ItemFacts& facts, std::span<const std::string> snapshot_roots) {
  return is_snapshot_address(snapshot_roots, facts.entry.uri) || is_snapshot_location(facts.entry.uri);
}

// The location must pass each refusal before the item's own access flag counts: standard folders,
// roots, SMB servers and shares, snapshot items and other schemes are turned down. If GIO did not
// say whether renaming is allowed, the answer is yes, and the attempt itself will show.
bool item_can_rename(const ItemFacts& facts, std::span<const std::string> snapshot_roots, bool standard_folder) {
  const std::string& location = facts.entry.uri;
  if (standard_folder || !facts.parent || is_smb_server_address(location) || is_smb_server_or_share(location) ||
      item_in_snapshot(facts, snapshot_roots) || !local_or_smb_item(location))
    return false;
  return facts.entry.can_rename.value_or(true);
}

// Besides the owner and link tests, the mode must be known, since a change starts from the present
// bits. An SMB item qualifies only below the level of a share.
bool item_can_change_permissions(const ItemFacts& facts, std::span<const std::string> snapshot_roots,
                                 const std::optional<std::string>& login) {
  const std::string& location = facts.entry.uri;
  const bool reachable = location.starts_with("file:") ||
                         (local_or_smb_item(location) && !is_smb_server_address(location) &&
                          !is_smb_server_or_share(location));
  return facts.owner == login && !facts.link_target && !item_in_snapshot(facts, snapshot_roots) && facts.mode &&
         reachable;
}

// The name belongs to GLib: it is copied here and must not be freed.
std::optional<std::string> current_login_name() {
  const char* name = g_get_user_name();
  if (name == nullptr || !g_utf8_validate(name, -1, nullptr)) return std::nullopt;
  return std::string(name);
}

}  // namespace tw
