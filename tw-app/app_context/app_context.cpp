/*
 * Holds the state that the browser windows of one application share, wrapped in a GObject so that
 * changes can be announced as signals. create() builds the object, gives it the application, skin
 * and settings store, and then starts the services that read them. A settings change goes through
 * SettingsStore::update as an operation on Settings, and its callback refreshes the cached flags,
 * emits signals or shows a toast. Callbacks that may outlive a window or the context hold weak
 * references and look again before they act. The rest chooses what a new window opens, applies the
 * desktop's recent-files policy, and shares one background read of the organizer rules among those
 * who ask for it.
 */
#include "tw-app/app_context/app_context.hpp"

#include <algorithm>
#include <format>

#include "tw-app/app_context/file_look.hpp"
#include "tw-app/app_context/browser_windows.hpp"
#include "tw-app/folder_view/filter.hpp"
#include "tw-app/folder_view/recent_locations.hpp"
#include "tw-app/settings_store/settings_reports.hpp"
#include "tw-app/settings_store/shortcut_settings.hpp"
#include "tw-app/text_size/layout_change.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/startup_trace/crash_log.hpp"
#include "tw-app/startup_trace/startup_trace.hpp"
#include "tw-core/base/main_context.hpp"
#include "tw-core/base/sandbox.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

struct _TwAppContext {
  GObject parent_instance;
  tw::AppContext* state;
  // The C++ object is built in place in the GObject's own memory, so one allocation holds both and
  // the owner pointer it keeps stays valid for its whole life. It must be destroyed by hand and
  // never deleted.
  alignas(tw::AppContext) unsigned char storage[sizeof(tw::AppContext)];
};

G_DEFINE_FINAL_TYPE(TwAppContext, tw_app_context, G_TYPE_OBJECT)

namespace {
// Thread-local: each thread has its own copy, false until preferences() runs on that same thread.
thread_local bool g_linux_name_characters = false;
}  // namespace

static void tw_app_context_init(TwAppContext* self) {
  self->state = new (self->storage) tw::AppContext(self);
}

// GObject frees the instance memory without knowing of the C++ object inside, so its destructor is
// called here, before chaining up, while the instance is still whole.
static void tw_app_context_finalize(GObject* object) {
  TW_APP_CONTEXT(object)->state->~AppContext();
  G_OBJECT_CLASS(tw_app_context_parent_class)->finalize(object);
}

static void tw_app_context_class_init(TwAppContextClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = tw_app_context_finalize;
  // None of these carries arguments: a handler reads the new state from the context again. The
  // emitters find them by name, so a name changed here must change there too.
  for (const char* name : {"places-changed", "layout-reset", "folder-views-changed", "journal-changed"}) {
    g_signal_new(name, TW_TYPE_APP_CONTEXT, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr,
                 G_TYPE_NONE, 0);
  }
  g_signal_new("server-signed-out", TW_TYPE_APP_CONTEXT, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr,
               nullptr, G_TYPE_NONE, 2, G_TYPE_STRING, G_TYPE_BOOLEAN);
}

namespace tw {

// Lets create() fill a context that the GObject init function could only build empty. Skin and
// settings can be set once; a second call ends in program_fault.
struct AppContextAccess {
  static void set_skin(AppContext& context, Ref<TwSkin> skin) {
    if (context.skin_) program_fault("a new AppContext has no skin yet");
    context.skin_ = std::move(skin);
  }
  static void set_settings(AppContext& context, std::shared_ptr<SettingsStore> store) {
    if (context.settings_) program_fault("a new AppContext has no settings yet");
    context.settings_ = std::move(store);
  }
  static void set_application(AppContext& context, GtkApplication* application) {
    g_weak_ref_init(&context.application_, application);
  }
};

Ref<TwAppContext> AppContext::create(GtkApplication* application, Ref<TwSkin> skin,
                                     LoadedSettings loaded) {
  // g_object_new runs tw_app_context_init, which leaves the skin and settings unset. The three
  // setters below must come before the services are started: settings() faults while the store is
  // missing, and sync_desktop_bookmarks(), for one, calls it.
  auto context = adopt(TW_APP_CONTEXT(g_object_new(TW_TYPE_APP_CONTEXT, nullptr)));
  AppContext& self = of(context.get());
  AppContextAccess::set_application(self, application);
  AppContextAccess::set_skin(self, std::move(skin));
  AppContextAccess::set_settings(self, SettingsStore::create(std::move(loaded.settings)));
  // Windows are built from these: the first announcement tells what changed since.
  self.announced_ = self.preferences_copy();
  self.preferences();
  self.follow_icon_files();
  self.start_item_services();
  self.load_tab_sessions();
  self.watch_recent_privacy();
  // The desktop's bookmarks: under the home folder's .config when sandboxed.
  std::filesystem::path config = g_get_user_config_dir();
  if (running_in_flatpak()) config = std::filesystem::path(g_get_home_dir()) / ".config";
  self.start_places_mirror(config / "gtk-3.0" / "bookmarks",
                           std::filesystem::path(self.config_folder()) / "desktop-bookmarks");
  if (application != nullptr) self.follow_keyboard_preferences(application);
  return context;
}

AppContext& AppContext::of(TwAppContext* context) { return *context->state; }

TwSkin* AppContext::skin() const {
  if (!skin_) program_fault("AppContext::new is the only constructor and sets the skin");
  return skin_.get();
}

const std::shared_ptr<SettingsStore>& AppContext::settings() const {
  if (!settings_) program_fault("AppContext::new is the only constructor and sets the settings");
  return settings_;
}

// Text for a toast when the settings file is not sound, or nothing when it is sound or no notice
// was given. open_start_location() asks on each call, so every window opened that way repeats it.
std::optional<std::string> AppContext::settings_notice() const {
  FileState state = settings()->file_state();
  if (state.is_sound() || state.notice.empty()) return std::nullopt;
  return state.notice;
}

// The strong reference from the weak link is dropped at once, so the caller gets a borrowed
// pointer, or null once the application is gone. It must not be stored.
GtkApplication* AppContext::application() const {
  auto* application = static_cast<GtkApplication*>(g_weak_ref_get(const_cast<GWeakRef*>(&application_)));
  if (application != nullptr) g_object_unref(application);
  return application;
}

// Copies the preferences that are kept outside the context to where they are read. It must run
// after each change that may touch them, or those readers go on with the old values.
void AppContext::preferences() {
  const Preferences prefs = preferences_copy();
  set_extension_word_starts(prefs.extension_word_starts);
  g_linux_name_characters = prefs.allow_linux_name_characters;
}

bool linux_name_characters_flag() { return g_linux_name_characters; }

// Saves without a callback: a failure is not shown, and nothing is announced to the windows. Use
// change_settings_notify() where either matters.
void AppContext::change_settings(PreferencesPatch patch) {
  SettingsStore::update(
      settings(),
      [patch = std::move(patch)](Settings& s) -> SettingsResult {
        auto applied = Settings::apply_patch(s, patch);
        if (!applied) return std::unexpected(applied.error());
        return {};
      },
      nullptr);
}

namespace {

// An empty change equals none of these kinds, so a call without one, as from reset_layout(), gives
// false and the other windows are not told.
bool every_window_follows(std::optional<LayoutChange::Kind> change) {
  using K = LayoutChange::Kind;
  return change == K::FolderTree || change == K::TextSize || change == K::DetailsPaneOptions ||
         change == K::DetailsPaneWidth || change == K::PreviewHeight;
}

}  // namespace

std::string settings_save_failure_message(std::optional<LayoutChange::Kind> change, const SettingsError& error) {
  const char* text = change == LayoutChange::Kind::TextSize
                         ? "Text size changed for this window, but could not be saved: {error}"
                         : "Changed for this window, but could not be saved: {error}";
  return translate_format(text, {{"error", error.display_text()}});
}

// On completion, done runs first, whether the save worked or not. Then a success refreshes the
// context if it still exists, and a failure shows a toast if the window still does. The window has
// already changed by then, which is why the message says so.
void AppContext::change_settings_notify(PreferencesPatch patch, TwBrowserWindow* window,
                                        std::optional<LayoutChange::Kind> change,
                                        std::function<void(const SettingsResult&)> done) {
  WeakObject<TwBrowserWindow> weak(window);
  WeakObject<TwAppContext> weak_context(owner_);
  SettingsStore::update(
      settings(),
      [patch = std::move(patch)](Settings& s) -> SettingsResult {
        auto applied = Settings::apply_patch(s, patch);
        if (!applied) return std::unexpected(applied.error());
        return {};
      },
      [weak, weak_context, change, done = std::move(done)](SettingsResult result) {
        if (done) done(result);
        if (Ref<TwAppContext> context = weak_context.lock(); context && result) {
          AppContext& app = AppContext::of(context.get());
          app.follow_icon_files();
          // The folder tree, the text size and the details pane's options and sizes saved in
          // one window are every window's: each reads them again (the flags and the bookmarks
          // mirror too). Other layout changes stay with the window that made them.
          if (every_window_follows(change)) app.broadcast_preferences_changed();
          else app.preferences();
        }
        Ref<TwBrowserWindow> alive = weak.lock();
        if (!alive || result) return;
        show_window_toast(alive.get(), settings_save_failure_message(change, result.error()));
      });
}

// Unlike change_settings_notify(), the windows follow after the save here. The scope chooses
// whether the announcement is marked as preferences only or as a change of places.
void AppContext::queue_settings_transaction(SettingsOperation operation, TwBrowserWindow* window,
                                            std::function<void(const SettingsResult&)> done, SettingsScope scope) {
  WeakObject<TwBrowserWindow> weak(window);
  WeakObject<TwAppContext> weak_context(owner_);
  // Windows move once the change is saved: a failed save announces nothing, so nothing moves.
  auto announce = [weak_context, scope] {
    if (Ref<TwAppContext> context = weak_context.lock()) {
      AppContext& app = AppContext::of(context.get());
      app.follow_icon_files();
      if (scope == SettingsScope::Preferences) app.broadcast_preferences_changed();
      else app.broadcast_places_changed();
    }
  };
  SettingsStore::update(
      settings(), std::move(operation),
      [weak, done = std::move(done), announce](SettingsResult result) {
        // Runs before the announcement, so whatever done emits reaches the handlers ahead of
        // "places-changed". change_folder_views() emits "folder-views-changed" from here.
        if (done) done(result);
        if (!result) {
          if (Ref<TwBrowserWindow> alive = weak.lock()) show_window_toast(alive.get(), result.error().display_text());
          return;
        }
        announce();
      });
}

// A failed operation emits nothing; the toast for it comes from queue_settings_transaction().
void AppContext::change_folder_views(SettingsOperation operation, TwBrowserWindow* window) {
  WeakObject<TwAppContext> weak_context(owner_);
  queue_settings_transaction(std::move(operation), window, [weak_context](const SettingsResult& result) {
    if (!result) return;
    if (Ref<TwAppContext> context = weak_context.lock()) g_signal_emit_by_name(context.get(), "folder-views-changed");
  });
}

void AppContext::apply_view_to_all_folders(const ViewProperties& view, TwBrowserWindow* window) {
  change_folder_views(
      [view](Settings& s) -> SettingsResult {
        auto stored = FolderViews::store_view(s, "", view, true);
        if (!stored) return std::unexpected(stored.error());
        return {};
      },
      window);
}

void AppContext::reset_all_folder_views(TwBrowserWindow* window) {
  change_folder_views(
      [](Settings& s) -> SettingsResult {
        auto reset = FolderViews::reset_all(s);
        if (!reset) return std::unexpected(reset.error());
        return {};
      },
      window);
}

// Both kinds of announcement emit the same "places-changed" signal. While it runs,
// preferences_only_ tells the handlers which kind it is, and announced_before_ holds the
// preferences of the previous announcement, to compare with the current ones.
void AppContext::announce_settings(bool preferences_only) {
  // A handler may announce a change of places in turn; that one is told in full.
  const bool outer = std::exchange(preferences_only_, preferences_only);
  std::optional<Preferences> outer_before = std::move(announced_before_);
  announced_before_ = std::exchange(announced_, preferences_copy());
  preferences();
  sync_desktop_bookmarks();
  g_signal_emit_by_name(owner_, "places-changed");
  announced_before_ = std::move(outer_before);
  preferences_only_ = outer;
}

void AppContext::broadcast_places_changed() { announce_settings(false); }

void AppContext::announce_folder_views_changed() {
  g_signal_emit_by_name(owner_, "folder-views-changed");
  broadcast_preferences_changed();
}

void AppContext::broadcast_preferences_changed() { announce_settings(true); }

// Widths of columns are stored per folder view, so the patch carries the whole list with them
// cleared, beside the general layout values. "layout-reset" is emitted whatever the save comes to,
// so the windows reset even if it fails.
void AppContext::reset_layout(TwBrowserWindow* window) {
  if (window == nullptr || browser_window_calls().context(window) == nullptr) program_fault("BrowserWindow::new sets the context");
  PreferencesPatch patch = settings_patch(LayoutChange::reset());
  FolderViewList views = preferences_copy().folder_views;
  for (auto& view : views) view.properties.column_widths.reset();
  patch.folder_views = std::move(views);
  change_settings_notify(std::move(patch), window);
  g_signal_emit_by_name(owner_, "layout-reset");
}

void AppContext::follow_keyboard_preferences(GtkApplication*) {
  // The application is read through the context's weak link each time: it may go first.
  auto apply = [this] {
    GtkApplication* application = this->application();
    if (application == nullptr) {
      g_debug("Failed to upgrade `app`");
      return;
    }
    Preferences prefs = preferences_copy();
    // Resetting the accelerators costs every window its shortcut controllers: only a change of
    // the keys' own preferences does it.
    KeyboardPreferences keyboard{prefs.extra_keyboard_shortcuts, prefs.command_palette, prefs.ctrl_plus_minus_text_size,
                                 prefs.use_custom_shortcuts, prefs.custom_shortcuts};
    // Nothing has been applied at first, so the first run always goes on. Later, announcements
    // that leave these five values alone stop here.
    if (keyboard_applied_ == keyboard) return;
    keyboard_applied_ = std::move(keyboard);
    std::pair<bool, bool> options{prefs.extra_keyboard_shortcuts, prefs.command_palette};
    // Rebuilding the registry's accelerators is needed for these two options alone. A change of
    // just ctrl_plus_minus_text_size skips this block and goes on to the two calls after it.
    if (keyboard_options_seen_ != options) {
      keyboard_options_seen_ = options;
      ShortcutRegistry::set_command_palette(prefs.command_palette);
      ShortcutRegistry::reload(application);
      ShortcutRegistry::set_extra_keyboard_shortcuts(prefs.extra_keyboard_shortcuts);
      ShortcutRegistry::reload(application);
      ShortcutRegistry::clear_installed();
    }
    reload_text_size_accels(application, prefs.ctrl_plus_minus_text_size);
    apply_custom_shortcuts(application, prefs.use_custom_shortcuts, prefs.custom_shortcuts);
  };
  // Applied once now, then on each "places-changed", which preference changes emit as well.
  apply();
  connect_places_changed(apply);
}

void AppContext::start_places_mirror(std::filesystem::path bookmarks, std::filesystem::path record) {
  places_mirror_ = PlacesMirror::start(std::move(bookmarks), std::move(record));
  // Forgets what was last sent, so a new mirror gets the pins even when they have not changed.
  mirrored_pins_.reset();
  sync_desktop_bookmarks();
}

// Runs on every announcement, most of which may have nothing to do with pins, so the list is
// compared with the last one sent. A changed label or order counts as a difference, as does an
// added or removed pin.
void AppContext::sync_desktop_bookmarks() {
  if (!places_mirror_) return;
  std::vector<Pin> pins;
  for (const auto& pin : settings()->copy_data().pins) pins.push_back(Pin{pin.uri, pin.label});
  if (mirrored_pins_ && *mirrored_pins_ == pins) return;
  mirrored_pins_ = pins;
  places_mirror_->send(std::move(pins));
}

// The connection is released rather than held, so it does not end with this call. The returned
// handler id is what a caller needs to disconnect it.
gulong AppContext::connect_places_changed(std::function<void()> handler) {
  return connect(owner_, "places-changed", [handler = std::move(handler)](TwAppContext*) { handler(); })
      .release();
}

// Looks at the updates object without creating it: if nobody has called updates() yet, no
// installation can be in the way.
std::optional<std::string> AppContext::update_error_message() const {
  // An installation that runs, or one that waits for a restart, refuses new windows.
  if (updates_) return Updates::of(updates_.get()).windows_blocked_reason();
  return std::nullopt;
}

TwUpdates* AppContext::updates() {
  if (!updates_) updates_ = Updates::create();
  return updates_.get();
}

DesktopIntegration& AppContext::desktop_integration() {
  if (!integration_) integration_ = adopt(DesktopIntegration::with_mime_backend(config_folder()));
  return DesktopIntegration::of(integration_.get());
}

// The flag is cleared first, so star_prompt_due() is false at once, without waiting for the save
// and even if it fails.
void AppContext::dismiss_star_prompt() {
  star_prompt_due_flag = false;
  PreferencesPatch patch;
  patch.star_prompt_dismissed = true;
  change_settings(std::move(patch));
}

bool AppContext::star_prompt_due() const {
  Preferences prefs = preferences_copy();
  return prefs.ask_for_star && star_prompt_due_flag && !prefs.star_prompt_dismissed;
}

std::string home_start_location(const std::string& home) {
  std::string out = "file://";
  for (unsigned char c : home) {
    bool escape = c <= 0x2C || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x5E) || c == 0x60 ||
                  (c >= 0x7B && c <= 0x7D) || c >= 0x7F;
    if (escape) out += std::format("%{:02X}", c);
    else out += static_cast<char>(c);
  }
  return out;
}

// The chosen start folder wins unless it is known not to be a folder.
std::string AppContext::start_location() const {
  Preferences prefs = preferences_copy();
  if (prefs.startup_folder) {
    auto file = adopt(g_file_new_for_uri(prefs.startup_folder->c_str()));
    GLibPtr<char> path{g_file_get_path(file.get())};
    // A URI without a local path cannot be looked at here, so it is taken as it stands.
    if (!path) return *prefs.startup_folder;
    FolderLook answer = look_is_folder(path.get());
    // Any answer other than a clear No keeps the user's choice; a folder that could not be judged
    // is left for the navigation to try, which reports its own failure.
    if (answer != FolderLook::No) return *prefs.startup_folder;
  }
  if (prefs.home_quick_access) return "tw:home";
  return home_start_location(g_get_home_dir());
}

namespace {

// A picker answers another program's dialog: only its own request may move it.
TwBrowserWindow* plain_browser_window(GtkWindow* window) {
  TwBrowserWindow* browser = as_browser_window(window);
  return browser != nullptr && !browser_window_calls().serves_file_chooser(browser) ? browser : nullptr;
}

}  // namespace

// The window comes back without being presented here; the caller does that, as
// open_start_windows() does with present_restored().
TwBrowserWindow* AppContext::new_window(GtkApplication* application,
                                        const std::optional<std::string>& location) {
  const BrowserWindowCalls& windows = browser_window_calls();
  TwBrowserWindow* window = windows.create(application, owner_);
  open_start_location(window, location);
  if (preferences_copy().begin_in_split_view) windows.begin_split(window);
  return window;
}

void AppContext::open_start_location(TwBrowserWindow* window,
                                     const std::optional<std::string>& location) {
  const BrowserWindowCalls& windows = browser_window_calls();
  std::string target = location ? *location : start_location();
  // Home is loaded before the failure is shown: a load clears the toast.
  if (auto failure = windows.navigate_to(window, target)) {
    auto again = windows.navigate_to(window, "tw:home");
    windows.show_toast(window, *failure);
    if (again) windows.show_toast(window, *again);
  }
  // Comes after the navigation for the same reason: a load would clear this toast too.
  if (auto notice = settings_notice()) windows.show_toast(window, *notice);
}

// With ordinary windows open, brings one forward instead of opening another: one window is just
// presented, two or more also get the window menu to choose from. A file picker alone does not
// count, so a session is restored or a new window opened beside it.
void AppContext::open_start_windows(GtkApplication* application) {
  if (TwBrowserWindow* active = active_browser_window(application)) {
    int ordinary = 0;
    for (GList* l = gtk_application_get_windows(application); l != nullptr; l = l->next)
      if (plain_browser_window(GTK_WINDOW(l->data)) != nullptr) ++ordinary;
    gtk_window_present(GTK_WINDOW(active));
    if (ordinary >= 2) browser_window_calls().show_window_menu(active);
    return;
  }
  Preferences prefs = preferences_copy();
  // Both the preference and the last run must allow it. If restoring reports that it opened
  // nothing, the code goes on to a single new window.
  if (prefs.restore_session && last_run_allows_restore()) {
    if (browser_window_calls().restore_last_session(application, owner_, config_folder())) return;
  }
  browser_window_calls().present_restored(new_window(application, std::nullopt));
}

// Made on first use, so a run that never touches typed addresses does not create the object.
TypedAddresses& AppContext::typed_cell() {
  if (!typed_addresses_)
    typed_addresses_.emplace(std::filesystem::path(config_folder()) / "typed-addresses.json");
  return *typed_addresses_;
}

void AppContext::remember_typed_address(std::string_view text) { typed_cell().remember(text); }

std::vector<std::string> AppContext::typed_addresses() { return typed_cell().list(); }

void AppContext::clear_typed_addresses() { typed_cell().clear(); }

// Applies the desktop's policy to the stored recent files. Remembering without an age limit keeps
// everything; with a limit, older entries go; with remembering off, the cutoff stays empty and all
// of them go.
void AppContext::apply_recent_privacy() {
  RecentPrivacy policy = recent_privacy_policy(privacy_settings_.get());
  if (policy.remember && !policy.max_age_days) return;
  std::optional<std::uint64_t> cutoff;
  if (policy.remember) cutoff = recent_cutoff(g_get_real_time() / G_USEC_PER_SEC, *policy.max_age_days);
  // Nothing to forget: no transaction, and no announcement of a change that cannot happen.
  bool any_to_drop = false;
  // An entry without a time counts as too old. With a cutoff of 1000, an entry opened at 999 is
  // dropped and one opened at 1000 stays.
  for (const auto& entry : settings()->copy_data().recent)
    any_to_drop = any_to_drop || !cutoff || !entry.opened || *entry.opened < *cutoff;
  if (!any_to_drop) return;
  WeakObject<TwAppContext> weak(owner_);
  SettingsStore::update(
      settings(), [cutoff](Settings& s) -> SettingsResult { return Settings::forget_recent(s, cutoff); },
      [weak](SettingsResult result) {
        if (!result) return;  // a failed change is dropped without a message
        if (Ref<TwAppContext> alive = weak.lock()) AppContext::of(alive.get()).broadcast_places_changed();
        else g_debug("Failed to upgrade `context`");
      });
}

void AppContext::record_opened_file(RecentEntry entry, const std::string& content_type) {
  RecentPrivacy policy = recent_privacy_policy(privacy_settings_.get());
  if (policy.remember) {
    // Files opened as administrator stay out of the desktop's shared recent list, but are still
    // recorded in the program's own.
    if (!entry.uri.starts_with("admin:"))
      register_recent_item(entry.uri, content_type.empty() ? "application/octet-stream" : content_type);
    entry.opened = static_cast<std::uint64_t>(g_get_real_time() / G_USEC_PER_SEC);
    WeakObject<TwAppContext> weak(owner_);
    SettingsStore::update(
        settings(), [entry](Settings& s) -> SettingsResult { return Settings::record_recent(s, entry); },
        [weak](SettingsResult result) {
          if (!result) return;
          if (Ref<TwAppContext> alive = weak.lock()) AppContext::of(alive.get()).broadcast_places_changed();
        });
  }
  // Runs with remembering off too: the file is then not recorded, and entries left from before are
  // forgotten.
  apply_recent_privacy();
}

void AppContext::watch_recent_privacy() {
  // The broadcast is needed besides the first call, which announces nothing when no entry has to
  // be dropped, while the windows still have to learn of the new policy.
  auto follow = [this] {
    apply_recent_privacy();
    broadcast_places_changed();
  };
  if (GtkSettings* gtk = gtk_settings_get_default()) {
    for (const char* property : {"notify::gtk-recent-files-enabled", "notify::gtk-recent-files-max-age"})
      privacy_handlers_.push_back(connect(gtk, property, [follow](GtkSettings*, GParamSpec*) { follow(); }));
  }
  if (GSettings* privacy = privacy_settings()) {
    privacy_settings_ = adopt(G_SETTINGS(g_object_ref(privacy)));
    privacy_handlers_.push_back(connect(privacy, "changed", [follow](GSettings*, const char* key) {
      // The signal comes for any key of this schema, so changes to unrelated privacy settings are
      // filtered out.
      std::string_view changed = key != nullptr ? key : "";
      if (changed == "recent-files-max-age" || changed == "remember-recent-files") follow();
    }));
    apply_recent_privacy();
  }
}

OrganizerRules& AppContext::organizer_cell() {
  if (!organizer_rules_) organizer_rules_.emplace(std::filesystem::path(config_folder()) / "organizer-rules.json");
  return *organizer_rules_;
}

std::vector<OrganizerRule> AppContext::load_organizer_rules() { return organizer_cell().reload(); }

// The one read of the rules file under way, shared with its worker: who waits for it, and its
// own cancellable, which stops the worker between patterns once nobody waits any more.
struct OrganizerRulesRead {
  struct Waiter {
    Ref<GCancellable> cancellable;  // may be empty
    std::function<void(LoadedRules)> done;
    Connection cancelled;
  };
  Ref<GCancellable> cancellable = adopt(g_cancellable_new());
  // The file as it was when the read began: a later asker waits for this read only while the
  // file is still that.
  std::optional<RulesFileStamp> file;
  std::vector<Waiter> waiters;
  bool finished = false;

  // A waiter without a cancellable can never give up: g_cancellable_is_cancelled() is false for
  // null, so that waiter keeps the read going to its end.
  bool waited_for() const {
    return std::ranges::any_of(waiters, [](const Waiter& w) { return !g_cancellable_is_cancelled(w.cancellable.get()); });
  }
};

// Answers from the cache when it is current, otherwise joins the read under way or starts one. A
// caller that cancels is not called back from the read. The result is only handed over;
// adopt_organizer_rules() puts it in the cache.
void AppContext::load_organizer_rules_async(GCancellable* cancellable, std::function<void(LoadedRules)> done) {
  OrganizerRules& cell = organizer_cell();
  // Here done runs inside the call, before it returns, and even with a cancellable that is already
  // cancelled, so callers must be ready for that.
  if (cell.current()) return done(LoadedRules{cell.cached(), std::nullopt});
  if (cancellable != nullptr && g_cancellable_is_cancelled(cancellable)) return;
  std::shared_ptr<OrganizerRulesRead> read = organizer_read_;
  const std::optional<RulesFileStamp> file = cell.file_stamp();
  // A read can be joined while it is unfinished, not stopped, and of the file as it is now. A
  // stamp equal to a default-made one is never matched, so such a request starts its own read.
  if (!read || read->finished || g_cancellable_is_cancelled(read->cancellable.get()) || read->file != file ||
      file == RulesFileStamp{}) {
    // Replacing the shared pointer does not end an earlier read: its task holds its own reference
    // and still answers its own waiters.
    read = organizer_read_ = std::make_shared<OrganizerRulesRead>();
    read->file = file;
    struct Task {
      std::filesystem::path path;
      std::shared_ptr<OrganizerRulesRead> read;
      LoadedRules loaded;
    };
    GTask* task = g_task_new(nullptr, read->cancellable.get(), +[](GObject*, GAsyncResult* result, gpointer) {
      auto* t = static_cast<Task*>(g_task_get_task_data(G_TASK(result)));
      t->read->finished = true;
      // Moved out first because a done callback may ask for the rules again. With finished already
      // set, that request cannot add itself to the list being walked here.
      std::vector<OrganizerRulesRead::Waiter> waiters = std::move(t->read->waiters);
      // Stopped part way: its rules are not the file's.
      if (g_cancellable_is_cancelled(t->read->cancellable.get())) return;
      // Each waiter's own cancellable says whether it still wants the rules.
      for (auto& waiter : waiters) {
        waiter.cancelled.disconnect();
        // Checked just before each call, since the done of one waiter may have cancelled a later
        // one.
        if (!g_cancellable_is_cancelled(waiter.cancellable.get())) waiter.done(t->loaded);
      }
    }, nullptr);
    g_task_set_task_data(task, new Task{cell.path(), read, {}}, +[](gpointer data) { delete static_cast<Task*>(data); });
    g_task_run_in_thread(task, +[](GTask*, gpointer, gpointer data, GCancellable* stop) {
      auto* t = static_cast<Task*>(data);
      t->loaded = OrganizerRules::read(t->path, stop);
    });
    // The running task keeps its own reference until its callback has run.
    g_object_unref(task);
  }
  OrganizerRulesRead::Waiter waiter{share(cancellable), std::move(done), {}};
  if (cancellable != nullptr) {
    // Looked at on the main loop, after the turn: a folder change cancels its count and asks
    // again at once, and that read goes on for the new count.
    std::weak_ptr<OrganizerRulesRead> weak = read;
    waiter.cancelled = connect(cancellable, "cancelled", [weak](GCancellable*) {
      post_to_context(nullptr, [weak] {
        // If a count cancels and asks again in the same turn, the list holds the old, cancelled
        // waiter and the new one by the time this runs, so the read goes on. With the old one
        // alone it is stopped. The weak pointer keeps this check from prolonging the read's life.
        if (auto r = weak.lock(); r && !r->finished && !r->waited_for()) g_cancellable_cancel(r->cancellable.get());
      });
    });
  }
  // Adding the waiter after the task has started loses nothing: the completion callback comes
  // through the main loop, so it cannot run before this function returns.
  read->waiters.push_back(std::move(waiter));
}

// Stops a worker that is still reading. Its completion callback then returns without calling any
// waiter, so no done runs for a context that is gone.
AppContext::~AppContext() {
  if (organizer_read_ && !organizer_read_->finished) g_cancellable_cancel(organizer_read_->cancellable.get());
}

void AppContext::adopt_organizer_rules(const LoadedRules& loaded) { organizer_cell().adopt_read(loaded); }

std::expected<void, std::string> AppContext::save_organizer_rules(std::vector<OrganizerRule> rules) {
  auto saved = organizer_cell().save(std::move(rules));
  if (!saved) return std::unexpected(saved.error().message());
  // A path here means the save worked but the old file was unreadable and was set aside. That is
  // told to the user and is not an error for the caller.
  if (*saved) {
    const std::string text =
        translate_format("Your previous organizer rules could not be read and were kept as “{path}”.",
                         {{"path", path_display_text(**saved)}});
    g_message("%s", text.c_str());
    if (GtkApplication* application = this->application()) toast_all_windows(application, text);
  }
  return {};
}

// The active window may be a dialog or a file picker, so the search goes on through the
// application's list, which GTK keeps with the most recently focused first. Null means that no
// ordinary browser window is open.
TwBrowserWindow* active_browser_window(GtkApplication* application) {
  if (GtkWindow* active = gtk_application_get_active_window(application)) {
    if (TwBrowserWindow* window = plain_browser_window(active)) return window;
  }
  for (GList* l = gtk_application_get_windows(application); l != nullptr; l = l->next) {
    if (TwBrowserWindow* window = plain_browser_window(GTK_WINDOW(l->data))) return window;
  }
  return nullptr;
}

// Takes any browser window, file pickers included, unlike active_browser_window().
void toast_all_windows(GtkApplication* application, const std::string& text) {
  for (GList* l = gtk_application_get_windows(application); l != nullptr; l = l->next) {
    if (TwBrowserWindow* window = as_browser_window(GTK_WINDOW(l->data))) show_window_toast(window, text);
  }
}

}  // namespace tw
