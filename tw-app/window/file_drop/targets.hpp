// What the window's drop targets and place drags ask of the drag-and-drop services: the kinds of
// target, the accepted formats, the spot under the pointer, the action and the refusals.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tw-core/entry/entry.hpp"

#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_drop/action.hpp"
#include "tw-app/window/file_drop/drop_plan.hpp"
#include "tw-app/window/file_drop/program_drop.hpp"

namespace tw {

enum class DropTargetKind : std::uint8_t {
  ItemView = 0,
  Sidebar = 1,
  AddressBar = 2,
  TabStrip = 3,
  CrumbMenu = 4,
  FolderTree = 5,
};

// GdkFileList and every type the toolkit reads into one (text/uri-list from other programs).
GdkContentFormats* item_drop_formats();

// Where a drop under a point would go, and the hint for it.
struct DropSpot {
  std::string destination;  // a folder address (empty for a new tab)
  std::string hint;
  bool new_tab = false;  // the tab strip beside its tabs: dropped folders open as tabs
  std::optional<DropProgram> program;  // a program, script or launcher started with the items
  bool recycle_bin = false;            // the Recycle Bin's root: dropped items go into the bin
  std::optional<std::string> volume;   // a sidebar drive that is mounted before the drop
  std::optional<std::optional<std::string>> pin;  // a Quick access position: before that pin, or at the end
  bool background = false;  // a pane's own folder, not an item under the pointer
  std::optional<std::string> sidebar_name;  // a sidebar place or drive: the name its row shows
  std::optional<std::uint64_t> tab;         // a tab of the strip: hovering it long enough shows it
};
// What the spot's drop acts on.
DropDestination drop_destination_of_spot(const DropSpot& spot);
// Local folders and shares that take new items, the Recycle Bin's root, and folders of archives
// that may be changed; snapshot_roots are the window's known snapshot collection folders, whose
// folders take nothing.
bool drop_address_accepted(std::span<const std::string> snapshot_roots, const std::string& address);
// A drop on a place (a sidebar entry, a crumb) goes into that place when it takes drops.
std::optional<DropSpot> place_drop_spot(std::span<const std::string> snapshot_roots,
                                        const std::optional<std::string>& address);
// smb://server/share and below; a bare server is no share.
bool is_smb_share(std::string_view address);
// A place dragged out (a crumb, a sidebar entry) goes as an item drag of its location, for local
// places and SMB shares only (a new reference, or null).
GdkContentProvider* location_drag_content(BrowserWindow& window, const std::string& address);

// A drop on a pane goes into the folder item under the pointer (a shortcut's target), else into
// the shown folder while its background is open to drops; pages, archives, the Recycle Bin and
// Recent take no drops.
std::optional<DropSpot> items_drop_spot(std::span<const std::string> snapshot_roots, const std::string& shown_folder,
                                        const std::optional<Entry>& under, bool background_open = true);
std::optional<DropSpot> drop_target_spot(BrowserWindow& window, DropTargetKind kind, GtkWidget* widget, double x,
                                         double y);
// The action a hover offers (none without a spot).
GdkDragAction drop_target_motion(BrowserWindow& window, DropTargetKind kind, GtkWidget* widget, GdkDrop* drop,
                                     double x, double y);
// Marks the spot on its surface (the hovered row, or the pane's view or empty page for its own
// folder) and shows the pane's hint for programs and pin positions; none takes the kind's
// marks away.
void drop_target_highlight(BrowserWindow& window, DropTargetKind kind, GtkWidget* widget,
                           const std::optional<DropSpot>& spot, double x, double y);
// Marks the crumb buttons that go to the address ("file-drop-active"); none marks none.
void highlight_drop_crumb(TwAddressBar* bar, const std::optional<std::string>& address);
// A tab hovered this long during a drag becomes the shown one.
inline constexpr guint kTabSwitchDelayMs = 800;
// The active pane's hint over its items ("Open with {name}", "Pin to Quick access"), or none.
void show_pane_drag_hint(BrowserWindow& window, const std::optional<std::string>& text);
// Shows the target's hint, or takes it away with none.
void drop_target_label(BrowserWindow& window, DropTargetKind kind, const std::optional<std::string>& hint);

// The addresses of a dropped TwDraggedItems or GdkFileList.
std::vector<std::string> dropped_uris(const GValue* value);
// Opens the dropped folders in tabs of their own, each in turn in the order given; other items
// are left alone. Only 16 or more folders from another program's drag ask first, as other
// roads to many tabs do: such a flood is not the user's own choice of folders in this window.
void open_dropped_folders_task(BrowserWindow& window, std::vector<std::string> uris, bool from_other_program);
// A file list from another program is read for at most ten seconds: a source that never
// finishes writing gets its drop refused rather than holding the window's drop.
inline constexpr guint kDropReadLimitMs = 10'000;
// Where that limit is timed; tests put a clock of their own here.
struct DropReadClock {
  virtual ~DropReadClock() = default;
  virtual guint arm(guint ms, GSourceOnceFunc expire, gpointer data) = 0;
  virtual void disarm(guint timer) = 0;
};
// Null restores GLib's timers.
void set_drop_read_clock(DropReadClock* clock);
// Cancels the read's cancellable once the limit passes; going away first disarms it.
class DropReadLimit {
 public:
  explicit DropReadLimit(GCancellable* cancellable);
  ~DropReadLimit();
  DropReadLimit(const DropReadLimit&) = delete;
  DropReadLimit& operator=(const DropReadLimit&) = delete;

 private:
  Ref<GCancellable> cancellable_;
  guint timer_ = 0;
};
// What reading a drop hands on: the dropped addresses in the drag's order, or why none.
using DroppedItems = std::expected<std::vector<std::string>, DropRefused>;
// Reads the drop and carries it out by its code (asking with the drop menu, or choosing
// between copy and move); finishes the drop with the action done (or none).
void read_dropped_items_task(BrowserWindow& window, GdkDrop* drop, DropSpot spot, DropActionCode code);

}  // namespace tw
