// The browser window: tabs over folders and the program's own pages. It wires its parts
// together and holds its context, its tabs and the flags the application's start-up, requests
// and quit guard use; each part does its own work in its own files.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/settings_page/settings_target.hpp"
#include "tw-app/window/actions/window_action.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/session/tab/window_tabs.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/settings/model/preferences.hpp"

G_BEGIN_DECLS
#define TW_TYPE_BROWSER_WINDOW (tw_browser_window_get_type())
G_DECLARE_FINAL_TYPE(TwBrowserWindow, tw_browser_window, TW, BROWSER_WINDOW, GtkApplicationWindow)
typedef struct _TwAppContext TwAppContext;
typedef struct _TwToast TwToast;
typedef struct _TwCaptionButtons TwCaptionButtons;
typedef struct _TwTabStrip TwTabStrip;
typedef struct _TwAddressBar TwAddressBar;
typedef struct _TwSearchBox TwSearchBox;
typedef struct _TwCommandBar TwCommandBar;
typedef struct _TwSidebar TwSidebar;
typedef struct _TwResizerControl TwResizerControl;
typedef struct _TwSearchInfoStrip TwSearchInfoStrip;
typedef struct _TwFolderPane TwFolderPane;
typedef struct _TwDetailsPane TwDetailsPane;
typedef struct _TwSettingsPage TwSettingsPage;
typedef struct _TwUpdateNotice TwUpdateNotice;
typedef struct _TwStarPrompt TwStarPrompt;
typedef struct _TwStatusBar TwStatusBar;
typedef struct _TwTransferPanel TwTransferPanel;
typedef struct _TwSizeScanStrip TwSizeScanStrip;
typedef struct _TwSnapshotBanner TwSnapshotBanner;
G_END_DECLS

namespace tw {

struct QuickPreview;
class FolderWatch;
class MountPrompts;
class SignInQueue;
class WindowNetwork;
struct NetworkFacts;
struct NetworkPlaceRecord;
struct WindowTarget;

// The template's children (plain pointers: the template owns them).
struct BrowserWindowParts {
  GtkBox* content = nullptr;  // `content_box`
  GtkBox* navigation_row = nullptr;
  GtkBox* navigation_buttons = nullptr;
  GtkPaned* address_search = nullptr;
  TwAddressBar* address_bar = nullptr;
  TwSearchBox* search_box = nullptr;
  TwCommandBar* command_bar = nullptr;
  GtkOverlay* surface_overlay = nullptr;
  GtkStack* surfaces = nullptr;
  GtkPaned* workspace = nullptr;
  TwSidebar* sidebar = nullptr;
  GtkBox* pane_row = nullptr;
  TwResizerControl* sidebar_resizer = nullptr;
  GtkBox* pane_area = nullptr;
  TwSearchInfoStrip* search_strip = nullptr;
  GtkPaned* pane_split = nullptr;
  GtkBox* start_pane_column = nullptr;
  GtkLabel* start_pane_caption = nullptr;
  GtkStack* start_pane_stack = nullptr;
  TwFolderPane* folder_pane = nullptr;
  GtkBox* end_pane_column = nullptr;
  GtkLabel* end_pane_caption = nullptr;
  GtkStack* end_pane_stack = nullptr;
  TwDetailsPane* details_pane = nullptr;
  TwSettingsPage* settings_page = nullptr;
  TwToast* toast = nullptr;
  TwUpdateNotice* update_notice = nullptr;
  TwStarPrompt* star_prompt = nullptr;
  TwStatusBar* status_bar = nullptr;
  GtkBox* picker_bar = nullptr;
  // The title bar, made in code (it also serves the system's decorations switch).
  GtkWindowHandle* tab_bar = nullptr;
  TwCaptionButtons* start_caption_buttons = nullptr;
  TwTabStrip* tab_strip = nullptr;
  GtkButton* new_tab_button = nullptr;
  GtkBox* title_drag = nullptr;
  TwCaptionButtons* end_caption_buttons = nullptr;
};

// The window's own transfer panel, made when file work first asks for it: most windows never
// copy anything, and the panel costs as much to make as a pane's input. Reading it as a pointer
// makes it; `made` only looks.
class WindowTransferPanel {
 public:
  WindowTransferPanel() = default;
  WindowTransferPanel(const WindowTransferPanel&) = delete;
  WindowTransferPanel& operator=(const WindowTransferPanel&) = delete;
  void attach(GtkWindow* window) { window_ = window; }
  operator TwTransferPanel*() const;
  [[nodiscard]] TwTransferPanel* made() const { return panel_; }
  // The window goes: no panel is made after this.
  void release();

 private:
  GtkWindow* window_ = nullptr;
  mutable TwTransferPanel* panel_ = nullptr;
};

// Parts that the building of a window installs once.
struct BuiltParts {
  WindowTransferPanel transfer_panel;
  TwSizeScanStrip* size_scan_strip = nullptr;
  TwSnapshotBanner* snapshot_banner = nullptr;
  GtkBox* network_info_bar = nullptr;
  GtkButton* network_info_text = nullptr;
  GtkBox* organizer_bar = nullptr;
  GtkLabel* organizer_text = nullptr;
  GtkMenuButton* places_button = nullptr;
  QuickPreview* quick_preview = nullptr;
  // The recycle bin's changes refresh the window's recycle-bin views; stopped on dispose.
  FolderWatch* recycle_bin_watch = nullptr;
  // The update service's "state-changed" and the context's "places-changed"; dropped on dispose.
  Connection update_watch;
  Connection view_preferences_watch;
  // The sign-in and mount prompts of the window's mounts, ended with the window.
  std::shared_ptr<MountPrompts> mount_prompts;
  std::shared_ptr<SignInQueue> sign_in;
  // What the window's mounts share: its prompts.
  std::shared_ptr<WindowNetwork> network;
};

class BrowserWindow {
 public:
  // The only constructors of a browser window.
  static TwBrowserWindow* create(GtkApplication* application);
  static TwBrowserWindow* create(GtkApplication* application, TwAppContext* context);

  static BrowserWindow& of(TwBrowserWindow* window);
  // The browser window behind a GtkWindow, or null.
  static TwBrowserWindow* from(GtkWindow* window);

  explicit BrowserWindow(TwBrowserWindow* window) : window_(window) {}
  BrowserWindow(const BrowserWindow&) = delete;
  BrowserWindow& operator=(const BrowserWindow&) = delete;

  TwBrowserWindow* widget() const { return window_; }
  const BrowserWindowParts& parts() const;
  const BuiltParts& built() const { return built_; }
  // Every folder pane of both columns, start column first.
  std::vector<TwFolderPane*> panes() const;

  // The window's context ("BrowserWindow::new sets the context"); null only for windows made
  // without one.
  TwAppContext* context() const;

  // A fresh copy of the context's preferences (the defaults for a window without context).
  Preferences preferences_snapshot() const;
  // What the window knows about places now: Quick access from the context's known folders, its
  // volumes, saved shares and network places (network_facts.cpp). Built afresh on every call.
  NetworkFacts network_facts();
  // Only the network places of those facts.
  std::vector<NetworkPlaceRecord> network_places();
  // The skin's theme choice: "system", "light" or "dark".
  const char* theme_choice() const;

  // Registers the window's actions except the 32 that create() adds after it.
  void install_actions();
  // Program faults when the window lacks the action or it is not a simple action.
  void set_action_state(WindowAction action, GVariant* state);
  void set_action_enabled(WindowAction action, bool enabled);
  GSimpleAction* simple_action(WindowAction action) const;
  // Enables the file actions and the command bar's file buttons from the file-command state
  // now (file_ops/action_states.cpp).
  void update_action_states();
  // The same once from the main loop, however many inputs ask before it runs.
  void schedule_action_state_update();
  // Runs a scheduled update now, or one for a selection the states do not follow yet: for
  // readers of the states (a menu being built) that cannot wait for the main loop.
  void settle_action_states();
  // Asks whether the cached command address lies on a read-only file system; the answer
  // updates the action states (file_ops/read_only_check.cpp).
  void query_folder_read_only();
  // Asks again when the active address is still the one asked about (after a listing).
  void refresh_command_state();
  // Key commands (window/input/key_commands.cpp). A key command is a row target of the
  // shortcut registry's window table.
  // Fills the capture-phase controller with the window table's keys (custom ones applied).
  void install_key_commands(GtkShortcutController* controller);
  // One shortcut per "|"-separated piece of `accels`, each running `command` when it fires.
  static void add_key_command_shortcuts(GtkShortcutController* controller, const std::string& accels,
                                        bool custom, const WindowTarget& command);
  // Whether single-key commands may run now (no text field, dialog, divider or address bar).
  bool accepts_key_commands() const;
  // Runs an action for an action shortcut's key; true when the key should go on.
  bool run_key_action(WindowAction action);
  // Runs a key command; false lets the key go on.
  bool run_key_command(const WindowTarget& command);
  // Whether the focus widget lies in the address bar or the search box.
  bool focus_in_address_or_search() const;

  // Opens an address in a tab; a failure shows in the toast.
  void open_address(const std::string& address, bool background);

  // Queries and visibility (window/imp/queries.cpp).
  // The sidebar and its resize handle show exactly when `visible`; the Places button exactly
  // when the sidebar is hidden and "showPlacesButton" is on.
  void set_sidebar_visible(bool visible);
  // Brings the window in line with the preferences and places: the sidebar's rows and what
  // they hide, the display preferences, then the parts that follow them
  // (sidebar/view_preferences.cpp). Main thread, once the window is built. Without
  // `places_changed` the sidebar keeps its rows unless a preference they read has changed.
  void apply_view_preferences(bool places_changed = true);
  // Hidden with "hideStatusBar", and while the Settings page is shown.
  void update_status_bar_visibility();
  // The status bar's item and selection counts for the active pane (search_box/status_counts.cpp).
  void update_status_counts();
  // "Not updated live" shows while the active pane's folder is polled instead of watched.
  void update_watch_state_notice();
  // The state of "file-name-extensions", else the preference.
  bool extensions_shown() const;

  // The column of a split tab that has the keyboard and the commands.
  enum class PaneSide : std::uint8_t { Start, End };
  // Records the side that has the keyboard and marks its column; switching the tab's pane to a
  // side is the split view's (activate_split_side), which ends here.
  void activate_pane_side(PaneSide side);
  PaneSide active_side() const { return active_side_; }

  // From size_allocate: keeps the width class (0 above 1190 pixels ... 4 at 680 or less) and
  // applies a changed class from the main loop.
  void apply_width_breakpoints(int width);
  int width_class() const { return width_class_; }
  static int width_class_for(int width);

  // Windows this one opened (properties windows), in opening order; they close with it.
  void add_child_window(GtkWindow* child);
  // Takes the list out (leaving it empty) and closes each window on it.
  void close_child_windows();
  // Takes the live ones out, leaving the list empty, for another window to own.
  std::vector<GtkWindow*> take_child_windows();
  std::size_t child_window_count() const;
  // The first live child window that `matches`, or null.
  GtkWindow* find_child_window(const std::function<bool(GtkWindow*)>& matches) const;
  // The live child windows, in opening order.
  std::vector<GtkWindow*> child_windows() const;

  // Closed tabs that "reopen-closed-tab" can bring back.
  std::size_t closed_tab_count() const { return closed_tabs_.size(); }
  // Newest first, at most 10; not saved with the session.
  std::vector<ClosedTab>& closed_tabs() { return closed_tabs_; }

  // Shows a text in the window's toast (and restarts its hide timer).
  void show_toast(const std::string& text);
  // A modal alert over the window with one "OK"; nothing waits for its answer.
  void show_alert(const std::string& message, const std::string& detail);
  // Pops down every open popover of the window (before a dialog goes over it).
  void dismiss_popups();
  const std::string& last_toast() const { return last_toast_; }
  const std::vector<std::string>& toasts() const { return toasts_; }
  // (menus) A confirmation of a finished action: shown only while confirmFinishedActions is on.
  void toast(const std::string& text);
  // (menus) Why file-changing actions are refused right now, if they are.
  std::optional<std::string> writes_blocked_reason() const;
  // (menus) The guard at the start of file-changing actions: shows the reason and answers true.
  bool show_pending_toast();

  // Opens an address in the active tab; a failure text or nothing. `before_load` marks the tab
  // before it lists (a place another program named).
  std::optional<std::string> navigate_to(const std::string& address,
                                         const std::function<void(TabState&)>& before_load = {});
  // The active tab's current address (empty without tabs).
  std::string current_location() const;
  bool active_pane_loaded() const { return loaded_; }

  // The window's tabs, their histories and view states.
  WindowTabs& tabs() { return tabs_; }
  const WindowTabs& tabs() const { return tabs_; }
  // The tab list changed (a tab added, removed or moved): titles and the strip follow.
  void tabs_changed();
  // The active pane was asked to show the address.
  void note_location_shown(const std::string& address);

  // Opens each location in a tab of its own.
  void open_locations(const std::vector<std::string>& locations);
  // Opens the addresses of a launch request in new tabs (the first stays in the window when it
  // already shows it); a window that begins in split view takes them two at a time, the second
  // of each pair in the tab's second pane.
  void open_launch_addresses(const std::vector<std::string>& addresses, bool first_shown);
  std::vector<std::string> tab_locations() const;
  int tab_count() const { return static_cast<int>(tabs_.empty() ? 1 : tabs_.size()); }

  // While split view is offered: the first location in the active pane, the second (or the
  // first again) in the other pane. A new window shows the first already.
  void open_split(const std::vector<std::string>& locations, bool window_is_new);

  // Goes to the window's one Settings tab, opening it last when there is none; with a target,
  // the page shows that category or sub-page.
  void show_settings(std::optional<SettingsTarget> target = std::nullopt);
  // The settings page's index facts follow the search cache and the folder the user came from.
  void refresh_settings_tab();
  // Back to files: closes the Settings tab, or sends the only tab back to the folder it came from.
  void leave_settings();
  // The active tab is at Settings.
  bool settings_shown() const;
  // The folder the last opening of Settings came from.
  const std::optional<std::string>& return_address() const { return return_address_; }

  // The window menu in the tab strip's popover at the active tab; a window just presented shows
  // it once its tabs are laid out (actions/tabs.cpp).
  void show_window_menu();

  // Lowers the smallest size (670 x 470) to fit a smaller room, as on a small monitor.
  void fit_minimum_size(int width, int height);
  // The saved size (the kind's default when none), then present.
  void present_restored();
  // Whether the window was presented that way (only such windows count for the session).
  bool presented_restored() const { return presented_restored_; }

  // Picker mode: the window answers a file-chooser request.
  void enter_picker_mode(std::string title, std::string folder, std::string name);
  // Picker mode without opening a folder: the caller opens the first one.
  void enter_picker_mode(std::string title);
  bool serves_file_chooser() const { return picker_; }
  // The title the file chooser's caller gave; empty when it gave none.
  const std::string& picker_title() const { return picker_title_; }

  // A job, or an item write outside jobs (a rename), is running.
  bool file_operations_running() const { return operations_running_ || item_writes > 0; }
  void set_file_operations_running(bool on) { operations_running_ = on; }

  // Flags of the quit guard.
  bool quit_question_open = false;
  bool close_confirmed = false;
  // 0 no closing question open, 1 a question open, 2 operations stopping before the close.
  int closing_state = 0;
  bool in_session = true;
  // Set while a history step puts back the selection it left: the picker's name field keeps
  // what the person typed.
  bool restoring_view_state = false;
  // Set while the window refuses to close (a running operation).
  bool refuse_close = false;
  // "Don't ask again" of the question before a rename hides an item: this window only, never saved.
  bool hide_without_asking = false;
  // The item to rename after the inline editor's commit (Tab).
  std::optional<std::string> pending_rename_target;
  // Item writes that run outside the job registry (begin_item_write).
  int item_writes = 0;

 private:
  friend struct BrowserWindowAccess;
  TwBrowserWindow* window_;  // not owned: the widget owns this object
  std::string last_toast_;
  std::vector<std::string> toasts_;
  bool loaded_ = false;
  WindowTabs tabs_;
  std::optional<std::string> return_address_;
  bool picker_ = false;
  std::string picker_title_;
  bool operations_running_ = false;
  bool presented_restored_ = false;
  std::vector<ClosedTab> closed_tabs_;
  std::vector<WeakObject<GtkWindow>> child_windows_;
  PaneSide active_side_ = PaneSide::Start;
  int width_class_ = -1;  // none before the first allocation
  BuiltParts built_;
  guint session_timer_ = 0;
};

}  // namespace tw
