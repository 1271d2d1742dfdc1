// Settings changes that a window makes on the user's behalf: the window queues one transaction
// and goes on; the completion shows a failure in that window's toast, and a success is
// announced to every window through the context.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tw-app/settings_store/settings_store.hpp"
#include "tw-app/settings_store/weak_object.hpp"

typedef struct _TwAppContext TwAppContext;
typedef struct _TwBrowserWindow TwBrowserWindow;

namespace tw {

// Re-reads settings.json through the store; when the file now says something else than the
// store held, the context refreshes its flags and the bookmarks mirror and emits
// "places-changed". Windows call it when they refresh; it picks up edits made outside.
void reload_settings(TwAppContext* context);

// What a reporting completion says when the change failed.
enum class SettingsReport : std::uint8_t { Sidebar, GalleryFolders };
// The English message id of the report ("Could not save the sidebar: {error}").
const char* settings_report_text(SettingsReport report);

// The completions. On failure the window (when it still exists) shows the report in its
// toast; on success the context (when it still exists) refreshes its flags and the bookmarks
// mirror and emits "places-changed", whether or not the window is still there.
void report_sidebar_change(const WeakObject<TwBrowserWindow>& window,
                           const WeakObject<TwAppContext>& context, SettingsResult result);
void report_gallery_folders_change(const WeakObject<TwBrowserWindow>& window,
                                   const WeakObject<TwAppContext>& context,
                                   SettingsResult result);

// Queues the operation on the context's store with the completion of `report`, holding the
// requester and the context weakly.
void change_settings_for(TwAppContext* context, SettingsOperation operation,
                         TwBrowserWindow* requester, SettingsReport report);

// Operation adapters: each owns what its transaction member needs and drops the member's value.
SettingsOperation show_quick_access_adapter(std::string address);
SettingsOperation show_place_adapter(std::string address);
SettingsOperation place_hidden_adapter(std::string address, bool on);
SettingsOperation section_hidden_adapter(std::string key, bool on);
SettingsOperation gallery_adapter(std::string address, bool on);

// Showing a place again: the show-place adapter when the address is among the hidden sidebar
// places (one trailing "/" ignored on either side), else the show-quick-access adapter.
bool is_hidden_sidebar_place(const Preferences& prefs, std::string_view address);
SettingsOperation show_again_operation(const Preferences& prefs, std::string address);

// The window's side ("BrowserWindow::new sets the context").
void change_sidebar_settings(TwBrowserWindow* window, SettingsOperation operation);
void change_gallery_folder(TwBrowserWindow* window, std::string_view address, bool on);
void show_sidebar_place_again(TwBrowserWindow* window, std::string address);

// The gallery-folder editor's changes: every folder that left the list (off, in the list's
// order), then every folder that entered it (on, in the chosen order). Texts compare exactly.
std::vector<std::pair<std::string, bool>> gallery_folder_changes(const TextList& current,
                                                                 const TextList& chosen);
void change_gallery_folders(TwBrowserWindow* window, const TextList& chosen);

}  // namespace tw
