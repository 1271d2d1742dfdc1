/*
 * Gathers the facts from which the item menus choose their entries. item_menu_window_facts reads
 * the window, one preferences snapshot and the app context; build_item_menu_context then combines
 * the result with the clicked entry and the selection into one ItemMenuContext. Helpers classify
 * entries and addresses on the way: archive, SMB kind, disk tool, common colour tags. The code
 * editors come from a cache that warm_editor_list_when_idle asks to have filled from the main
 * loop, so a menu opened before that lists none.
 */
#include "tw-app/window/context_menu/item_menu_context.hpp"

#include "tw-app/app_context/phones.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <array>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/actions/navigation.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/loading_controls/loading_controls.hpp"
#include "tw-app/window/search_box/folder_search.hpp"
#include "tw-app/window/sidebar/network_rows.hpp"
#include "tw-core/places/known_folders.hpp"
#include "tw-app/window/share/desktop_portals.hpp"
#include "tw-app/window/share/send_to_phone.hpp"
#include "tw-core/integration/bluetooth_sender.hpp"
#include "tw-core/integration/disk_tools.hpp"
#include "tw-core/integration/terminal.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/base/sandbox.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/settings/model/places.hpp"
#include "tw-core/versions/snapshot_location.hpp"

namespace tw {
namespace {

constexpr std::array<std::string_view, 14> kArchiveEndings = {
    ".zip", ".7z",  ".rar",     ".tar",    ".tar.gz", ".tgz",    ".tar.bz2",
    ".tbz2", ".tar.xz", ".txz", ".tar.zst", ".gz",    ".bz2",    ".xz"};
constexpr std::array<std::string_view, 12> kArchiveTypes = {
    "application/zip",          "application/x-zip",     "application/x-zip-compressed",
    "application/x-7z-compressed", "application/vnd.rar", "application/x-rar",
    "application/x-tar",        "application/x-compressed-tar", "application/x-bzip-compressed-tar",
    "application/x-xz-compressed-tar", "application/zstd", "application/gzip"};

// Changes only A to Z, whatever the locale, and leaves other bytes alone. That is enough for
// comparing with the ASCII endings above.
std::string ascii_folded(const std::string& text) {
  GLibPtr<char> folded{g_ascii_strdown(text.c_str(), static_cast<gssize>(text.size()))};
  return folded.get();
}

// The target decides when there is one, so an entry with a non-local address still passes if it
// points to a local file.
bool has_local_path(const Entry& e) { return is_local_file_uri(e.target_uri ? *e.target_uri : e.uri); }

std::optional<std::string> scheme_of(std::string_view address) {
  auto s = address_scheme(address);
  if (!s) return std::nullopt;
  return s->scheme;
}

}  // namespace

std::optional<ColourTags> common_colour_tags(std::span<const Entry> selected) {
  if (selected.empty()) return std::nullopt;
  // Starts with all seven tag bits set, and each entry then clears the ones it lacks. Tags 0b011
  // and 0b110 leave 0b010; one entry without tags leaves 0, which still differs from nullopt,
  // where tags are not offered at all.
  ColourTags common = 0x7f;
  for (const Entry& e : selected) {
    if (e.is_virtual || !e.can_operate || !has_local_path(e)) return std::nullopt;
    common &= e.meta.colour_tags.value_or(0);
  }
  return common;
}

// A folder is never an archive, even when named "old.zip". A content type outside the list does
// not settle the matter: the name is still tested, so "A.ZIP" with an unknown type counts.
bool is_archive_entry(const Entry& entry) {
  if (entry.is_dir) return false;
  if (entry.content_type && std::ranges::find(kArchiveTypes, *entry.content_type) != kArchiveTypes.end())
    return true;
  const std::string name = ascii_folded(entry.name);
  return std::ranges::any_of(kArchiveEndings, [&](std::string_view end) { return name.ends_with(end); });
}

std::string item_menu_address(const Entry& entry) {
  if (entry.meta.recent_target) return *entry.meta.recent_target;
  if (entry.target_uri) return *entry.target_uri;
  return entry.uri;
}

SmbKind smb_kind_of(std::string_view address) {
  // Tested before the scheme, because a server address can have the SMB scheme too and would then
  // be taken for a share.
  if (is_smb_server_address(address)) return SmbKind::Server;
  auto scheme = scheme_of(address);
  if (scheme && location_scheme_kind(*scheme) == SchemeKind::Smb) return SmbKind::Share;
  return SmbKind::NotSmb;
}

DiskToolOffer disk_tool_for(const Entry& entry) { return disk_tool_for(entry, host_root_prefix(running_in_flatpak())); }

DiskToolOffer disk_tool_for(const Entry& entry, std::string_view host_root) {
  const std::string& address = entry.target_uri ? *entry.target_uri : entry.uri;
  // "file:" has five characters, so the length test rejects an address that is nothing but the
  // scheme.
  if (address.size() <= 5 || !address.starts_with("file:")) return DiskToolOffer::None;
  if (entry.is_dir)
    return external_tool_available(DiskTool::DiskUsage, host_root) ? DiskToolOffer::UsageTool : DiskToolOffer::None;
  GLibPtr<char> lower{g_utf8_strdown(entry.name.c_str(), -1)};
  // A view into the lowered copy, which must therefore stay alive until the last comparison.
  const std::string_view name = lower.get();
  // The command starts the image mounter: Disks alone would only answer "not installed".
  if ((name.ends_with(".iso") || name.ends_with(".img")) && external_tool_available(DiskTool::DiskImageMounter, host_root))
    return DiskToolOffer::MountImage;
  return DiskToolOffer::None;
}

std::string delete_menu_label(std::string_view active_address) {
  const bool in_bin = active_address == "trash://" || active_address == "trash:///";
  return translate(in_bin ? "Delete permanently" : "Delete");
}

ItemMenuContext build_item_menu_context(const Entry& item, std::span<const Entry> selected,
                                        const ItemMenuWindowFacts& facts) {
  ItemMenuContext c;
  // An empty selection counts as single: the menu is then about the clicked item alone.
  const bool single = selected.size() <= 1;
  c.single = single;
  c.item_class = item.is_dir ? ItemClass::Folder : is_archive_entry(item) ? ItemClass::Archive : ItemClass::File;
  c.address = item_menu_address(item);
  // Uses the entry's own address rather than c.address, so target_uri has no influence on the SMB
  // kind; only a Recent target replaces it.
  c.smb = smb_kind_of(item.meta.recent_target ? *item.meta.recent_target : item.uri);
  c.in_previous_version = is_snapshot_address(facts.snapshot_roots, c.address);
  c.outside_its_folder = facts.search_shown || facts.location == "tw:gallery" || item.meta.recent_target.has_value();
  c.is_link = item.is_symlink;
  c.not_picker = !facts.picker;
  // An address without a scheme gives nullopt, which compares unequal to "recent".
  c.in_recent = scheme_of(item.uri) == std::optional<std::string>("recent");

  // Applications.
  const bool file = !item.is_dir;
  if (single) c.open_with_apps = open_with_short_list(c.address, item.content_type, item.is_dir, 4);
  if (single && file && item.content_type) c.editor_app = text_editor_for_item(*item.content_type);
  c.open_in_apps = facts.open_in_apps;
  // Folders and larger selections keep place_address empty and is_favourite false.
  if (single && file) {
    c.place_address = place_address_of(item.meta.recent_target ? *item.meta.recent_target : item.uri);
    c.is_favourite = c.place_address &&
                     std::ranges::find(facts.favourites, *c.place_address) != facts.favourites.end();
  }

  // Running operations.
  const std::string wait = translate("Wait for the running file operation to finish.");
  // new_job_refusal blocks starting another operation, busy_refusal blocks what needs an idle
  // program. With two window jobs only the second is set; with four both are, the first with its
  // own message. With no window job but an operation elsewhere in the app, both ask to wait.
  if (facts.transfer_running) {
    c.new_job_refusal = wait;
    c.busy_refusal = wait;
  } else {
    if (facts.window_jobs >= 4)
      c.new_job_refusal = translate("Four file operations are already running. Wait for one to finish.");
    else if (facts.window_jobs == 0 && facts.app_operations)
      c.new_job_refusal = wait;
    if (facts.window_jobs > 0 || facts.app_operations) c.busy_refusal = wait;
  }

  c.documents_folder = facts.documents_folder;
  c.drives = facts.drives;
  c.phones = facts.phones;
  c.bluetooth_available = facts.bluetooth;
  c.mail_available = facts.mail;
  c.desktop_folder_known = facts.desktop_folder_known;
  // The clicked item is tested as well, since it may be missing from the selection.
  c.selection_has_folder = std::ranges::any_of(selected, [](const Entry& e) { return e.is_dir; }) || item.is_dir;

  if (facts.colour_tags) {
    // When the clicked item is part of the selection, the tags are those shared by all of it, and
    // one entry that cannot carry tags hides the command. There is no fallback to the clicked item
    // alone; that branch serves an item outside the selection.
    const bool among = std::ranges::any_of(selected, [&](const Entry& e) { return e.uri == item.uri; });
    if (among) {
      if (auto tags = common_colour_tags(selected)) {
        c.show_colour_tags = true;
        c.colour_tags = *tags;
      }
    } else if (!item.is_virtual && item.can_operate && has_local_path(item)) {
      c.show_colour_tags = true;
      c.colour_tags = item.meta.colour_tags.value_or(0);
    }
  }

  c.delete_label = delete_menu_label(facts.location);

  if (item.is_dir && facts.disk_usage_analyzer && facts.own_menu_commands) {
    auto scheme = scheme_of(c.address);
    if (scheme) {
      const SchemeKind kind = location_scheme_kind(*scheme);
      // An SMB share qualifies but a bare SMB server does not. Schemes of other kinds leave the
      // flag false.
      c.disk_usage_analyzer = kind == SchemeKind::Local || kind == SchemeKind::Device || kind == SchemeKind::Server ||
                              (kind == SchemeKind::Smb && !is_smb_server_address(c.address));
    }
  }
  // The callback is tested before the call because invoking an empty std::function throws. Files
  // and a missing callback both give 2.
  c.search_cache_state = item.is_dir && facts.folder_cache_state ? facts.folder_cache_state(c.address) : 2;
  c.disk_tool = disk_tool_for(item);
  c.own_menu_commands = facts.own_menu_commands;
  c.linux_file_manager_commands = facts.linux_file_manager_commands;
  c.advanced_bulk_rename = facts.advanced_bulk_rename;
  c.extra_keyboard_shortcuts = facts.extra_keyboard_shortcuts;
  return c;
}

ItemMenuWindowFacts item_menu_window_facts(BrowserWindow& window) {
  const Preferences prefs = window.preferences_snapshot();
  ItemMenuWindowFacts f;
  f.picker = window.serves_file_chooser();
  f.search_shown = search_active(window);
  f.location = window.current_location();
  f.app_operations = window.file_operations_running();
  f.colour_tags = prefs.colour_tags;
  f.own_menu_commands = prefs.own_menu_commands;
  f.linux_file_manager_commands = prefs.linux_file_manager_commands;
  f.advanced_bulk_rename = prefs.advanced_bulk_rename;
  f.extra_keyboard_shortcuts = prefs.extra_keyboard_shortcuts;
  f.disk_usage_analyzer = prefs.disk_usage_analyzer;
  f.favourites = prefs.favorites;
  if (TwAppContext* context = window.context()) {
    for (const KnownFolder& known : AppContext::of(context).known_folders) {
      if (known.kind == int(StandardFolderKind::Desktop)) f.desktop_folder_known = true;
      // The first Documents folder that converts to an address wins. g_filename_to_uri returns
      // null for a path that is not absolute, and a later entry can then still fill the field.
      if (known.kind == int(StandardFolderKind::Documents) && !f.documents_folder)
        if (GLibPtr<char> uri{g_filename_to_uri(known.path.c_str(), nullptr, nullptr)}) f.documents_folder = uri.get();
    }
  }
  for (NetworkPlaceRow& row : network_place_rows(window.network_places(), prefs.show_drive_letters))
    f.drives.push_back({std::move(row.name), std::move(row.address), true});
  // Sending to a phone is one of the program's own commands, and a picker sends nothing.
  if (f.own_menu_commands && !f.picker)
    for (auto& [name, id] : phone_menu_entries(window_phone_watch(window).phones()))
      f.phones.push_back({std::move(id), std::move(name)});
  // Captures the window by reference, so the facts must not be used after the window is gone.
  f.folder_cache_state = [&window](const std::string& address) { return tw::folder_cache_state(window, address); };
  // Looked for each time the menu opens: an adapter comes and goes.
  f.bluetooth = detect_bluetooth_sender().has_value();
  const DesktopPortals& portals = desktop_portals(window);
  f.mail = !f.picker && portals.email_portal && portals.email_usable;
  f.open_in_apps = open_in_apps_of(window);
  return f;
}

std::vector<AppRecord> open_in_apps_of(BrowserWindow& window) {
  // Asking never creates the hub: a window that never warmed the list offers none.
  TwAppContext* context = window.context();
  if (context == nullptr || !AppContext::of(context).has_desktop_integration()) return {};
  return AppContext::of(context).desktop_integration().editor_cache().value_or(std::vector<AppRecord>{});
}

void warm_editor_list_when_idle(BrowserWindow& window) {
  TwAppContext* context = window.context();
  if (context == nullptr) return;
  // The callback may run after the context has gone, so it holds only a weak reference and does
  // nothing if lock fails. While it runs, the strong Ref keeps the context alive. G_SOURCE_REMOVE
  // makes it run once, and the destroy function frees the WeakObject even if the source is removed
  // before running.
  g_idle_add_full(
      G_PRIORITY_LOW,
      +[](gpointer data) {
        if (Ref<TwAppContext> alive = static_cast<WeakObject<TwAppContext>*>(data)->lock())
          AppContext::of(alive.get()).desktop_integration().warm_editor_list();
        return G_SOURCE_REMOVE;
      },
      new WeakObject<TwAppContext>(context), +[](gpointer data) { delete static_cast<WeakObject<TwAppContext>*>(data); });
}

}  // namespace tw
