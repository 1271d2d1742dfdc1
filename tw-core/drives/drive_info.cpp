/*
 * Turns a mount record into the kind and the file system name shown for a drive. read_drive_info
 * resolves a location to a local path, drive_info_in picks the mount, and probe_block_device
 * gathers facts from sysfs and the udev database. drive_kind_for and file_system_display_name then
 * weigh those facts against the mount's own type. Facts that cannot be read keep their defaults,
 * so a failed probe still leads to an answer from the mount type.
 */
#include "tw-core/drives/drive_info.hpp"

#include <gio/gio.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tw-core/base/gobject.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

namespace {

namespace fs = std::filesystem;

// None means the file could not be opened; a blank file gives an empty string instead.
std::optional<std::string> read_trimmed(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  std::string s = text.str();
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::string();
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

std::string valid_utf8(std::string bytes) {
  GLibPtr<char> fixed{g_utf8_make_valid(bytes.data(), gssize(bytes.size()))};
  return fixed ? std::string(fixed.get()) : std::string();
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// udev writes a label's unsafe bytes as \xNN.
std::string decode_label(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
      // For "\x20" the digits give 2 * 16 + 0 = 32, a space, and i moves past all four characters.
      // A backslash without two hex digits after the x is copied as it stands.
      const int hi = hex_value(text[i + 2]);
      const int lo = hex_value(text[i + 3]);
      if (hi >= 0 && lo >= 0) {
        out += char(hi * 16 + lo);
        i += 3;
        continue;
      }
    }
    out += text[i];
  }
  // Validity is settled only after the whole label is decoded, because one character may come as
  // several escapes, such as "\xc3\xa9".
  return valid_utf8(std::move(out));
}

// The udev type wins because a mount through a FUSE driver may report only "fuseblk" where udev
// knows "ntfs".
std::string_view chosen_type(std::string_view mount_fs_type, const BlockDeviceFacts& facts) {
  return facts.fs_type ? std::string_view(*facts.fs_type) : mount_fs_type;
}

}  // namespace

BlockDeviceFacts probe_block_device(std::string_view source, const DeviceRoots& roots) {
  BlockDeviceFacts facts;
  // Sources such as "tmpfs" or "server:/share" name no device node and leave the default facts.
  if (source.size() <= roots.dev.size() - 1 || !source.starts_with(roots.dev)) return facts;
  std::error_code error;
  // Links such as those in /dev/mapper must be resolved first, since sysfs lists the device under
  // its kernel name, for example dm-0.
  const fs::path device = fs::canonical(fs::path(std::string(source)), error);
  if (error) return facts;
  const std::string name = valid_utf8(device.filename().string());
  const fs::path sys = fs::path(roots.sys_class_block) / name;
  // The "dev" file holds the device number, so "8:1" leads to the udev record "b8:1".
  if (const auto number = read_trimmed(sys / "dev")) {
    std::ifstream udev(fs::path(roots.udev_data) / ("b" + *number), std::ios::binary);
    for (std::string line; std::getline(udev, line);) {
      if (line.ends_with('\r')) line.pop_back();
      const std::string_view l(line);
      if (l.starts_with("E:ID_FS_LABEL_ENC=")) facts.label = decode_label(l.substr(18));
      else if (l.starts_with("E:ID_FS_TYPE=")) facts.fs_type = std::string(l.substr(13));
      else if (l.starts_with("E:ID_FS_VERSION=")) facts.fs_version = std::string(l.substr(16));
    }
  }
  // The class entry is a link into the device tree; only on the resolved path is the parent of a
  // partition its disk.
  fs::path real = fs::canonical(sys, error);
  if (!error) {
    // A partition's removable mark is its whole disk's.
    if (fs::exists(real / "partition", error)) real = real.parent_path();
    // An unreadable mark compares unequal to "1" and so counts as not removable.
    if (!real.empty()) facts.removable = read_trimmed(real / "removable") == "1";
  }
  facts.optical = name.size() >= 2 && name.starts_with("sr");
  return facts;
}

DriveKind drive_kind_for(std::string_view mount_fs_type, bool remote, const BlockDeviceFacts& facts) {
  if (facts.optical) return DriveKind::CdDrive;
  const std::string_view type = chosen_type(mount_fs_type, facts);
  if (type == "udf" || type == "iso9660") return DriveKind::CdDrive;
  if (remote) return DriveKind::NetworkDrive;
  static constexpr std::array<std::string_view, 6> kNetwork{"9p", "nfs", "nfs4", "cifs", "smb3", "fuse.sshfs"};
  // This looks at the mount's type, not the udev one. drive_info_in passes remote as false, so its
  // network drives are recognised by this list alone.
  for (std::string_view network : kNetwork)
    if (mount_fs_type == network) return DriveKind::NetworkDrive;
  return facts.removable ? DriveKind::RemovableDisk : DriveKind::LocalDisk;
}

std::string file_system_display_name(std::string_view mount_fs_type, const BlockDeviceFacts& facts) {
  const std::string_view type = chosen_type(mount_fs_type, facts);
  // FAT12, FAT16 and a missing version all show as "FAT".
  if (type == "vfat" || type == "msdos") return facts.fs_version == "FAT32" ? "FAT32" : "FAT";
  if (type == "exfat") return "exFAT";
  if (type == "ntfs" || type == "ntfs3") return "NTFS";
  if (type == "udf") return "UDF";
  if (type == "iso9660") return "CDFS";
  // Other types pass through unchanged: "ext4" stays "ext4", and an empty type stays empty.
  return std::string(type);
}

const char* drive_kind_text(DriveKind kind) {
  switch (kind) {
    case DriveKind::RemovableDisk: return mark_translatable("Removable Disk");
    case DriveKind::NetworkDrive: return mark_translatable("Network Drive");
    case DriveKind::CdDrive: return mark_translatable("CD Drive");
    case DriveKind::LocalDisk: break;
  }
  return mark_translatable("Local Disk");
}

std::optional<DriveInfo> drive_info_in(const std::vector<MountRecord>& mounts, std::string_view path,
                                       const DeviceRoots& roots) {
  // The last mount on a mount point is the one in force; a folder inside a drive is no drive.
  for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) {
    if (it->mount_point != path) continue;
    const BlockDeviceFacts facts = probe_block_device(it->source, roots);
    return DriveInfo{translate(drive_kind_text(drive_kind_for(it->fs_type, false, facts))),
                     file_system_display_name(it->fs_type, facts)};
  }
  return std::nullopt;
}

std::optional<DriveInfo> read_drive_info(std::string_view location, const std::vector<MountRecord>* mounts) {
  Ref<GFile> file = adopt(g_file_new_for_uri(std::string(location).c_str()));
  GLibPtr<char> path{g_file_get_path(file.get())};
  // Locations without a local path end here, as do paths that are not UTF-8.
  if (!path || !g_utf8_validate(path.get(), -1, nullptr)) return std::nullopt;
  if (mounts != nullptr) return drive_info_in(*mounts, path.get());
  auto table = read_mountinfo();
  if (!table) return std::nullopt;
  return drive_info_in(*table, path.get());
}

}  // namespace tw
