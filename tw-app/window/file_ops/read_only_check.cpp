/*
 * Keeps one read-only flag per window for the address last noted, and answers related questions
 * about whether a folder can be written. A new address resets the flag and starts an asynchronous
 * file system query; its answer returns through `take_folder_read_only_answer`, which updates the
 * action states if the flag changed. The generation counter ties each answer to its question.
 */
#include "tw-app/window/file_ops/read_only_check.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_ops/archive_availability.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/titles.hpp"

namespace tw {
namespace {

constexpr const char* kCacheKey = "tw-folder-read-only";

// Created on first use and owned by the window's widget, which deletes it with its data; the
// reference must not outlive the widget.
FolderReadOnlyCache& cache_of(BrowserWindow& window) {
  GObject* object = G_OBJECT(window.widget());
  auto* cache = static_cast<FolderReadOnlyCache*>(g_object_get_data(object, kCacheKey));
  if (cache == nullptr) {
    cache = new FolderReadOnlyCache;
    g_object_set_data_full(object, kCacheKey, cache, +[](gpointer data) { delete static_cast<FolderReadOnlyCache*>(data); });
  }
  return *cache;
}

// The program's own pages and empty addresses live on no file system.
bool askable(std::string_view address) { return !address.empty() && !address.starts_with("tw:"); }

// Copies of what was asked, to compare with the cache when the answer arrives. The weak reference
// lets the window close while a query is pending.
struct Question {
  WeakObject<TwBrowserWindow> window;
  std::uint64_t generation;
  std::string address;
};

}  // namespace

const FolderReadOnlyCache& folder_read_only_cache(BrowserWindow& window) { return cache_of(window); }

// False also means "not known": another address, or a query still unanswered.
bool folder_read_only(BrowserWindow& window, std::string_view address) {
  const FolderReadOnlyCache& cache = cache_of(window);
  return cache.read_only && cache.address == address;
}

bool ensure_folder_accepts_items(BrowserWindow& window, const std::string& folder) {
  // Only the kind of location: a read-only file system is for the transfer itself to report.
  if (location_accepts_new_items(window_snapshot_sources(window), folder)) return true;
  window.show_toast(translate("This folder is read-only."));
  return false;
}

bool own_read_only_folder(const std::string& address) {
  if (!address.starts_with("file:") && !address.starts_with("/")) return false;
  // Both branches give memory that `g_free` releases; a URI that cannot be converted gives null.
  char* path = address.starts_with("/") ? g_strdup(address.c_str()) : g_filename_from_uri(address.c_str(), nullptr, nullptr);
  if (path == nullptr) return false;
  struct stat st {};
  const bool found = ::stat(path, &st) == 0;
  g_free(path);
  // Mode 0555 lacks the owner's write bit 0200 and matches; 0755 does not. `stat` follows symbolic
  // links, so a link is judged by its target.
  return found && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & S_IWUSR) == 0;
}

std::string own_read_only_folder_message() {
  return translate(
      "This folder is read-only. It is your own folder, so no administrator permission is needed: make it "
      "writable (on the Security tab of its Properties), and then try again.");
}

void note_command_address(BrowserWindow& window, const std::string& address) {
  FolderReadOnlyCache& cache = cache_of(window);
  if (cache.address == address) return;
  // Address and flag are set first because the query reads the address from the cache.
  cache.address = address;
  cache.read_only = false;
  window.query_folder_read_only();
}

void take_folder_read_only_answer(BrowserWindow& window, std::uint64_t generation, const std::string& address,
                                  std::optional<bool> read_only) {
  FolderReadOnlyCache& cache = cache_of(window);
  // If question 5 has been asked, a late answer to question 4 stops here and leaves `asking` set.
  if (generation != cache.generation || address != cache.address) return;
  cache.asking = false;
  // A failed query keeps the flag as it was.
  if (!read_only || *read_only == cache.read_only) return;
  cache.read_only = *read_only;
  window.update_action_states();
}

void BrowserWindow::query_folder_read_only() {
  FolderReadOnlyCache& cache = cache_of(*this);
  // Raised even when the address cannot be asked about, so answers still on their way for an
  // earlier one are dropped.
  ++cache.generation;
  cache.asking = askable(cache.address);
  if (!cache.asking) return;
  GFile* file = g_file_new_for_uri(cache.address.c_str());
  g_file_query_filesystem_info_async(
      file, G_FILE_ATTRIBUTE_FILESYSTEM_READONLY, G_PRIORITY_DEFAULT, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes ownership, so the question is freed on every return path.
        std::unique_ptr<Question> question(static_cast<Question*>(data));
        GFileInfo* info = g_file_query_filesystem_info_finish(G_FILE(source), result, nullptr);
        std::optional<bool> read_only;
        if (info != nullptr && g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_FILESYSTEM_READONLY))
          read_only = g_file_info_get_attribute_boolean(info, G_FILE_ATTRIBUTE_FILESYSTEM_READONLY);
        if (info != nullptr) g_object_unref(info);
        Ref<TwBrowserWindow> alive = question->window.lock();
        if (!alive) return g_debug("Failed to upgrade `window`");
        take_folder_read_only_answer(BrowserWindow::of(alive.get()), question->generation, question->address, read_only);
      },
      new Question{WeakObject<TwBrowserWindow>(widget()), cache.generation, cache.address});
  // GIO holds its own reference until the query ends.
  g_object_unref(file);
}

// Asks again for the same address without clearing the flag, so the old value stands until the new
// answer. A changed address is left to `note_command_address`.
void BrowserWindow::refresh_command_state() {
  FolderReadOnlyCache& cache = cache_of(*this);
  if (cache.address == current_location()) query_folder_read_only();
}

}  // namespace tw
