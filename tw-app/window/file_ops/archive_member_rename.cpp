/*
 * Renames an archive member through the window's archive edit, and reloads the active tab so that
 * given addresses end up selected. The two work separately: the rename reports the member's new
 * address or a sentence to its callback, while the reload stores a selection in the tab and ties
 * it to the listing that should apply it.
 */
#include "tw-app/window/file_ops/archive_member_rename.hpp"

#include <cstdint>
#include <optional>

#include "tw-app/window/archive_edit.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/loading/pane_loading.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-core/session/tab/window_tabs.hpp"
#include "tw-core/archive/edit/edit.hpp"
#include "tw-core/archive/zip_location.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

void rename_in_archive(BrowserWindow& window, const std::string& member, const std::string& new_name,
                       std::function<void(std::expected<std::string, std::string>)> done) {
  const auto not_changed = [] { return std::unexpected(translate("The name was not changed.")); };
  auto location = parse_zip_location(member);
  // Refuses an address that doesn't parse, one that is no archive location, and the archive's own
  // root, which has no member to rename.
  if (!location || !*location || (*location)->member.empty()) return done(not_changed());
  const ZipLocation at = **location;
  run_archive_edit(window, at.archive, archive_edit::Rename{at.member, new_name},
                   [done = std::move(done), at, not_changed](BrowserWindow& w, std::optional<ArchiveEditResult> end) {
                     // No result and a cancelled edit both give the general sentence; any other
                     // error brings its own message.
                     if (!end || (!*end && end->error().is_cancellation())) return done(not_changed());
                     if (!*end) return done(std::unexpected(end->error().message()));
                     ZipLocation renamed = at;
                     // The edit's first changed path is taken as the member's new place. Without
                     // one the old address is reported.
                     if (!(*end)->changed_paths.empty()) renamed.member = (*end)->changed_paths.front();
                     reload_other_archive_panes(w, at.archive);
                     done(collapse_slashes(renamed));
                   });
}

void reload_active_tab_selecting(BrowserWindow& window, std::vector<std::string> addresses) {
  TabState* tab = window.tabs().active_tab();
  if (tab == nullptr) return;
  // The listing puts these back in place of what the pane held before the reload.
  tab->selection_pending = !addresses.empty();
  tab->selection = std::move(addresses);
  const auto generation = [&]() -> std::optional<std::uint64_t> {
    TwFolderPane* pane = active_pane(window);
    if (pane == nullptr || FolderPane::of(pane).loading() == nullptr) return std::nullopt;
    return FolderPane::of(pane).loading()->generation();
  };
  const auto before = generation();
  // Must follow the two assignments above, so that the listing this starts finds the selection
  // already pending.
  load_location(window, true);
  // A listing already under way ends first, without what the reload reads; a reload that waits
  // for it to end comes as the next listing.
  const auto after = generation();
  // An unchanged generation means the reload is waiting behind a running listing: 7 before and 7
  // after ties the selection to 8. If the load began at once, 7 becomes 8 and 8 is used as it is.
  // The tab is fetched again rather than trusting the pointer from before the load.
  if (TabState* shown = window.tabs().active_tab(); shown != nullptr && after)
    shown->selection_generation = before && *after == *before ? *after + 1 : *after;
}

}  // namespace tw
