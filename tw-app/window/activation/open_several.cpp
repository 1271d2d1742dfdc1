/*
 * Opens a list of entries in order, each by its own kind. A list without Recent items is opened in
 * one plain loop. As soon as one entry has a recent_target, the list moves into an InTurn object
 * that passes between open_next_in_turn and the callback of an asynchronous file query, so that
 * later entries wait for the lookup. Both ways end in open_one_of_several, which picks the opener
 * for a single entry.
 */
#include "tw-app/window/activation/open_several.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/activation/activation.hpp"
#include "tw-app/window/activation/outcome.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-core/archive/zip_location.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {
namespace {

void go_to(BrowserWindow& window, const std::string& address) {
  if (auto failure = record_navigation(window, address)) window.show_toast(*failure);
}

// The entries, opened one at a time while a Recent item's file is looked up.
struct InTurn {
  // Weak, so that a pending lookup doesn't keep a closed window alive; each step locks it again
  // and drops the remaining entries if it has gone.
  WeakObject<TwBrowserWindow> window;
  std::vector<Entry> entries;
  // Index of the entry to open next. While a query runs it stays on the entry being looked up, and
  // the callback moves it on.
  std::size_t next = 0;
};

void open_next_in_turn(std::unique_ptr<InTurn> turn);

void recent_target_queried(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes back the ownership released when the query was started, so every return below frees the
  // state.
  std::unique_ptr<InTurn> turn(static_cast<InTurn*>(data));
  GError* error = nullptr;
  Ref<GFileInfo> info = adopt(g_file_query_info_finish(G_FILE(source), result, &error));
  Ref<TwBrowserWindow> alive = turn->window.lock();
  if (!alive) {
    g_clear_error(&error);
    return g_debug("Failed to upgrade `window`");
  }
  BrowserWindow& window = BrowserWindow::of(alive.get());
  // A reference into the turn's own list, valid until the turn is moved on at the end.
  const Entry& recent = turn->entries[turn->next];
  if (info) {
    open_one_of_several(window, Entry::from_file_info(G_FILE(source), info.get()));
  } else if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND)) {
    window.show_toast(missing_item_text(window, *recent.meta.recent_target));
  } else {
    report_open_failure(window, error->message, recent);
  }
  g_clear_error(&error);
  // Moves on after a failure too, so one missing file doesn't stop the rest.
  ++turn->next;
  open_next_in_turn(std::move(turn));
}

void open_next_in_turn(std::unique_ptr<InTurn> turn) {
  Ref<TwBrowserWindow> alive = turn->window.lock();
  if (!alive) return g_debug("Failed to upgrade `window`");
  // With a plain file A, a Recent item R and a plain file C: A opens at once, the query for R
  // starts with next at 1 and the function returns. The callback opens R, sets next to 2 and calls
  // back here, where C opens and the turn is freed.
  for (; turn->next < turn->entries.size(); ++turn->next) {
    const Entry& entry = turn->entries[turn->next];
    if (!entry.meta.recent_target) {
      open_one_of_several(BrowserWindow::of(alive.get()), entry);
      continue;
    }
    // A Recent item is only a record: what opens is the file behind it, as it is now.
    Ref<GFile> file = adopt(g_file_new_for_uri(entry.meta.recent_target->c_str()));
    // The callback owns the turn from here on. No cancellable is passed, and the callback runs on
    // success and failure alike, so the turn is always reclaimed.
    g_file_query_info_async(file.get(), entry_attributes(file.get()).c_str(), G_FILE_QUERY_INFO_NONE,
                            G_PRIORITY_DEFAULT, nullptr, recent_target_queried, turn.release());
    return;
  }
}

}  // namespace

void open_entries(BrowserWindow& window, std::vector<Entry> entries) {
  if (std::ranges::any_of(entries, [](const Entry& e) { return e.meta.recent_target.has_value(); })) {
    auto turn = std::make_unique<InTurn>();
    turn->window = WeakObject<TwBrowserWindow>(window.widget());
    turn->entries = std::move(entries);
    return open_next_in_turn(std::move(turn));
  }
  for (const Entry& entry : entries) open_one_of_several(window, entry);
}

void open_one_of_several(BrowserWindow& window, const Entry& entry) {
  // Two tests: the parse must have succeeded, and it must have found a place inside an archive.
  if (auto zip = parse_zip_location(entry.uri); zip && *zip) {
    if ((*zip)->is_folder()) return go_to(window, entry.uri);
    if (window.serves_file_chooser())
      return window.show_toast(translate("Files inside an archive cannot be chosen here. Extract the archive first."));
    return open_archive_member_copy(window, **zip);
  }
  // A shortcut is checked first: its target may have gone.
  if (entry.is_shortcut_link()) return open_shortcut_of_several(window, entry);
  // Reached only by entries that are neither inside an archive nor shortcut links.
  const ActivationTarget target = activation_target(entry);
  switch (target.kind) {
    case ActivationTarget::Kind::Navigate:
      return go_to(window, target.address);
    // Skipped without a message; the entries after it still open.
    case ActivationTarget::Kind::Refused:
      return;
    // Handed over as a file to the default application, not browsed in the window.
    case ActivationTarget::Kind::Archive:
      return open_with_default_application(window, entry.uri);
    case ActivationTarget::Kind::Launch:
      return open_file_of_several(window, entry);
  }
}

}  // namespace tw
