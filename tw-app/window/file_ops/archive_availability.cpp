/*
 * Works out why an archive action can't run and turns the answer into enabled or disabled window
 * actions. Three questions feed every state: whether the window is busy, whether the selection
 * fits the action, and whether the place the result goes to takes new files. The update keeps just
 * the yes or no of each refusal and also sets the command bar's extract command. The busy question
 * is asked once more when a job is about to start, this time with a toast. The snapshot roots are
 * kept per thread between calls, so frequent callers don't read them each time.
 */
#include "tw-app/window/file_ops/archive_availability.hpp"

#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/window/actions/selection.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/command_bar/command_bar.hpp"
#include "tw-app/window/file_ops/archive_tasks.hpp"
#include "tw-app/window/file_ops/availability.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/version_tabs/item_write.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/page_kind.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/versions/snapshot_location.hpp"
#include "tw-core/versions/sources.hpp"

namespace tw {

namespace {

// The folder a landing page's selected card names (the home page's quick access), if any.
std::optional<std::string> landing_page_folder(BrowserWindow& window, std::span<const std::string> selected) {
  TwFolderPane* pane = active_pane(window);
  // A pane that shows a selection object is a listing, so its selected addresses are ordinary
  // items and not a landing page card.
  if (pane != nullptr && FolderPaneWidget::shown_selection(pane) != nullptr) return std::nullopt;
  if (selected.size() != 1) return std::nullopt;
  return selected.front();
}

bool pane_has_selection(BrowserWindow& window, std::span<const std::string> selected) {
  TwFolderPane* pane = active_pane(window);
  return pane != nullptr && FolderPaneWidget::shown_selection(pane) != nullptr && !selected.empty();
}

}  // namespace

std::vector<std::string> window_snapshot_sources(BrowserWindow& window) {
  TwAppContext* context = window.context();
  const std::shared_ptr<VersionsService>* versions = context != nullptr ? &AppContext::of(context).versions : nullptr;
  if (versions == nullptr || !*versions) return {};
  // Each motion of a drag asks; the file is read again only once the service says the roots
  // may have changed.
  struct Read {
    // Weak, so the kept result doesn't hold the service alive. Once the service is gone, lock()
    // gives null, which differs from the live service tested below and forces a new read.
    std::weak_ptr<VersionsService> service;
    std::uint64_t generation = 0;
    std::vector<std::string> roots;
  };
  thread_local std::optional<Read> last;
  // Taken before the load: if the generation moves from 4 to 5 while the roots are read, the
  // result is stored under 4 and the next call reads again.
  const std::uint64_t generation = (*versions)->sources_generation();
  if (!last || last->service.lock() != *versions || last->generation != generation) {
    const std::set<std::string> roots = SnapshotSources::load(**versions);
    last = Read{*versions, generation, std::vector<std::string>(roots.begin(), roots.end())};
  }
  return last->roots;
}

bool destination_accepts_files(std::string_view address, const OperationContext::WriteGuard& guard) {
  if (address.starts_with("tw-zip:")) return false;
  switch (classify_location_text(address)) {
    case PageKind::Home:
    case PageKind::ThisPc:
    case PageKind::Network:
    case PageKind::Settings: return false;
    default: break;
  }
  if (is_smb_server_address(address)) return false;
  // A value from the guard is a refusal, so no value means the address may be written. The tests
  // above come first because those places take no files whatever the guard says.
  return !guard(address);
}

ArchiveActionStates archive_action_states(BrowserWindow& window) {
  return archive_action_states(window, selected_item_addresses(window));
}

ArchiveActionStates archive_action_states(BrowserWindow& window, std::span<const std::string> selected) {
  std::optional<std::string> busy;
  if (window.file_operations_running() || running_job_count(window) > 0 || operation_busy(window))
    busy = translate("Wait for the running file operation to finish.");
  std::optional<std::string> target;
  if (!active_zip_folder(window, selected)) target = translate("Select one ZIP archive.");
  std::optional<std::string> landing = current_folder_uri(window);
  if (!landing) landing = landing_page_folder(window, selected);
  std::optional<std::string> selection;
  if (!pane_has_selection(window, selected) && !landing) selection = translate("Select the items to compress.");
  std::optional<std::string> destination_address;
  // For a landing folder the archive goes beside it, into its parent. Without a landing folder, or
  // when that folder has no parent, the window's current location is used; if that is empty too,
  // the action is refused as read-only.
  if (landing) destination_address = parent_location(*landing);
  if (!destination_address && !window.current_location().empty()) destination_address = window.current_location();
  std::optional<std::string> destination;
  if (!destination_address || !destination_accepts_files(*destination_address, *snapshot_write_guard(window)))
    destination = translate("This folder is read-only.");
  // Picks the first sentence that is set, so the order of each list below is the priority: a busy
  // window hides the complaint about the selection, which hides the one about the folder. Pointers
  // avoid copying the texts into the list.
  const auto first = [](std::initializer_list<const std::optional<std::string>*> texts) -> std::optional<std::string> {
    for (const auto* text : texts)
      if (*text) return **text;
    return std::nullopt;
  };
  const std::optional<std::string> compress = first({&busy, &selection, &destination});
  // Extract all leaves the destination out, so a read-only folder doesn't disable it; its dialog
  // asks for a folder. With no archive found but items selected in a writable folder and nothing
  // running, both extract actions carry "Select one ZIP archive." and the four compress actions
  // carry none.
  return {{{WindowAction::ExtractAll, first({&busy, &target})},
           {WindowAction::ExtractHere, first({&busy, &target, &destination})},
           {WindowAction::CompressToZip, compress},
           {WindowAction::CompressToTar, compress},
           {WindowAction::CompressTo7z, compress},
           {WindowAction::CompressTo, compress}}};
}

bool may_start_archive_job(BrowserWindow& window) {
  // This refusal is asked first and its sentence wins; the general one is used if it has nothing
  // to say.
  auto refused = refuse_extract_while_busy(window);
  if (!refused && (window.file_operations_running() || running_job_count(window) > 0))
    refused = translate("Finish the current file operation before extracting.");
  if (!refused) return true;
  window.show_toast(*refused);
  return false;
}

namespace {

void show_extract_command(BrowserWindow& window, bool shown) {
  if (TwCommandBar* bar = window.parts().command_bar) CommandBar::set_extract_shown(bar, shown);
}

}  // namespace

void sync_extract_command(BrowserWindow& window) { show_extract_command(window, active_zip_folder(window).has_value()); }

void update_archive_action_states(BrowserWindow& window, std::span<const std::string> selected) {
  for (const auto& [action, refusal] : archive_action_states(window, selected)) window.set_action_enabled(action, !refusal);
  show_extract_command(window, active_zip_folder(window, selected).has_value());
}

ArchiveWriteGuard archive_write_guard(const OperationContext& context) {
  if (!context.write_guard) return {};
  return [guard = context.write_guard](const std::string& uri) { return (*guard)(uri); };
}

}  // namespace tw
