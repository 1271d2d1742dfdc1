/*
 * Lists the service actions for a window's item menu and runs the one chosen. The list is cached
 * on the window's widget, filled by one background scan or replaced by the dialog's scans, and it
 * only serves the menu: running an action scans again and matches the fresh definitions against
 * the targets taken at the click. The program is then started and waited for without blocking, and
 * a failure is reported in the window if it is still open. Callbacks that may outlive the window
 * hold it weakly.
 */
#include "tw-app/window/service_actions/service_actions.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "tw-app/dialog/window.hpp"
#include "tw-app/service_actions/service_actions_dialog.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/actions/handler_support.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_ops/archive_availability.hpp"
#include "tw-app/window/folder_pane/pane_commands.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/service_actions/command_line.hpp"
#include "tw-core/system_error/system_error.hpp"
#include "tw-core/versions/snapshot_location.hpp"

namespace tw {
namespace {

// `loading` is set when the first scan starts or a list is put in, and stays set afterwards, so it
// really means that the window needs no scan of its own.
struct ServiceActionCache {
  std::vector<ServiceAction> actions;
  bool loading = false;
};

constexpr const char* kCacheKey = "tw-service-actions";

// Creates the cache on first use. The widget owns it and frees it, so the reference returned must
// not be kept beyond the window's life.
ServiceActionCache& cache_of(BrowserWindow& window) {
  auto* cache = static_cast<ServiceActionCache*>(g_object_get_data(G_OBJECT(window.widget()), kCacheKey));
  if (cache == nullptr) {
    cache = new ServiceActionCache;
    g_object_set_data_full(G_OBJECT(window.widget()), kCacheKey, cache,
                           +[](gpointer p) { delete static_cast<ServiceActionCache*>(p); });
  }
  return *cache;
}

bool in_previous_version(BrowserWindow& window, const std::string& address) {
  const std::vector<std::string> roots = window_snapshot_sources(window);
  return is_snapshot_address(roots, address);
}

void show_run_failure(BrowserWindow& window, const std::string& text) {
  Dialog::ask(GTK_WINDOW(window.widget()), translate("Service action failed"), text);
}

// The program's end, heard on the main context; the window may have closed meanwhile.
void program_ended(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes over the weak reference allocated at the start, so each return below frees it.
  std::unique_ptr<WeakObject<TwBrowserWindow>> weak(static_cast<WeakObject<TwBrowserWindow>*>(data));
  GError* error = nullptr;
  // False also when the program ran but exited with a status other than 0 or was killed by a
  // signal, so an exit status of 3 brings up the failure dialog too.
  const bool ok = g_subprocess_wait_check_finish(G_SUBPROCESS(source), result, &error);
  // Gives back the reference that the spawn returned; the wait was what kept it until now.
  g_object_unref(source);
  if (ok) return;
  const std::string text = system_error_from_glib(error).text();
  g_error_free(error);
  Ref<TwBrowserWindow> alive = weak->lock();
  if (!alive) return g_debug("Failed to upgrade `window`");
  show_run_failure(BrowserWindow::of(alive.get()), text);
}

void start_service_program(BrowserWindow& window, const ServiceAction& action, const std::vector<ServiceTarget>& targets,
                           const std::string& shown) {
  std::vector<std::string> uris;
  uris.reserve(targets.size());
  for (const ServiceTarget& target : targets) uris.push_back(target.uri);
  std::optional<std::string_view> exec;
  // `exec` is only a view into the action's own string, so the action must outlive the call that
  // builds the command.
  if (action.exec) exec = *action.exec;
  auto command = build_service_command(ServiceCommandSource{action.name, action.path, exec}, uris, shown);
  // A command that cannot be built is reported like a failed start, and nothing is spawned.
  if (!command) return show_run_failure(window, command.error());
  // No flags: the program shares our standard streams, as a program started from a menu does.
  const Ref<GSubprocessLauncher> launcher = adopt(g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE));
  if (command->working_folder) g_subprocess_launcher_set_cwd(launcher.get(), command->working_folder->c_str());
  // TRUE lets the action's values replace variables inherited from our own environment.
  for (const auto& [name, value] : command->environment)
    g_subprocess_launcher_setenv(launcher.get(), name.c_str(), value.c_str(), TRUE);
  // A group of its own, so a terminal's Ctrl+C aimed at us leaves the program running.
  g_subprocess_launcher_set_child_setup(launcher.get(), +[](gpointer) { setpgid(0, 0); }, nullptr, nullptr);
  // The pointers borrow from command->arguments, which must stay unchanged until the spawn
  // returns. The list ends with a null pointer, as spawnv requires.
  std::vector<const char*> argv;
  argv.reserve(command->arguments.size() + 1);
  for (const std::string& a : command->arguments) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  GError* error = nullptr;
  GSubprocess* child = g_subprocess_launcher_spawnv(launcher.get(), argv.data(), &error);
  if (child == nullptr) {
    const std::string text = system_error_from_glib(error).text();
    g_error_free(error);
    return show_run_failure(window, text);
  }
  // Nothing cancels the wait: a started program is never stopped by us.
  g_subprocess_wait_check_async(child, nullptr, program_ended, new WeakObject<TwBrowserWindow>(window.widget()));
}

}  // namespace

std::optional<ServiceTarget> service_target_of(const Entry& entry) {
  if (entry.is_virtual || !entry.can_operate) return std::nullopt;
  // A folder is always typed inode/directory, whatever content type its entry holds; a file of
  // unknown type falls back to the generic binary type.
  return ServiceTarget{entry.uri, entry.is_dir ? "inode/directory" : entry.content_type.value_or("application/octet-stream")};
}

std::vector<ServiceTarget> service_action_targets(BrowserWindow& window) {
  if (in_previous_version(window, window.current_location())) return {};
  const std::vector<Entry> entries = selected_entries(window);
  const std::vector<std::string> roots = window_snapshot_sources(window);
  // One item from a previous version empties the whole list, while an item that is no target is
  // merely left out below. Of three selected items with one virtual, two targets remain; with one
  // in a snapshot, none do.
  if (std::ranges::any_of(entries, [&](const Entry& e) { return is_snapshot_address(roots, e.uri); })) return {};
  std::vector<ServiceTarget> out;
  for (const Entry& entry : entries)
    if (auto target = service_target_of(entry)) out.push_back(std::move(*target));
  return out;
}

void load_service_actions(BrowserWindow& window) {
  ServiceActionCache& cache = cache_of(window);
  // Sets the flag and tests its old value in one step, so repeated calls start no second scan.
  if (std::exchange(cache.loading, true)) return;
  scan_service_actions([weak = WeakObject<TwBrowserWindow>(window.widget())](std::vector<ServiceAction> actions) {
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive) return g_debug("Failed to upgrade `window`");
    cache_of(BrowserWindow::of(alive.get())).actions = std::move(actions);
  });
}

const std::vector<ServiceAction>& window_service_actions(BrowserWindow& window) { return cache_of(window).actions; }

void replace_service_actions(BrowserWindow& window, std::vector<ServiceAction> actions) {
  ServiceActionCache& cache = cache_of(window);
  // Marks the list as present, so a later load_service_actions does not scan again.
  cache.loading = true;
  cache.actions = std::move(actions);
}

// Actions that do not fit are kept and flagged rather than dropped, leaving the caller to decide
// how to show them.
std::vector<ServiceActionEntry> service_action_entries(BrowserWindow& window, std::span<const ServiceTarget> targets) {
  std::vector<ServiceActionEntry> out;
  for (const ServiceAction& action : window_service_actions(window))
    out.push_back(ServiceActionEntry{action.id, action.name, action.matches(targets)});
  return out;
}

// Checks what can be known at once, then scans and starts the program from the scan's callback.
// The early returns are silent; the toast is for an action that the fresh scan no longer matches.
void run_service_action(BrowserWindow& window, const std::string& id) {
  // What the click chose, taken now: the selection may change while the scan runs.
  std::vector<ServiceTarget> targets = service_action_targets(window);
  std::string shown = window.current_location();
  const Preferences prefs = window.preferences_snapshot();
  // Only an enabled action runs; one disabled in another window meanwhile does nothing.
  if (std::ranges::find(prefs.enabled_service_actions, id) == prefs.enabled_service_actions.end()) return;
  if (in_previous_version(window, shown)) return;
  const std::vector<std::string> roots = window_snapshot_sources(window);
  if (std::ranges::any_of(targets, [&](const ServiceTarget& t) { return is_snapshot_address(roots, t.uri); })) return;
  // The definitions are read again, so an edited or removed one never runs.
  scan_service_actions([weak = WeakObject<TwBrowserWindow>(window.widget()), id, targets = std::move(targets),
                        shown = std::move(shown)](std::vector<ServiceAction> actions) {
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive) return g_debug("Failed to upgrade `window`");
    BrowserWindow& w = BrowserWindow::of(alive.get());
    // Points into `actions`, which lives until this callback ends; start_service_program has
    // finished with it by then.
    const ServiceAction* action = find_matching_action(actions, id, targets);
    if (action == nullptr)
      return w.show_toast(
          translate("This service action changed or no longer matches the selection. Configure it again."));
    start_service_program(w, *action, targets, shown);
  });
}

void open_service_actions_dialog(BrowserWindow& window) {
  const Preferences prefs = window.preferences_snapshot();
  const WeakObject<TwBrowserWindow> weak(window.widget());
  ServiceActionsDialogHooks hooks;
  // The dialog's scans also refresh the item menu's list, so the window needs no scan of its own
  // after one.
  hooks.scanned = [weak](const std::vector<ServiceAction>& actions) {
    if (Ref<TwBrowserWindow> alive = weak.lock()) replace_service_actions(BrowserWindow::of(alive.get()), actions);
  };
  hooks.save = [weak](std::vector<std::string> ids) {
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive) return g_debug("Failed to upgrade `window`");
    save_enabled_service_actions(BrowserWindow::of(alive.get()), std::move(ids));
  };
  hooks.offer_adding = [weak] {
    // Read at each call, so a preference changed while the dialog is open counts; the enabled
    // actions are instead handed over once, as they were at opening.
    Ref<TwBrowserWindow> alive = weak.lock();
    return alive && BrowserWindow::of(alive.get()).preferences_snapshot().linux_file_manager_commands;
  };
  // By default this is ~/.local/share/kio/servicemenus. Only the path is built here; the folder is
  // not created.
  GLibPtr<char> folder{g_build_filename(g_get_user_data_dir(), "kio", "servicemenus", nullptr)};
  hooks.user_folder = folder.get();
  configure_service_actions(GTK_WINDOW(window.widget()), prefs.enabled_service_actions, std::move(hooks));
}

void save_enabled_service_actions(BrowserWindow& window, std::vector<std::string> ids) {
  // Only this one field is set in the patch.
  PreferencesPatch patch;
  patch.enabled_service_actions = std::move(ids);
  update_settings(
      window,
      [patch = std::move(patch)](Settings& settings) -> SettingsResult {
        auto applied = Settings::apply_patch(settings, patch);
        if (!applied) return std::unexpected(std::move(applied.error()));
        return {};
      },
      [](TwBrowserWindow* alive, const SettingsResult& result) {
        // Success says nothing, and an error is dropped when the window has closed meanwhile.
        if (result || alive == nullptr) return;
        BrowserWindow::of(alive).show_toast(fill_placeholders(translate("Could not save service actions: {error}"),
                                                              {{"error", result.error().display_text()}}));
      },
      true);
}

}  // namespace tw
