/*
 * Works out which items a Send to command acts on and passes them to the desktop's Bluetooth
 * sending program. A selected home page tile takes precedence over the active pane's selection,
 * and the two are never mixed. The Bluetooth command turns the effective addresses into paths
 * inside an integration job, whose second callback shows any message as a toast.
 */
#include "tw-app/window/share/send_to.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/actions/selection.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/context_menu/item_menu_context.hpp"
#include "tw-app/window/file_ops/availability.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-core/base/sandbox.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/integration/bluetooth_sender.hpp"
#include "tw-core/integration/integration_job.hpp"
#include "tw-core/location/typed/typed.hpp"

namespace tw {

SendToTargets send_to_targets(BrowserWindow& window) {
  SendToTargets out;
  // has_folder is not worked out for a tile and stays false, so from_tile has to be read along
  // with it.
  if (auto tile = current_folder_uri(window)) {
    out.uris = out.effective_uris = {*tile};
    out.from_tile = true;
    return out;
  }
  TwFolderPane* pane = active_pane(window);
  if (pane == nullptr) return out;
  const FolderPane& shown = FolderPane::of(pane);
  for (guint position : shown.selected_positions()) {
    const auto entry = shown.entry_at(position);
    // Skipping happens before either list grows, so the same index means the same item in both.
    if (!entry) continue;
    out.uris.push_back(entry->uri);
    // The metadata's target wins over target_uri, yet either one replaces the address just for
    // "recent:" items.
    const std::optional<std::string>& target = entry->meta.recent_target ? entry->meta.recent_target : entry->target_uri;
    out.effective_uris.push_back(entry->uri.starts_with("recent:") && target ? *target : entry->uri);
    out.has_folder = out.has_folder || entry->is_dir;
  }
  return out;
}

namespace {

std::string_view without_final_slash(std::string_view address) {
  if (address.ends_with('/')) address.remove_suffix(1);
  return address;
}

}  // namespace

bool offered_send_to_destination(BrowserWindow& window, const std::string& destination) {
  const ItemMenuWindowFacts facts = item_menu_window_facts(window);
  if (facts.documents_folder == destination) return true;
  return std::ranges::any_of(facts.drives, [&](const SendToPlace& place) {
    return without_final_slash(place.address) == without_final_slash(destination);
  });
}

void send_to_bluetooth(BrowserWindow& window) {
  SendToTargets targets = send_to_targets(window);
  if (targets.effective_uris.empty() || (!targets.from_tile && targets.has_folder)) return;
  std::optional<BluetoothSender> sender = detect_bluetooth_sender();
  if (!sender) return;
  using Message = std::optional<std::string>;
  run_integration_job<Message>(
      [sender = std::move(*sender), addresses = std::move(targets.effective_uris)]() -> Message {
        std::vector<std::string> paths;
        // The first address without a path ends the job, so a mixed selection is refused whole and
        // not sent in part.
        for (const std::string& address : addresses) {
          auto path = local_or_fuse_path(address);
          if (!path) return translate("Only files on this computer or on a mounted share can be sent by Bluetooth.");
          paths.push_back(std::move(*path));
        }
        if (!bluetooth_send(sender, paths, running_in_flatpak())) return translate("The Bluetooth sender could not be started.");
        return std::nullopt;
      },
      [weak = WeakObject<TwBrowserWindow>(window.widget())](Message message) {
        // The window may close while the job runs; the locked reference then is empty and the
        // message is dropped.
        Ref<TwBrowserWindow> alive = weak.lock();
        if (alive && message) BrowserWindow::of(alive.get()).show_toast(*message);
      });
}

}  // namespace tw
