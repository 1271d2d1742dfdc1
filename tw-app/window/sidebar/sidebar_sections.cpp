/*
 * Gathers the places a window's sidebar shows and turns them into ordered rows.
 * window_sidebar_places collects preferences, network facts, drives and saved searches into one
 * SidebarPlaces, and root_section_rows lays that out through a row builder for each sort of place.
 * Drives come from the volume monitor as SidebarDrive records, where an empty address marks a
 * volume that is not mounted; targets, pictures and filtering all depend on that. A DriveWatch
 * owned by the window's widget listens to the same monitor and has the window look at its drives
 * again shortly after something changes.
 */
#include "tw-app/window/sidebar/sidebar_sections.hpp"

#include "tw-app/window/recycle_bin_place.hpp"

#include <gio/gio.h>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/app_context/known_folders.hpp"
#include "tw-app/app_context/saved_searches.hpp"
#include "tw-app/icons/file_icons.hpp"
#include "tw-app/icons/art_image.hpp"
#include "tw-app/volume_monitor/volume_monitor.hpp"
#include "tw-app/window/actions/places.hpp"
#include "tw-app/window/colour_tags/colour_tags.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/network_facts.hpp"
#include "tw-app/window/network_pane.hpp"
#include "tw-app/window/sidebar/sidebar.hpp"
#include "tw-core/window_pages/drive_names.hpp"
#include "tw-core/format/number_text.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-app/settings_store/settings_reports.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/base/sandbox.hpp"
#include "tw-core/integration/drive_mounts.hpp"
#include "tw-core/integration/terminal.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/crumbs.hpp"

namespace tw {

namespace {

// Kinds 0 to 6 index the table, so the bound has to follow its length. Other values, such as the
// -1 that window_sidebar_places hands over, get the plain folder glyph.
const char* known_glyph(int kind) {
  static constexpr const char* kGlyphs[] = {"Desktop", "Download", "Document", "Picture", "Music", "Video", "Document"};
  return kind >= 0 && kind < 7 ? kGlyphs[kind] : "Folder";
}

// Program icons the rows name.
constexpr std::uint8_t kIconAdd = 0, kIconClock = 49, kIconCloud = 50, kIconDocument = 65, kIconHardDrive = 82,
                       kIconHistory = 86, kIconHome = 87, kIconImage = 89, kIconLaptop = 95, kIconOrganization = 108,
                       kIconPhone = 116, kIconCircleSmall = 46;

std::uint32_t glyph_art(std::uint8_t icon) { return art_code(ArtKind::ProgramIcon, icon); }

// Desktop to Videos in their tints, Templates as a document, Public and other folders plain.
std::uint32_t known_folder_art(int kind) {
  // Six entries against the seven of known_glyph: kind 6 is handled on its own below because it
  // has no tint. The kind serves both as tint and as index, so kind 2 gives tint 2 with the
  // document icon.
  static constexpr std::uint8_t kIcons[] = {58, 23, kIconDocument, kIconImage, 104, 147};
  if (kind >= 0 && kind < 6) return art_code(ArtKind::TintedKnownFolder, std::uint8_t(kind), kIcons[kind]);
  if (kind == 6) return glyph_art(kIconDocument);
  return art_code(ArtKind::PlainFolder);
}

// An address without a scheme counts as local, and so does a Device address, so a pinned folder on
// a phone keeps its folder art unless the place itself is flagged as network.
bool remote(std::string_view address) {
  auto scheme = address_scheme(address);
  if (!scheme) return false;
  SchemeKind kind = location_scheme_kind(scheme->scheme);
  return kind == SchemeKind::Smb || kind == SchemeKind::Server || kind == SchemeKind::Cloud;
}


std::string root_uri(GFile* file) {
  GLibPtr<char> uri{g_file_get_uri(file)};
  return uri ? uri.get() : "";
}


// Fills what depends on the mount and leaves the rest of the drive alone, so volume facts read
// earlier survive. The facts are returned because the caller decides which of the remaining ones
// apply.
MountFacts read_mount(SidebarDrive& drive, GMount* mount) {
  MountFacts facts = read_mount_facts(mount, host_root_prefix(running_in_flatpak()));
  drive.address = facts.root_uri;
  drive.can_eject = facts.can_eject;
  drive.can_unmount = facts.can_unmount;
  // Reads the address set just above, so it has to come after it.
  drive.kind = drive_kind_of(drive.address);
  return facts;
}

}  // namespace

std::vector<SidebarDrive> monitor_drives() {
  // None while the shared monitor is still being made: the drive watch shows them once it is ready.
  Ref<GVolumeMonitor> monitor = volume_monitor_to_read();
  return monitor ? monitor_drives(monitor.get()) : std::vector<SidebarDrive>{};
}

namespace {

// What a drive takes from its volume: its name and the device behind it.
SidebarDrive volume_drive(GVolume* volume) {
  // The address stays empty here. The drive therefore counts as not mounted until read_mount gives
  // it one.
  SidebarDrive drive;
  GLibPtr<char> name{g_volume_get_name(volume)};
  drive.name = display_safe_name(name ? name.get() : "");
  GLibPtr<char> device{g_volume_get_identifier(volume, G_VOLUME_IDENTIFIER_KIND_UNIX_DEVICE)};
  drive.has_device = device != nullptr;
  // Linux names optical drives this way: /dev/sr0 is a disc drive, /dev/sda1 is not. A volume
  // without a device path is not optical.
  drive.optical = device && std::string_view(device.get()).starts_with("/dev/sr");
  // A volume need not belong to a drive; can_stop and removable then keep their defaults. A fixed
  // drive that takes removable media counts as removable too.
  if (Ref<GDrive> owner = adopt(g_volume_get_drive(volume))) {
    drive.can_stop = g_drive_can_stop(owner.get());
    drive.removable = g_drive_is_removable(owner.get()) || g_drive_is_media_removable(owner.get());
  }
  return drive;
}

}  // namespace

std::vector<SidebarDrive> monitor_drives(GVolumeMonitor* monitor) {
  std::vector<SidebarDrive> out;
  // Every mount the monitor shows, in its order of mounts, named as the mount names itself;
  // the device facts come from its volume when it has one.
  GList* mounts = g_volume_monitor_get_mounts(monitor);
  for (GList* l = mounts; l != nullptr; l = l->next) {
    GMount* mount = G_MOUNT(l->data);
    // A shadowed mount is one that GIO asks user interfaces to hide because another mount stands
    // for it. Skipping needs no unref, since the list keeps its references until it is freed as a
    // whole.
    if (g_mount_is_shadowed(mount)) continue;
    Ref<GVolume> volume = adopt(g_mount_get_volume(mount));
    SidebarDrive drive = volume ? volume_drive(volume.get()) : SidebarDrive{};
    const MountFacts facts = read_mount(drive, mount);
    // drive_row would take an empty address for an unmounted volume and build a target from an
    // empty volume id, so such a mount gets no entry.
    if (drive.address.empty()) continue;
    drive.name = display_safe_name(facts.name);
    // With a volume, these two were already read from its drive and device path. Only a mount that
    // stands alone takes them from the mount facts.
    if (!volume) {
      drive.can_stop = facts.can_stop;
      drive.optical = facts.optical;
    }
    out.push_back(std::move(drive));
  }
  // Frees the list and drops one reference for each mount; the records in out hold copied text and
  // flags, not the mounts.
  g_list_free_full(mounts, g_object_unref);
  // Then the volumes that wait to be mounted.
  GList* volumes = g_volume_monitor_get_volumes(monitor);
  for (GList* l = volumes; l != nullptr; l = l->next) {
    GVolume* volume = G_VOLUME(l->data);
    // A mounted volume was already dealt with through its mount in the first loop, so adding it
    // here would list it twice.
    if (Ref<GMount> mount = adopt(g_volume_get_mount(volume))) continue;
    // A volume that cannot be mounted (a locked one) would be a tile that does nothing.
    if (!g_volume_can_mount(volume)) continue;
    SidebarDrive drive = volume_drive(volume);
    // Set only for volumes waiting to be mounted. drive_row makes it the target of the row, as
    // there is no address to open yet.
    drive.volume_id = volume_key(volume);
    // The activation root tells the kind before mounting, so an unmounted phone can already show
    // as a phone. It must not be stored as the address, or the drive would pass for mounted.
    if (Ref<GFile> activation = adopt(g_volume_get_activation_root(volume)))
      drive.kind = drive_kind_of(root_uri(activation.get()));
    out.push_back(std::move(drive));
  }
  g_list_free_full(volumes, g_object_unref);
  return out;
}

// Gathers the drives anew on each call and returns the first match. Unmounted volumes are passed
// over, as they have no address to compare. The result is moved out of the temporary list, which
// lives until the loop ends.
std::optional<SidebarDrive> drive_at(std::string_view address) {
  for (SidebarDrive& drive : monitor_drives())
    if (!drive.address.empty() && same_place(drive.address, address)) return std::move(drive);
  return std::nullopt;
}

namespace {

// The file system's root: "file:///" with at most its one trailing "/" left off.
bool is_system_root(std::string_view address) {
  if (address.ends_with('/')) address.remove_suffix(1);
  return address == "file://";
}

}  // namespace

// The result is 1 for a device such as a phone, 2 for a cloud place and 0 for everything else,
// including an address without a scheme. drive_row chooses pictures and the button's wording by
// these numbers.
std::uint8_t drive_kind_of(std::string_view address) {
  auto scheme = address_scheme(address);
  if (!scheme) return 0;
  const SchemeKind kind = location_scheme_kind(scheme->scheme);
  return kind == SchemeKind::Device ? 1 : kind == SchemeKind::Cloud ? 2 : 0;
}

SidebarEntry drive_row(const Environment& env, const SidebarDrive& drive) {
  SidebarEntry row;
  row.name = drive.name;
  row.section = SidebarSection::ThisPc;
  row.kind = 2;
  // The order of the tests below decides the picture. The kind comes first, so a phone looks like
  // one even before it is mounted. The mounted test comes ahead of the optical and removable ones,
  // so an unmounted disc shows the plain hard drive. The system root is tried after the removable
  // test, so a removable drive mounted there shows as removable.
  const bool mounted = !drive.address.empty();
  // A disc is the second kind of removable medium, any other removable or ejectable drive the first.
  if (drive.kind == 1) row.glyph = "Phone", row.art = glyph_art(kIconPhone);
  else if (drive.kind == 2) row.glyph = "Cloud", row.art = glyph_art(kIconCloud);
  else if (!mounted) row.glyph = "HardDrive", row.art = glyph_art(kIconHardDrive);
  else if (drive.optical) row.glyph = "DriveOptical", row.art = art_code(ArtKind::DriveVariant, 1);
  else if (drive.can_eject || drive.removable) row.glyph = "DriveRemovable", row.art = art_code(ArtKind::DriveVariant, 0);
  else if (is_system_root(drive.address)) row.glyph = "Drive", row.art = art_code(ArtKind::PlainDrive);
  else row.glyph = "HardDrive", row.art = glyph_art(kIconHardDrive);
  if (!mounted) {
    row.target = sidebar_target::Volume{drive.volume_id};
    row.description = drive.name;
    row.place = SidebarPlaceKind::UnmountedDrive;
    return row;
  }
  row.target = sidebar_target::Address{drive.address};
  row.description = location_title(env, drive.address);
  row.place = SidebarPlaceKind::MountedPath;
  // Ejecting wins where a drive can do both, so the row offers one button. button_ejects tells the
  // two actions apart, as both carry the same address. An unmounted drive has returned by now and
  // gets no button.
  if (drive.can_eject) {
    row.button_target = drive.address;
    row.button_tooltip = translate("Eject");
    row.button_ejects = true;
  } else if (drive.can_unmount) {
    row.button_target = drive.address;
    row.button_tooltip = translate(drive.kind == 1 ? "Disconnect device" : "Disconnect");
  }
  return row;
}

// The kind stays 0, so sidebar_row_for_location does not swap a pin for a section head.
SidebarEntry pin_row(const Environment& env, const SidebarQuickPlace& place, std::span<const NetworkPlaceRecord> network) {
  SidebarEntry row;
  row.name = place.label;
  row.description = location_title(env, place.address);
  row.target = sidebar_target::Address{place.address};
  row.section = SidebarSection::QuickAccess;
  // Known folders too: Quick access shows each as a pin, and unpinning one hides it.
  row.pinned = true;
  // A share keeps the network art even where it is also a known folder, and so does a folder
  // reached through a network file system mounted here.
  const bool far = place.network || remote(place.address);
  row.glyph = far ? "Network" : known_glyph(place.known_kind);
  row.art = far ? network_address_art(place.address, network) : known_folder_art(place.known_kind);
  return row;
}

std::vector<SidebarEntry> tags_section_rows() {
  std::vector<SidebarEntry> rows;
  SidebarEntry head;
  head.name = head.description = translate("Tags");
  head.section = SidebarSection::Tags;
  head.kind = 1;
  head.glyph = "Tag";
  // The same key that sidebar_section_text gives for Tags; the two have to agree for the head to
  // name its section.
  head.target = sidebar_target::Section{"tags"};
  rows.push_back(std::move(head));
  // One index serves as the colour whose name is shown, as the target's colour and as the tint of
  // the art, so the three must keep the same numbering from 0 to 6.
  for (std::uint8_t i = 0; i < 7; ++i) {
    SidebarEntry row;
    row.name = colour_tag_shown_name(ColourTag(i));
    row.description = translate_format("Items tagged {colour}", {{"colour", row.name}});
    row.target = sidebar_target::ColourTag{i};
    row.section = SidebarSection::Tags;
    row.kind = 2;
    row.glyph = "Tag";
    row.art = art_code(ArtKind::TintedColourTag, i, kIconCircleSmall);
    rows.push_back(std::move(row));
  }
  return rows;
}

// Puts the tags directly before the first This PC row, which in the rows of root_section_rows is
// the head. With no such row the search ends at the end of the list and the tags are appended. The
// position stays valid because rows is not touched between the search and the insert.
void insert_tags_section(std::vector<SidebarEntry>& rows) {
  auto at = std::ranges::find_if(rows, [](const SidebarEntry& row) { return row.section == SidebarSection::ThisPc; });
  std::vector<SidebarEntry> tags = tags_section_rows();
  rows.insert(at, std::make_move_iterator(tags.begin()), std::make_move_iterator(tags.end()));
}

// The singular has its own text rather than a number put into the plural. A count of 0 gives
// "Recycle Bin · Empty", 1 gives "Recycle Bin · 1 item", and larger counts are grouped in the
// current number style.
std::string recycle_bin_description(std::uint32_t count) {
  std::string state = count == 0   ? translate("Empty")
                      : count == 1 ? translate("1 item")
                                   : translate_format("{count} items", {{"count", group_digits(number_style(), count)}});
  return translate_format("Recycle Bin · {state}", {{"state", state}});
}

// The order of the pushes is the order on screen: Home, Gallery, pins, This PC with its disk,
// drives and network places, then Network and its tree. Each head must precede its children. Saved
// searches come last with the fuller pane and before This PC without it.
std::vector<SidebarEntry> root_section_rows(const Environment& env, const SidebarPlaces& places) {
  std::vector<SidebarEntry> rows;
  SidebarEntry home = place_entry(SidebarSection::None, translate("Home"), "Home",
                                  places.home_quick_access ? "tw:home" : home_address(env));
  home.description = places.home_quick_access ? translate("Home") : location_title(env, home_address(env));
  home.art = art_code(ArtKind::TintedHome, 0, kIconHome);
  rows.push_back(std::move(home));
  rows.push_back(place_entry(SidebarSection::None, translate("Gallery"), "Picture", "tw:gallery"));
  rows.back().art = art_code(ArtKind::TintedHome, 0, kIconImage);
  for (const SidebarQuickPlace& place : places.quick) rows.push_back(pin_row(env, place, places.network));
  // Stands in for the pins while there are none, so Quick access still has a row to drop on. Its
  // target is no address, so it is not chosen for a shown location.
  if (places.more_items && places.quick.empty()) {
    SidebarEntry tail;
    tail.name = translate("Pin to Quick access");
    tail.description = translate("Quick access — drop folders here to pin");
    tail.section = SidebarSection::QuickAccess;
    tail.target = sidebar_target::QuickDropTail{};
    tail.glyph = "Add";
    tail.art = glyph_art(kIconAdd);
    rows.push_back(std::move(tail));
  }
  // Without the fuller pane the saved searches close Quick access.
  if (!places.more_items)
    std::ranges::move(saved_search_rows(env, places.saved_searches, SidebarSection::QuickAccess), std::back_inserter(rows));
  rows.push_back(place_entry(SidebarSection::ThisPc, translate("This PC"), "DeviceLaptopNoPic", "tw:pc"));
  rows.back().art = art_code(ArtKind::TintedThisPc, 0, kIconLaptop);
  // Added by hand and not taken from the monitor, so the system's root has a row even while the
  // drive list is empty.
  SidebarEntry disk;
  disk.name = translate("Local Disk");
  disk.description = location_title(env, "file:///");
  disk.section = SidebarSection::ThisPc;
  disk.kind = 2;
  disk.glyph = "HardDrive";
  disk.art = glyph_art(kIconHardDrive);
  disk.target = sidebar_target::Address{"file:///"};
  disk.place = SidebarPlaceKind::MountedPath;
  disk.capacity = places.more_items;
  rows.push_back(std::move(disk));
  for (const SidebarDrive& drive : places.drives) {
    SidebarEntry row = drive_row(env, drive);
    // Only a mounted drive can show usage, so an unmounted volume gets no bar even with the fuller
    // pane.
    row.capacity = row.place == SidebarPlaceKind::MountedPath && places.more_items;
    rows.push_back(std::move(row));
  }
  // network_mounts runs parallel to network: entry i belongs to place i. A shorter list yields an
  // empty PlaceMount instead of a read past its end.
  const auto mount_of = [&](std::size_t i) { return i < places.network_mounts.size() ? places.network_mounts[i] : PlaceMount{}; };
  // Network places show their usage while connected, and mapped drives always.
  const auto with_usage = [&](SidebarEntry row, const NetworkPlaceRecord& place) {
    row.capacity = places.more_items && (place.connected || place.kind == NetworkPlaceKind::MappedDrive);
    return row;
  };
  // Counts by index because mount_of needs the place's position; places not shown in This PC are
  // skipped but still counted.
  for (std::size_t i = 0; i < places.network.size(); ++i)
    if (const NetworkPlaceRecord& place = places.network[i]; shown_in_this_pc(place)) {
      SidebarEntry row = network_place_row(env, place, mount_of(i), true, places.show_drive_letters);
      row.art = place_art(place.kind != NetworkPlaceKind::Server, place.title, !place.connected);
      rows.push_back(with_usage(std::move(row), place));
    }
  rows.push_back(place_entry(SidebarSection::Network, translate("Network"), "Network", "network:///"));
  rows.back().art = art_code(ArtKind::TintedNetwork, 0, kIconOrganization);
  for (SidebarEntry& row : network_tree_rows(env, places.network_servers, places.network_computers, places.network,
                                             places.network_mounts, places.show_drive_letters)) {
    const auto* address = row.address();
    // Tree rows are joined back to their records by address to learn whether they show usage. Rows
    // that are not network places, or match no record, pass through unchanged. The address points
    // into the row, so the lookup has to finish before the row is moved.
    const auto place = row.place == SidebarPlaceKind::NetworkPlace && address != nullptr
                           ? std::ranges::find(places.network, *address, &NetworkPlaceRecord::address)
                           : places.network.end();
    rows.push_back(place != places.network.end() ? with_usage(std::move(row), *place) : std::move(row));
  }
  if (places.more_items) std::ranges::move(saved_search_rows(env, places.saved_searches), std::back_inserter(rows));
  return rows;
}

// place_entry gives rows of this section kind 0, so they stand at the top level and have no head
// to collapse under.
std::vector<SidebarEntry> recent_section_rows(std::uint32_t trash_count) {
  std::vector<SidebarEntry> rows;
  SidebarEntry files = place_entry(SidebarSection::Recent, translate("Recent files"), "History", "recent:///");
  files.description = translate("Recently used files");
  files.place = SidebarPlaceKind::RecentFiles;
  rows.push_back(std::move(files));
  SidebarEntry locations = place_entry(SidebarSection::Recent, translate("Recent locations"), "Clock", "tw:recent-locations");
  locations.description = translate("Recently visited folders");
  locations.place = SidebarPlaceKind::RecentLocations;
  rows.push_back(std::move(locations));
  SidebarEntry bin = place_entry(SidebarSection::Recent, translate("Recycle Bin"), "Delete", "trash:///");
  bin.description = recycle_bin_description(trash_count);
  // A bin with items shows the full bin's picture (the user's own where the icon set has one).
  if (trash_count != 0) bin.art = recycle_bin_full_art();
  bin.place = SidebarPlaceKind::RecycleBin;
  rows.push_back(std::move(bin));
  return rows;
}

// The target holds a folder and a text, not an address, so address() is null and these rows are
// passed over when a row is sought for the shown location. The section is the caller's choice
// because the rows can sit in Quick access.
std::vector<SidebarEntry> saved_search_rows(const Environment& env, const std::vector<SavedSearch>& searches,
                                            SidebarSection section) {
  std::vector<SidebarEntry> rows;
  for (const SavedSearch& search : searches) {
    SidebarEntry row;
    row.name = search.label;
    row.description = location_title(env, search.folder);
    row.target = sidebar_target::SavedSearch{search.folder, search.text};
    row.section = section;
    row.glyph = "Search";
    rows.push_back(std::move(row));
  }
  return rows;
}

std::uint32_t recycle_bin_full_art() { return art_code(ArtKind::TintedHome, 0, kRecycleBinIcon); }

std::vector<SidebarDrive> this_pc_drives(std::vector<SidebarDrive> drives, const std::vector<NetworkPlaceRecord>& places) {
  const auto trimmed = [](std::string_view address) {
    if (address.ends_with('/')) address.remove_suffix(1);
    return address;
  };
  std::erase_if(drives, [&](const SidebarDrive& drive) {
    // Volumes not yet mounted have no address to compare and are kept.
    if (drive.address.empty()) return false;
    const auto scheme = address_scheme(drive.address);
    const SchemeKind kind = scheme ? location_scheme_kind(scheme->scheme) : SchemeKind::Other;
    if (kind == SchemeKind::Smb || kind == SchemeKind::Server) return true;
    return std::ranges::any_of(places, [&](const NetworkPlaceRecord& place) {
      return trimmed(place.address) == trimmed(drive.address);
    });
  });
  return drives;
}

// Without an app context the pins and saved searches stay empty, while the other fields are filled
// all the same.
SidebarPlaces window_sidebar_places(BrowserWindow& window) {
  SidebarPlaces places;
  const Preferences prefs = window.preferences_snapshot();
  places.home_quick_access = prefs.home_quick_access;
  places.more_items = prefs.more_navigation_pane_items;
  NetworkFacts facts = window.network_facts();
  if (window.context() != nullptr)
    for (QuickAccessEntry& entry : facts.quick_access) {
      // Kind 8 becomes -1, which lies outside both known-folder tables and so gives a plain
      // folder; kind 2, for instance, stays 2 and gives the document look. The flag kind < 0 in
      // the next line follows from this.
      const int kind = entry.kind == 8 ? -1 : entry.kind;
      places.quick.push_back({std::move(entry.label), place_path_address(entry.uri), kind, kind < 0, entry.is_network});
    }
  places.show_drive_letters = prefs.show_drive_letters;
  // Has to come before the calls below: the drive filter, the mounts and the servers all read
  // places.network. The mounts are asked for with this very list, and root_section_rows pairs the
  // two by index.
  places.network = std::move(facts.places);
  places.drives = this_pc_drives(location_drives(window), places.network);
  places.network_mounts = window_place_mounts(places.network);
  places.network_servers = network_pane_servers(window, places.network, &places.network_computers);
  if (window.context() != nullptr) places.saved_searches = saved_search_list(window.context()).list;
  return places;
}


}  // namespace tw

namespace tw {

namespace {

// The window's watch of the volume monitor; it goes with the window.
struct DriveWatch {
  static constexpr guint kGatherDelayMs = 100;
  Ref<GVolumeMonitor> monitor;
  // The handlers behind these hold a plain pointer to this watch, so they must not outlive it.
  std::vector<Connection> connections;
  // Weak because the window's widget owns the watch; a strong reference here would keep the two
  // alive forever.
  WeakObject<TwBrowserWindow> window;
  // The id of the pending timeout, 0 when none is pending.
  guint idle = 0;
  ~DriveWatch() {
    // Handlers go first so that no signal can start a new timeout during destruction. The pending
    // one is then removed, as it would otherwise run with a pointer to a deleted watch.
    connections.clear();
    if (idle != 0) g_source_remove(idle);
  }
  void changed() {
    // The first signal sets the moment and later ones do not push it back: with signals at 0, 30
    // and 80 ms the gathering runs at about 100 ms, and one at 120 ms starts another wait.
    if (idle != 0) return;
    // A drive plugged in or a mount made sends a run of signals over several turns: the window
    // gathers once, a moment after the first, instead of drawing its pages for each turn.
    idle = g_timeout_add_once(
        kGatherDelayMs,
        [](gpointer data) {
          auto* self = static_cast<DriveWatch*>(data);
          // GLib drops a once-timeout by itself after this call. Clearing the id first lets
          // signals raised during the work below queue another gathering, and keeps the destructor
          // from removing a source that is gone.
          self->idle = 0;
          // Held for the whole callback, so neither the window nor the watch that hangs on it goes
          // away midway.
          Ref<TwBrowserWindow> alive = self->window.lock();
          if (!alive) return g_debug("Failed to upgrade `window`");
          BrowserWindow& window = BrowserWindow::of(alive.get());
          // The mount table's SMB mounts are read again, and settings.json as edits from outside
          // left it; a change of either comes back as "places-changed".
          if (window.context() != nullptr) {
            AppContext::of(window.context()).refresh_network_mounts();
            reload_settings(window.context());
          }
          // One gathering of the drives for all the signals of this turn; the window and its
          // pages are drawn again only when what they show of the drives changed.
          if (refresh_location_environment(window)) window.apply_view_preferences();
        },
        this);
  }
};

}  // namespace

static void watch_monitor(DriveWatch& watch, GVolumeMonitor* monitor) {
  // The watch keeps its own reference, so the monitor stays alive while the handlers are
  // connected.
  watch.monitor = share(monitor);
  // All nine signals pass the monitor and one object, so a single handler fits them; it ignores
  // the object, since a gathering reads everything again.
  for (const char* signal : {"volume-added", "volume-removed", "volume-changed", "mount-added", "mount-removed",
                             "mount-changed", "drive-connected", "drive-disconnected", "drive-changed"})
    watch.connections.push_back(
        connect(monitor, signal, [watch = &watch](GVolumeMonitor*, GObject*) { watch->changed(); }));
}

void watch_drives(BrowserWindow& window) {
  constexpr const char* kWatchKey = "tw-drive-watch";
  auto* watch = new DriveWatch;
  watch->window = WeakObject<TwBrowserWindow>(window.widget());
  // Hands the watch to the widget, which deletes it when it is finalized or when the key is set
  // again. This has to happen before the monitor is asked for, because the callback below finds
  // the watch through this key.
  g_object_set_data_full(G_OBJECT(window.widget()), kWatchKey, watch,
                         [](gpointer data) { delete static_cast<DriveWatch*>(data); });
  // Nobody has begun to make the shared monitor, so it is obtained right here. watch_monitor takes
  // a reference of its own before the local one is dropped.
  if (volume_monitor_phase() == VolumeMonitorPhase::NotStarted) {
    Ref<GVolumeMonitor> monitor = adopt(g_volume_monitor_get());
    return watch_monitor(*watch, monitor.get());
  }
  // The shared monitor may still be made on its own thread: the watch starts once it is ready,
  // and whatever changed meanwhile is shown then.
  const bool ready = volume_monitor_phase() == VolumeMonitorPhase::Ready;
  // Captures the window weakly, and not the watch, since the window may close before the monitor
  // is ready. The watch is then looked up again from the live widget.
  with_volume_monitor([window = WeakObject<TwBrowserWindow>(window.widget()), ready](GVolumeMonitor* monitor) {
    Ref<TwBrowserWindow> alive = window.lock();
    if (!alive) return g_debug("Failed to upgrade `window`");
    auto* held = static_cast<DriveWatch*>(g_object_get_data(G_OBJECT(alive.get()), kWatchKey));
    if (held == nullptr) return;
    watch_monitor(*held, monitor);
    if (!ready) held->changed();
  });
}

}  // namespace tw
