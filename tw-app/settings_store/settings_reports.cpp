/*
 * Turns sidebar and gallery edits into operations on the settings and reports how they ended. A
 * window-level function builds an operation with an adapter, change_settings_for queues it on the
 * context's store, and the completion either shows a toast in the window or has the context
 * broadcast the change. Operations run later on a worker thread, so they own their strings and
 * work only on the Settings they are handed.
 */
#include "tw-app/settings_store/settings_reports.hpp"

#include <algorithm>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/app_context/browser_windows.hpp"
#include "tw-app/startup_trace/crash_log.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {

namespace {

// Wraps a call whose success value nobody needs: success becomes an empty SettingsResult, and an
// error is moved through unchanged.
template <typename Member>
SettingsOperation drop_value(Member member) {
  return [member = std::move(member)](Settings& settings) mutable -> SettingsResult {
    auto result = member(settings);
    if (!result) return std::unexpected(std::move(result.error()));
    return {};
  };
}

// Failure concerns only the window and success only the context. A window that has gone is
// therefore just logged, and must not end the function early, or the other windows would miss the
// change.
void report(SettingsReport kind, const WeakObject<TwBrowserWindow>& window,
            const WeakObject<TwAppContext>& context, SettingsResult result) {
  const bool ok = result.has_value();
  if (Ref<TwBrowserWindow> alive = window.lock()) {
    if (!ok) {
      std::string error = result.error().display_text();
      show_window_toast(alive.get(), translate_format(settings_report_text(kind), {{"error", error}}));
    }
  } else {
    g_debug("Failed to upgrade `window`");
  }
  if (!ok) return;
  if (Ref<TwAppContext> alive = context.lock()) {
    AppContext::of(alive.get()).broadcast_places_changed();
  } else {
    g_debug("Failed to upgrade `context`");
  }
}

// A window without a context is treated as a program fault, not as a failure to show the user, so
// callers use the result without a null check.
TwAppContext* window_context(TwBrowserWindow* window) {
  TwAppContext* context = browser_window_calls().context(window);
  if (context == nullptr) program_fault("BrowserWindow::new sets the context");
  return context;
}

}  // namespace

// The callback runs only if the stored data differs after the reload. The icon files are followed
// first, so handlers of the broadcast run after that step.
void reload_settings(TwAppContext* context) {
  SettingsStore::reload(AppContext::of(context).settings(),
                        [weak_context = WeakObject<TwAppContext>(context)] {
                          if (Ref<TwAppContext> alive = weak_context.lock()) {
                            // An edit of the file may have chosen other icon files.
                            AppContext::of(alive.get()).follow_icon_files();
                            AppContext::of(alive.get()).broadcast_places_changed();
                          } else
                            g_debug("Failed to upgrade `context`");
                        });
}

const char* settings_report_text(SettingsReport report) {
  switch (report) {
    case SettingsReport::Sidebar:
      return "Could not save the sidebar: {error}";
    case SettingsReport::GalleryFolders:
      return "Could not save Gallery's folders: {error}";
  }
  // Covers a value outside the enumerators, so control cannot run off the end.
  return "Could not save the sidebar: {error}";
}

void report_sidebar_change(const WeakObject<TwBrowserWindow>& window,
                           const WeakObject<TwAppContext>& context, SettingsResult result) {
  report(SettingsReport::Sidebar, window, context, std::move(result));
}

void report_gallery_folders_change(const WeakObject<TwBrowserWindow>& window,
                                   const WeakObject<TwAppContext>& context,
                                   SettingsResult result) {
  report(SettingsReport::GalleryFolders, window, context, std::move(result));
}

// The completion runs after this transaction and those queued before it have finished. The window
// or context may be gone by then, hence the weak references.
void change_settings_for(TwAppContext* context, SettingsOperation operation,
                         TwBrowserWindow* requester, SettingsReport report_kind) {
  const auto& store = AppContext::of(context).settings();
  SettingsStore::update(
      store, std::move(operation),
      [report_kind, window = WeakObject<TwBrowserWindow>(requester),
       weak_context = WeakObject<TwAppContext>(context)](SettingsResult result) {
        if (report_kind == SettingsReport::GalleryFolders)
          report_gallery_folders_change(window, weak_context, std::move(result));
        else
          report_sidebar_change(window, weak_context, std::move(result));
      });
}

SettingsOperation show_quick_access_adapter(std::string address) {
  return drop_value([address = std::move(address)](Settings& settings) {
    return Settings::unhide_quick_access(settings, address);
  });
}

SettingsOperation show_place_adapter(std::string address) {
  // Here the flag means hidden, so false shows the place; in gallery_adapter true adds the folder.
  return place_hidden_adapter(std::move(address), false);
}

SettingsOperation place_hidden_adapter(std::string address, bool on) {
  return drop_value([address = std::move(address), on](Settings& settings) {
    return Settings::set_sidebar_place_hidden(settings, address, on);
  });
}

SettingsOperation section_hidden_adapter(std::string key, bool on) {
  return drop_value([key = std::move(key), on](Settings& settings) {
    return Settings::set_sidebar_section_hidden(settings, key, on);
  });
}

SettingsOperation gallery_adapter(std::string address, bool on) {
  return drop_value([address = std::move(address), on](Settings& settings) {
    return Settings::set_gallery_folder(settings, address, on);
  });
}

// Matches with same_folder_address, not by plain text as gallery_folder_changes does.
bool is_hidden_sidebar_place(const Preferences& prefs, std::string_view address) {
  return std::ranges::any_of(prefs.hidden_sidebar_places, [&](const std::string& entry) {
    return same_folder_address(entry, address);
  });
}

// The address may be moved only after the lookup, which reads it through a view.
SettingsOperation show_again_operation(const Preferences& prefs, std::string address) {
  if (is_hidden_sidebar_place(prefs, address)) return show_place_adapter(std::move(address));
  return show_quick_access_adapter(std::move(address));
}

void change_sidebar_settings(TwBrowserWindow* window, SettingsOperation operation) {
  change_settings_for(window_context(window), std::move(operation), window,
                      SettingsReport::Sidebar);
}

void change_gallery_folder(TwBrowserWindow* window, std::string_view address, bool on) {
  // The view is copied into a string because the operation outlives this call.
  SettingsOperation operation = gallery_adapter(std::string(address), on);
  change_settings_for(window_context(window), std::move(operation), window,
                      SettingsReport::GalleryFolders);
}

void show_sidebar_place_again(TwBrowserWindow* window, std::string address) {
  // The copy holds what the store has adopted so far; changes still queued are not in it and do
  // not affect which adapter is chosen.
  Preferences prefs = AppContext::of(window_context(window)).settings()->copy_preferences();
  change_sidebar_settings(window, show_again_operation(prefs, std::move(address)));
}

// With a, b, c as current and b, d as chosen, the result is a off, c off, d on; b is in both and
// yields nothing. Equal lists give an empty result.
std::vector<std::pair<std::string, bool>> gallery_folder_changes(const TextList& current,
                                                                 const TextList& chosen) {
  std::vector<std::pair<std::string, bool>> changes;
  for (const auto& folder : current)
    if (std::ranges::find(chosen, folder) == chosen.end()) changes.emplace_back(folder, false);
  for (const auto& folder : chosen)
    if (std::ranges::find(current, folder) == current.end()) changes.emplace_back(folder, true);
  return changes;
}

void change_gallery_folders(TwBrowserWindow* window, const TextList& chosen) {
  Preferences prefs = AppContext::of(window_context(window)).settings()->copy_preferences();
  // Each folder becomes its own transaction, so one failing leaves the others to go ahead and
  // brings its own toast. Without differences nothing is queued.
  for (auto& [folder, on] : gallery_folder_changes(prefs.gallery_folders, chosen))
    change_gallery_folder(window, folder, on);
}

}  // namespace tw
