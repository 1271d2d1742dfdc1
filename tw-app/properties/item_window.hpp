// The properties window of one location: which tabs it gets, in their fixed order, the reading
// of the item's facts off the main thread, and the refresh after every apply run.
#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-app/properties/details_tab.hpp"
#include "tw-app/properties/location_panel.hpp"
#include "tw-core/versions/sources.hpp"
#include "tw-app/properties/properties_window.hpp"
#include "tw-app/properties/security_tab.hpp"
#include "tw-app/properties/sharing_panel.hpp"
#include "tw-app/properties/versions_panel.hpp"
#include "tw-app/properties/shortcut_tab.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/folder_locations/relocation.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/properties/item_facts.hpp"

namespace tw {

struct PropertiesRequest {
  std::string location;
  std::string title;
  bool is_folder = false;
  bool is_drive = false;  // "file:///" or a drive the browser window lists
  std::optional<StandardFolderKind> standard_folder;
};

// The end of a rename asked for by the General tab.
struct ItemRenameOutcome {
  bool failed = false;
  bool renamed = false;  // false when the user declined the extension question
  std::string text;      // failed: why nothing was renamed
};
// Renames the item at `address` from `old_name` to `new_name`, asking over `parent`.
using ItemRename = std::function<void(GtkWindow* parent, std::string address, std::string old_name,
                                      std::string new_name, bool skip_extension_check,
                                      std::function<void(ItemRenameOutcome)> done)>;

// Counts one item write as the browser window's running work until the hold is dropped; refused
// with the reason while the window blocks writes. A null hold: the window is gone.
using ItemWriteHold = std::function<std::expected<std::shared_ptr<void>, std::string>()>;
// Opens the default-application dialog for the item at `address` over `parent`; `target` is told
// the chosen application.
using DefaultAppChooser = std::function<void(GtkWindow* parent, std::string address, GtkLabel* target)>;

// Gives the volume mounted at `location` a new label; `done` gets the failure text, if any.
using VolumeLabelRename =
    std::function<void(std::string location, std::string label, std::function<void(ApplyOutcome)> done)>;

// A drive's label entry against the label last applied, which it counts as changed from.
struct VolumeLabelState {
  std::string location;
  WeakObject<GtkWindow> window;  // the properties window
  WeakObject<GtkEntry> entry;
  std::string applied;
  VolumeLabelRename rename;
  [[nodiscard]] std::string typed() const;
};
// Applies the typed label while the properties window and the browser window it remembers are
// open; the label becomes the applied one once the rename succeeded.
[[nodiscard]] ChangeProbe volume_label_probe(std::shared_ptr<VolumeLabelState> state);

// Opens the properties of another location through the browser window (its own window).
using PropertiesOpener = std::function<void(PropertiesRequest request, PropertiesTab tab)>;

// What the tabs need of the browser window, copied so that the properties window can outlive it.
struct PropertiesContext {
  Environment titles;
  std::vector<std::string> snapshot_roots;
  bool show_extensions = false;
  std::shared_ptr<FolderRelocation> relocation;
  LocationApplyTask relocate;
  ItemRename rename;  // none: the name is shown, not changed
  ItemWriteHold begin_write;           // none: writes are never blocked
  DefaultAppChooser choose_default_app;  // none: "Change..." stays off
  // Gives a name field the window's balloon of the characters a name may not hold.
  std::function<void(GtkWidget* field)> name_balloon;
  VolumeLabelRename rename_volume;       // none: a drive's label is shown, not changed
  SecurityActions security;              // the Security tab's Edit and Advanced
  std::optional<std::string> share_program;  // Samba's `net`; none: no Sharing tab
  PropertiesOpener show_properties;          // none: a mounted volume's "Properties" stays off
  // Shows a shortcut's target selected in its folder; none: "Open File Location" stays off.
  std::function<void(const std::string& target)> show_in_folder;
  std::function<bool(const std::string& location)> is_known_folder;  // a standard folder of the window
  std::shared_ptr<VersionsService> versions;  // none: Previous Versions lists nothing
  // The browser window's restoreOverOriginal preference; false once the window is gone.
  std::function<bool()> restores_over_original;
  // The folder's stored view template (0 to 4); none when it has none or the window is gone.
  std::function<std::optional<std::uint8_t>(const std::string& folder)> stored_folder_template;
  // Stores a template for the folder (and below it); none: the folder's window has closed.
  std::function<void(std::string folder, std::uint8_t folder_template, bool subfolders,
                     std::function<void(ApplyOutcome)> done)>
      store_folder_template;
  std::function<void(const std::string& folder)> refresh_item_art;  // in every browser window
  // Shows the folder's listing again in every browser window, now and a few times later (a
  // ".hidden" change reaches no file monitor); none: nothing is shown again.
  std::function<void(const std::string& folder)> refresh_folder_later;
};

// The facts the tab choice is made from; every look-up that gave no answer counts as "no".
struct LocationTabFacts {
  bool is_folder = false;
  bool local_folder = false;   // a local folder path that is not a symbolic link
  bool mounted_drive = false;  // asked as a drive, and a mount point
  bool trash_item = false;     // a top-level recycle-bin item
  bool shortcut = false;
  bool sharing = false;  // the sharing program is available
  bool standard_folder = false;
  bool in_snapshot = false;
  bool drive_customizable = false;
};

// The tabs in the order the window shows them.
[[nodiscard]] std::vector<PropertiesTab> offered_location_tabs(const LocationTabFacts& facts);
// The page the window opens at: the requested one, or for General a shortcut's own tab when its
// name has no known extension.
[[nodiscard]] std::string first_location_tab(PropertiesTab requested, bool has_shortcut, std::string_view location);
// What kind of shortcut the location is, asked on a "tw-file-look" thread and awaited at most
// `wait`; no answer in time is no shortcut.
[[nodiscard]] ShortcutKind shortcut_kind_bounded(const std::string& location,
                                                 std::chrono::milliseconds wait = std::chrono::milliseconds(400));
// "{title} Properties".
[[nodiscard]] std::string properties_window_title(std::string_view title);

enum class ReadReason : std::uint8_t { Initial, Refresh };

struct ReadOnlyState;

// The shared record of one location's window.
struct LocationProperties {
  PropertiesRequest request;
  PropertiesContext context;
  WeakObject<GtkWindow> window;
  std::shared_ptr<std::string> location;  // follows a rename
  std::string shown_location;
  GtkBox* general_page = nullptr;
  GtkBox* security_page = nullptr;
  GtkBox* hardware_page = nullptr;
  GtkBox* customize_page = nullptr;
  Cancellation cancellation;
  std::shared_ptr<ReadOnlyState> read_only;  // the Read-only check, once built
  std::weak_ptr<LocationProperties> weak_self;
  std::shared_ptr<SharingTab> sharing;  // follows the folder's path
  ShortcutPage shortcut;                // rebuilt after every read
  std::shared_ptr<DetailsTab> details;  // follows every read
  WeakObject<TwVersionsPanel> versions_panel;  // follows a rename
};

// Builds the window for the request; the caller registers, makes transient and presents it.
[[nodiscard]] TwPropertiesWindow* show_location_properties(GtkWindow* browser, PropertiesRequest request,
                                                           PropertiesContext context, PropertiesTab tab);
void start_item_read(const std::shared_ptr<LocationProperties>& record, ReadReason reason);
// Fills the pages from a read; a failed refresh changes nothing.
void show_item(LocationProperties& record, GtkWindow* window,
               const std::expected<ItemFacts, std::string>& result, ReadReason reason);

}  // namespace tw
