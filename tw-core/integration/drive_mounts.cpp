/*
 * Copies what GIO reports about one mount into plain values, asking the mount, its volume and its
 * drive in turn. The order matters: the ejectable test needs the volume's own device path, so it
 * comes before the drive's path may fill a gap.
 */
#include "tw-core/integration/drive_mounts.hpp"

#include "tw-core/integration/disk_tools.hpp"

namespace tw {

namespace {

// Takes over a GLib string: copies it, frees it, and gives an empty string for null.
std::string take(char* text) {
  std::string out = text != nullptr ? text : "";
  g_free(text);
  return out;
}

}  // namespace

MountFacts read_mount_facts(GMount* mount, std::string_view root) {
  MountFacts facts;
  facts.name = take(g_mount_get_name(mount));
  if (GFile* top = g_mount_get_root(mount)) {
    facts.root_uri = take(g_file_get_uri(top));
    g_object_unref(top);
  }
  facts.shadowed = g_mount_is_shadowed(mount);
  facts.can_eject = g_mount_can_eject(mount);
  facts.can_unmount = g_mount_can_unmount(mount);
  GDrive* drive = g_mount_get_drive(mount);
  facts.can_stop = drive != nullptr && g_drive_can_stop(drive);
  GVolume* volume = g_mount_get_volume(mount);
  std::string device =
      volume != nullptr ? take(g_volume_get_identifier(volume, G_VOLUME_IDENTIFIER_KIND_UNIX_DEVICE)) : std::string();
  // Only the volume tells whether there is a device to eject; the drive may still name the path.
  facts.ejectable_device = !device.empty() && (facts.can_eject || facts.can_stop);
  if (device.empty() && drive != nullptr) device = take(g_drive_get_identifier(drive, G_DRIVE_IDENTIFIER_KIND_UNIX_DEVICE));
  facts.optical = std::string_view(device).starts_with("/dev/sr");
  facts.disks_tool_available = facts.ejectable_device && external_tool_available(DiskTool::Disks, root);
  // GIO handed out the volume and the drive as new references; either may be null.
  if (volume != nullptr) g_object_unref(volume);
  if (drive != nullptr) g_object_unref(drive);
  return facts;
}

}  // namespace tw
