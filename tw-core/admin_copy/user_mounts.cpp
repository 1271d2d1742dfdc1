/*
 * Decides whether ordinary users control a mount, by combining fstab, the user mount table and the
 * kernel's device tree in sysfs. user_mount_facts turns the two tables into plain data;
 * is_user_controlled_mount then compares a mount record with that data and with the block devices
 * behind it. Device nodes, tags and links are first resolved to the kernel's device name, so that
 * different spellings of one device meet. Where a device cannot be judged, the answer leans
 * towards user control.
 */
#include "tw-core/admin_copy/user_mounts.hpp"

#include <glib.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <set>

namespace tw {

namespace {

namespace fs = std::filesystem;

// Resolving needs the whole path to exist, so a missing file, a dangling link and an unreadable
// folder all give none.
std::optional<fs::path> real_path(const fs::path& path) {
  std::error_code error;
  fs::path real = fs::canonical(path, error);
  if (error) return std::nullopt;
  return real;
}

// The leading slashes must go: joining an absolute path with fs::path discards the left side, so
// "/tmp/t" joined with "/etc/fstab" would be just "/etc/fstab".
fs::path under(const std::string& root, std::string_view path) {
  while (path.starts_with('/')) path.remove_prefix(1);
  return fs::path(root) / std::string(path);
}

// Makes spellings comparable without touching the disk: "/mnt//usb/" and "/mnt/./usb" both give
// mnt and usb. A ".." is kept as it stands.
std::vector<std::string> parts_of(std::string_view path) {
  std::vector<std::string> parts;
  for (const auto& part : fs::path(std::string(path)))
    if (part != "/" && !part.empty() && part != ".") parts.push_back(part.string());
  return parts;
}

bool same_path(std::string_view a, std::string_view b) { return a == b || parts_of(a) == parts_of(b); }

// Compares whole names, so /dev does not contain /device. A path lies within itself.
bool within(const fs::path& ancestor, const fs::path& path) {
  const auto top = parts_of(ancestor.string());
  const auto all = parts_of(path.string());
  return all.size() >= top.size() && std::equal(top.begin(), top.end(), all.begin());
}

// A missing or unreadable file gives an empty string, which the caller takes as no flag set.
std::string read_trimmed(const fs::path& path) {
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error))
    names.push_back(entry.path().filename().string());
  return names;
}

// Returns real sysfs folders. An empty list means that no block device was found, which
// is_user_controlled_mount judges by the file system type.
std::vector<std::string> backing_devices(const UserMountFacts& facts, const MountRecord& entry) {
  const fs::path sys = fs::path(facts.system_root) / "sys";
  std::vector<std::string> devices;
  // For major 8 and minor 17 this follows the link sys/dev/block/8:17 to the device's own folder.
  if (auto device = real_path(sys / "dev" / "block" /
                              (std::to_string(entry.major) + ":" + std::to_string(entry.minor)))) {
    devices.push_back(device->string());
  } else {
    // Some file systems, btrfs among them, report a device number that has no block device entry,
    // so the source is used instead. It may list several nodes, as in "/dev/sda1:/dev/sdb1". For
    // "server:/export" the first piece has no slash and the second does not lead into dev, so
    // neither adds a device.
    std::string_view source = entry.source;
    for (std::size_t start = 0; start <= source.size();) {
      const auto colon = source.find(':', start);
      const std::string_view piece = source.substr(
          start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
      if (piece.starts_with('/')) {
        if (auto name = resolve_dev_node(facts.system_root, piece))
          if (auto device = real_path(sys / "class" / "block" / *name))
            devices.push_back(device->string());
      }
      if (colon == std::string_view::npos) break;
      start = colon + 1;
    }
  }
  if (entry.fs_type == "btrfs") {
    // A btrfs file system may span several drives: every member counts.
    std::error_code error;
    for (const auto& filesystem : fs::directory_iterator(sys / "fs" / "btrfs", error)) {
      const auto members = names_in(filesystem.path() / "devices");
      // One known member is enough to recognise the file system; its other drives are then added
      // below, without duplicates. Folders that have no devices list give no members and are
      // passed over.
      const bool ours = std::ranges::any_of(members, [&](const std::string& member) {
        return std::ranges::any_of(devices, [&](const std::string& device) {
          return fs::path(device).filename() == member;
        });
      });
      if (!ours) continue;
      for (const std::string& member : members)
        if (auto device = real_path(filesystem.path() / "devices" / member))
          if (std::ranges::find(devices, device->string()) == devices.end())
            devices.push_back(device->string());
    }
  }
  return devices;
}

}  // namespace

// Spells a value as udev does in its link names: "My Disk" becomes "My\x20Disk" and "a/b" becomes
// "a\x2fb", so a slash in a label does not split the path.
std::string udev_escape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The length comes from the lead byte; 0 stands for ASCII and for bytes that cannot begin a
    // valid UTF-8 sequence. A broken or cut sequence fails the check below, and then its bytes are
    // handled one at a time.
    std::size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3
                         : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (length != 0 && i + length <= text.size() &&
        g_utf8_validate(text.data() + i, static_cast<gssize>(length), nullptr)) {
      out.append(text.substr(i, length));
      i += length;
      continue;
    }
    if (g_ascii_isalnum(static_cast<char>(c)) || std::string_view("#+-.:=_@").find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
    ++i;
  }
  return out;
}

// Follows links to the kernel's name: if /dev/mapper/home links to ../dm-0, the result is dm-0.
// The target must lie below dev, and dev itself is refused.
std::optional<std::string> resolve_dev_node(const std::string& system_root, std::string_view path) {
  if (!path.starts_with('/')) return std::nullopt;
  auto real = real_path(under(system_root, path));
  auto dev = real_path(fs::path(system_root) / "dev");
  if (!real || !dev || !within(*dev, *real) || parts_of(real->string()) == parts_of(dev->string()))
    return std::nullopt;
  const std::string name = real->filename().string();
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return name;
}

std::optional<std::string> resolve_fstab_spec(const std::string& system_root,
                                              std::string_view device_field) {
  if (device_field.empty()) return std::nullopt;
  if (device_field.starts_with('/')) return resolve_dev_node(system_root, device_field);
  static constexpr std::pair<std::string_view, std::string_view> kPrefixes[] = {
      {"UUID=", "by-uuid"}, {"LABEL=", "by-label"}, {"PARTUUID=", "by-partuuid"},
      {"PARTLABEL=", "by-partlabel"}, {"ID=", "by-id"}};
  // The order of the table does not matter, since "PARTUUID=" does not start with "UUID=". A field
  // with no known prefix, such as tmpfs, gives none.
  for (const auto& [prefix, folder] : kPrefixes) {
    if (!device_field.starts_with(prefix)) continue;
    std::string value(device_field.substr(prefix.size()));
    // Only a matching pair of quotes is removed; a single quote character stays part of the value.
    if (value.size() > 1 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    std::vector<std::string> candidates = {udev_escape(value)};
    // The spelling as written is tried first because FAT ids have upper-case links, while most
    // UUID links are lower case.
    if (prefix == "UUID=") {
      std::string lower = value;
      for (char& c : lower) c = g_ascii_tolower(c);
      candidates.push_back(udev_escape(lower));
    }
    for (const std::string& candidate : candidates) {
      if (auto name = resolve_dev_node(system_root,
                                       "/dev/disk/" + std::string(folder) + "/" + candidate))
        return name;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

bool device_is_removable(const std::string& system_root, const std::string& device, int depth) {
  const fs::path sys = real_path(fs::path(system_root) / "sys").value_or(fs::path(system_root) / "sys");
  // Answers true when it cannot tell: for a device outside sysfs, or for a stack of devices deeper
  // than the limit, which also bounds the recursion.
  if (depth >= 9 || !within(sys, device)) return true;
  const auto all = parts_of(device);
  const auto top = parts_of(sys.string());
  // Starts behind the sysfs root, so a system root that itself lies in a folder called usb-test
  // does not count as a USB device.
  for (std::size_t i = top.size(); i < all.size(); ++i) {
    const std::string& part = all[i];
    if (part.starts_with("usb") || part.starts_with("mmc") ||
        part.find("firewire") != std::string::npos || part.find("ieee1394") != std::string::npos ||
        part.find("thunderbolt") != std::string::npos)
      return true;
  }
  // Climbs from the device towards the root of sysfs, because a partition such as sdb1 has the
  // flag on its parent disk. The disk's flag reads 1, while a bus device higher up may use the
  // word.
  for (fs::path folder = device; within(sys, folder) && parts_of(folder.string()) != top;
       folder = folder.parent_path()) {
    std::error_code error;
    if (fs::exists(folder / "loop", error)) return true;
    const std::string removable = read_trimmed(folder / "removable");
    if (removable == "1" || removable == "removable") return true;
  }
  // Device-mapper and RAID devices list the devices beneath them here; one removable device among
  // them makes the whole stack removable.
  for (const std::string& slave : names_in(fs::path(device) / "slaves"))
    if (auto real = real_path(fs::path(device) / "slaves" / slave))
      if (device_is_removable(system_root, real->string(), depth + 1)) return true;
  return false;
}

std::optional<UserMountFacts> user_mount_facts(const std::string& system_root) {
  auto tables = load_user_mount_tables((fs::path(system_root) / "etc" / "fstab").string(),
                                       (fs::path(system_root) / "run" / "mount" / "utab").string());
  if (!tables) return std::nullopt;
  UserMountFacts facts;
  facts.system_root = system_root;
  for (FstabUserLine& line : tables->fstab) {
    UserFstabEntry entry;
    entry.mount_points.push_back(line.mount_point);
    // The kernel lists mounts by their real path, so an fstab line that goes through a link needs
    // both forms. A mount point that does not exist keeps only the written one.
    if (auto real = real_path(under(system_root, line.mount_point))) {
      // Back to a path of the system, not of the root it was read under.
      const auto root_parts = parts_of(real_path(system_root).value_or(system_root).string());
      const auto real_parts = parts_of(real->string());
      std::string shown;
      // With the root /tmp/t, the real path /tmp/t/run/media becomes /run/media. With the root /
      // nothing is cut off.
      for (std::size_t i = root_parts.size(); i < real_parts.size(); ++i) shown += "/" + real_parts[i];
      if (shown.empty()) shown = "/";
      if (!same_path(shown, line.mount_point)) entry.mount_points.push_back(shown);
    }
    if (line.source.starts_with('/')) entry.source = line.source;
    entry.device = resolve_fstab_spec(system_root, line.source);
    facts.user_fstab.push_back(std::move(entry));
  }
  // Only mounts marked as made for a user count: an administrator's own mounts stay open to
  // administrator actions.
  for (UtabLine& line : tables->utab) {
    if (!line.for_user) continue;
    // A line may leave two entries, its id and its target, and a match on either is enough later.
    if (line.mount_id) facts.user_mounts.emplace_back(*line.mount_id);
    facts.user_mounts.emplace_back(std::move(line.target));
  }
  return facts;
}

bool is_user_controlled_mount(const UserMountFacts& facts, const MountRecord& entry) {
  const auto devices = backing_devices(facts, entry);
  for (const UserFstabEntry& fstab : facts.user_fstab) {
    if (std::ranges::any_of(fstab.mount_points,
                            [&](const std::string& point) { return same_path(point, entry.mount_point); }))
      return true;
    if (fstab.source && *fstab.source == entry.source) return true;
    if (fstab.device && std::ranges::any_of(devices, [&](const std::string& device) {
          return fs::path(device).filename() == *fstab.device;
        }))
      return true;
  }
  for (const auto& mount : facts.user_mounts) {
    if (const auto* id = std::get_if<std::uint64_t>(&mount); id && *id == entry.mount_id) return true;
    if (const auto* target = std::get_if<std::string>(&mount);
        target && same_path(*target, entry.mount_point))
      return true;
  }
  // A system started from a USB stick has a removable root, which must not block it. This skips
  // only the device tests: a match in the tables above has already returned true.
  if (same_path(entry.mount_point, "/")) return false;
  if (std::ranges::any_of(devices, [&](const std::string& device) {
        return device_is_removable(facts.system_root, device);
      }))
    return true;
  static constexpr std::array<std::string_view, 8> kOwnedTypes = {"xfs", "jfs", "ext2", "ext3",
                                                         "ext4", "f2fs", "btrfs", "bcachefs"};
  // These types normally sit on a block device, so finding none means the drive could not be
  // judged and counts as user controlled. A tmpfs without a device does not.
  return devices.empty() && std::ranges::contains(kOwnedTypes, entry.fs_type);
}

}  // namespace tw
