// The one application context of the process: the shared services every window reaches
// through its context, and the signals that tell all windows of changes.
//   "places-changed" (), "layout-reset" (), "folder-views-changed" (), "journal-changed" (),
//   "server-signed-out" (location: string, forget: boolean)
#pragma once

#include <gtk/gtk.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/ops/organizer_rules.hpp"
#include "tw-app/app_context/places_mirror.hpp"
#include "tw-app/folder_view/recent_privacy.hpp"
#include "tw-app/app_context/tab_sessions.hpp"
#include "tw-app/app_context/typed_addresses.hpp"
#include "tw-app/theme/skin.hpp"
#include "tw-app/update/updates.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-app/settings_store/settings_store.hpp"
#include "tw-app/app_context/show_request.hpp"
#include "tw-app/integration/desktop_integration.hpp"
#include "tw-app/text_size/layout_change.hpp"
#include "tw-core/network/network_places.hpp"
#include "tw-core/settings/model/settings.hpp"

typedef struct _TwBrowserWindow TwBrowserWindow;

G_BEGIN_DECLS
#define TW_TYPE_APP_CONTEXT (tw_app_context_get_type())
G_DECLARE_FINAL_TYPE(TwAppContext, tw_app_context, TW, APP_CONTEXT, GObject)
G_END_DECLS

namespace tw {

// What start-up read: the settings document, the outcome of the reading and the folder of
// settings.json (<user configuration folder>/orvalend). The context moves it into its store.
struct LoadedSettings {
  Settings settings;
};

struct KnownFolder {
  std::string name;
  std::string path;
  int kind = -1;  // index into the standard-folder kinds, -1 for none
};

class AppContext {
  // First, so that it goes last: whatever the other members leave behind may still read it.
  std::shared_ptr<SettingsStore> settings_;

 public:
  // Built only by the application's start-up; see AppState::create.
  static Ref<TwAppContext> create(GtkApplication* application, Ref<TwSkin> skin,
                                  LoadedSettings loaded);
  static AppContext& of(TwAppContext* context);

  explicit AppContext(TwAppContext* owner) : owner_(owner) {}
  // Stops a read of the rules file that nobody can take any more.
  ~AppContext();
  AppContext(const AppContext&) = delete;
  AppContext& operator=(const AppContext&) = delete;

  TwSkin* skin() const;
  const std::shared_ptr<SettingsStore>& settings() const;
  GtkApplication* application() const;

  // A fresh copy of the preferences.
  Preferences preferences_copy() const { return settings()->copy_preferences(); }
  std::string config_folder() const { return settings()->directory().string(); }
  // The notice the reading of the settings at start-up left, if any.
  std::optional<std::string> settings_notice() const;

  // Refreshes the process-wide flags mirrored from the preferences.
  void preferences();
  // Queues a change; the outcome reaches only the completion (none here).
  void change_settings(PreferencesPatch patch);
  // The same for a window's change, reporting a failure in the window's toast (`change` names
  // the window change) and announcing a success to every window; `done` (optional) hears the
  // outcome first.
  void change_settings_notify(PreferencesPatch patch, TwBrowserWindow* window,
                              std::optional<LayoutChange::Kind> change = std::nullopt,
                              std::function<void(const SettingsResult&)> done = {});

  // What a settings change may touch: places (pins, network locations, sidebar settings), or
  // preferences alone, whose announcement lets the windows keep their sidebar places.
  enum class SettingsScope : std::uint8_t { Places, Preferences };
  // Queues a settings transaction whose failure shows in the window's toast and whose success
  // runs the places steps; `done` (optional) hears the outcome first.
  void queue_settings_transaction(SettingsOperation operation, TwBrowserWindow* window,
                                  std::function<void(const SettingsResult&)> done = {},
                                  SettingsScope scope = SettingsScope::Places);
  // The folder-views transactions: on success "folder-views-changed" goes out before the
  // places steps, so that every window re-applies its panes' views.
  void change_folder_views(SettingsOperation operation, TwBrowserWindow* window);
  // Every folder takes this view: the stored folder views go and it becomes the default.
  void apply_view_to_all_folders(const ViewProperties& view, TwBrowserWindow* window);
  // Every stored folder view goes, and the defaults with them.
  void reset_all_folder_views(TwBrowserWindow* window);

  // A window's per-folder view change was saved: "folder-views-changed", so that every window
  // re-applies its panes' views, then the places steps (told as a change of preferences alone).
  void announce_folder_views_changed();
  // The flags and the bookmarks mirror first, then the signal.
  void broadcast_places_changed();
  // The same "places-changed", told as a change of preferences alone (see below).
  void broadcast_preferences_changed();
  // True while "places-changed" goes out for a change that touched no place: a handler may
  // leave what only places feed as it is.
  bool announcing_preferences_only() const { return preferences_only_; }
  // While "places-changed" goes out: the preferences the announcement before it told (none for
  // the first), so that a handler may leave what reads only keys that kept their value.
  const Preferences* preferences_before_announcement() const {
    return announced_before_ ? &*announced_before_ : nullptr;
  }
  gulong connect_places_changed(std::function<void()> handler);

  // Windows of the context.
  std::string start_location() const;
  TwBrowserWindow* new_window(GtkApplication* application,
                              const std::optional<std::string>& location);
  void open_start_location(TwBrowserWindow* window, const std::optional<std::string>& location);
  // The plain start: bring a window forward, restore the last session, or open a window.
  void open_start_windows(GtkApplication* application);

  // Shared state read by the quit guard and the requests.
  std::shared_ptr<std::atomic<int>> drive_formats = std::make_shared<std::atomic<int>>(0);
  // Raised by each held OperationShare.
  std::shared_ptr<std::atomic<int>> file_operations = std::make_shared<std::atomic<int>>(0);
  // A scripted scene shows made-up windows: none of them takes part in the saved session.
  bool scripted_scene = false;
  std::optional<std::string> update_error_message() const;

  // The one desktop integration hub, made on first use.
  DesktopIntegration& desktop_integration();
  bool has_desktop_integration() const { return integration_ != nullptr; }
  TwDesktopIntegration* desktop_integration_hub() { desktop_integration(); return integration_.get(); }

  // The one update service of the process, made on first use.
  TwUpdates* updates();

  bool star_prompt_due_flag = false;
  bool default_prompt_pending = false;
  bool star_prompt_due() const;
  // No window of this run offers the star prompt again, and later runs neither.
  void dismiss_star_prompt();

  std::vector<KnownFolder> known_folders;
  // Reads user-dirs.dirs on a worker; the newest refresh wins, and a changed list runs the
  // places steps (flags, bookmarks mirror, places-changed).
  void refresh_known_folders();
  // Refreshes whenever user-dirs.dirs changes (once, when the context is built).
  void watch_known_folders();
  [[nodiscard]] unsigned known_folders_generation() const { return known_folders_generation_; }

  // Built once at construction: the standard folders' lookup, the search cache with its index
  // tick, and the services the windows' item dialogs borrow.
  void start_item_services();
  // The search cache's start, once; then every "places-changed" hands it the pins and settings.
  void start_search_cache();
  std::shared_ptr<class SearchCache> search_cache;
  std::shared_ptr<class VersionsService> versions;
  std::shared_ptr<struct FolderRelocation> folder_relocation;

  // Typed addresses (typed-addresses.json beside settings.json), loaded on first use.
  void remember_typed_address(std::string_view text);
  std::vector<std::string> typed_addresses();
  void clear_typed_addresses();

  // The window action "reset-layout": sizes and column widths back to their defaults, the
  // per-folder column widths unset; windows hear "layout-reset" before the change is written.
  void reset_layout(TwBrowserWindow* window);
  // The keyboard preferences applied to the application (once now, then on "places-changed").
  void follow_keyboard_preferences(GtkApplication* application);
  // Brings the user icon set in line with useIconFiles and iconFiles (at start and after every
  // settings change): a changed choice drops the set and loads the new one.
  void follow_icon_files();

  // The Quick access pins mirrored to the desktop bookmarks when they changed.
  void sync_desktop_bookmarks();
  void start_places_mirror(std::filesystem::path bookmarks, std::filesystem::path record);
  PlacesMirror* places_mirror() const { return places_mirror_.get(); }

  // Recent files within the desktop's privacy settings.
  void apply_recent_privacy();
  void record_opened_file(RecentEntry entry, const std::string& content_type);
  // Watches the privacy settings and GTK's recent-files settings (at construction).
  void watch_recent_privacy();

  // Organizer rules (organizer-rules.json beside settings.json); a load reads the file only
  // when it changed since it was last read.
  std::vector<OrganizerRule> load_organizer_rules();
  // The same without blocking the main loop: rules already current come at once (adopting them
  // again changes nothing); otherwise the file is read on a worker and `done` runs on the main context, unless
  // `cancellable` was cancelled first. One read runs at a time: a caller that asks while one is
  // under way waits for it, and a read that nobody waits for any more is stopped. The read
  // never touches the context, which may be gone by then: a caller that still has it hands the
  // reading to adopt_organizer_rules.
  void load_organizer_rules_async(GCancellable* cancellable, std::function<void(LoadedRules)> done);
  void adopt_organizer_rules(const LoadedRules& loaded);
  std::expected<void, std::string> save_organizer_rules(std::vector<OrganizerRule> rules);

  // Named tab sessions (tab-sessions.json beside settings.json): the last list applied, shared
  // and never changed in place; empty until the start-up load is in.
  std::shared_ptr<const NamedSessions> tab_sessions() const { return cached_sessions_; }
  std::optional<NamedSession> tab_session(std::string_view id) const;
  // Started once the settings store exists; a file that cannot be read leaves the list empty.
  void load_tab_sessions();
  void save_tab_session(std::string name, WindowSession session, TabSessionDone done);
  void update_tab_session(std::string id, WindowSession session, TabSessionRequest request);
  void rename_tab_session(std::string id, std::string name, TabSessionRequest request);
  void delete_tab_session(std::string id, TabSessionRequest request);

  // The network places of this run, never saved. A visit that adds a server, an added location,
  // a forgotten one and a sign-out's start run the places steps.
  void remember_network_location(std::string_view address);
  void add_network_location(std::string_view address, std::string_view name);
  void forget_network_location(std::string_view address);
  // `host` without a port: its visits and locations go and its indexing pauses.
  void begin_server_sign_out(std::string_view host);
  // Emits "server-signed-out" (no places steps).
  void server_signed_out(std::string_view host, bool clear_cached_names);
  // The locations, then the visited servers without names.
  [[nodiscard]] std::vector<NetworkLocation> network_locations() const;
  // Reads the mount table on a worker; a changed list of SMB mounts runs the places steps.
  void refresh_network_mounts();
  void set_network_mounts(std::vector<NetworkMount> mounts);
  [[nodiscard]] std::vector<NetworkMount> network_mount_list() const { return network_mounts_; }
  // Discovery's computers by key; true when any changed (the caller redraws).
  bool merge_computers(const std::vector<NetworkComputer>& computers);
  [[nodiscard]] std::optional<NetworkComputer> computer_for_address(std::string_view address) const;
  [[nodiscard]] std::vector<NetworkComputer> computer_list() const { return computers_; }

 private:
  NetworkPlaces network_places_;
  std::vector<NetworkMount> network_mounts_;
  std::vector<NetworkComputer> computers_;
  friend struct TabSessionsAccess;
  std::shared_ptr<const NamedSessions> cached_sessions_ = std::make_shared<const NamedSessions>();
  std::uint64_t applied_sequence_ = 0;
  TypedAddresses& typed_cell();
  std::optional<TypedAddresses> typed_addresses_;
  OrganizerRules& organizer_cell();
  Ref<GSettings> privacy_settings_;
  std::shared_ptr<PlacesMirror> places_mirror_;
  std::optional<std::pair<bool, bool>> keyboard_options_seen_;
  // The keyboard preferences last put on the application's accelerators.
  struct KeyboardPreferences {
    bool extra_keyboard_shortcuts, command_palette, ctrl_plus_minus_text_size, use_custom_shortcuts;
    ShortcutMap custom_shortcuts;
    bool operator==(const KeyboardPreferences&) const = default;
  };
  std::optional<KeyboardPreferences> keyboard_applied_;
  std::optional<Preferences> announced_;
  std::optional<Preferences> announced_before_;
  std::optional<std::vector<Pin>> mirrored_pins_;
  std::vector<Connection> privacy_handlers_;
  std::optional<OrganizerRules> organizer_rules_;
  std::shared_ptr<struct OrganizerRulesRead> organizer_read_;
  unsigned known_folders_generation_ = 0;
  bool preferences_only_ = false;
  void announce_settings(bool preferences_only);
  Ref<GFileMonitor> user_dirs_monitor_;
  friend struct AppContextAccess;
  TwAppContext* owner_;
  GWeakRef application_{};
  Ref<TwSkin> skin_;
  Ref<TwDesktopIntegration> integration_;
  Ref<TwUpdates> updates_;
};

// Shows the text in the toast of every browser window of the application.
void toast_all_windows(GtkApplication* application, const std::string& text);

// The active window when it is a plain browser window, else the first one, or null. Picker
// windows are never given.
TwBrowserWindow* active_browser_window(GtkApplication* application);

// "file://" and the path, percent-encoded as a start location.
std::string home_start_location(const std::string& home);

// Process-wide flags mirrored from the preferences.
bool extension_word_starts_flag();
bool linux_name_characters_flag();

// The toast of a change made in a window whose save failed.
[[nodiscard]] std::string settings_save_failure_message(std::optional<LayoutChange::Kind> change,
                                                        const SettingsError& error);

}  // namespace tw
