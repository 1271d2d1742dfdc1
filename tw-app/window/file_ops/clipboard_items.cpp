/*
 * Turns item addresses into a clipboard record and offers it in steps that depend on each other:
 * build the record, set the clipboard content, start the keeper, then update the window's own
 * paste state. A refusal at either of the first two steps leaves the keeper and the paste state
 * untouched. The silent step in the middle reports with a bool, and the functions around it turn
 * that into toasts.
 */
#include "tw-app/window/file_ops/clipboard_items.hpp"

#include <algorithm>

#include "tw-app/app_context/clipboard_keeper.hpp"
#include "tw-app/window/file_ops/clipboard_read.hpp"
#include "tw-app/window/file_ops/transfer.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {
namespace {

GdkClipboard* clipboard_of(BrowserWindow& window) { return gtk_widget_get_clipboard(GTK_WIDGET(window.widget())); }

// Other programs would treat a whole drive as a folder to copy into; only our own format carries it.
bool names_a_drive_root(const ClipboardPayload& payload, const Environment& env) {
  return std::ranges::any_of(payload.uris, [&](const std::string& uri) {
    if (uri == "file:///") return true;
    return std::ranges::any_of(env.drives, [&](const DriveName& drive) {
      std::string_view root = drive.root_address;
      while (root.size() > 8 && root.ends_with('/')) root.remove_suffix(1);
      return !root.empty() && uri == root;
    });
  });
}

}  // namespace

ClipboardKeeper& window_clipboard_keeper(BrowserWindow& window) {
  GObject* owner = window.context() != nullptr ? G_OBJECT(window.context()) : G_OBJECT(window.widget());
  return ClipboardKeeper::of(owner);
}

void clipboard_keeper(BrowserWindow& window) {
  GtkApplication* application = gtk_window_get_application(GTK_WINDOW(window.widget()));
  if (application == nullptr) return;
  window_clipboard_keeper(window).keep(G_APPLICATION(application), clipboard_of(window));
}

bool reoffer_clipboard(BrowserWindow& window, ClipboardPayload payload) {
  const Environment env = location_environment(window);
  const bool plain = window.preferences_snapshot().copy_paths_as_text;
  // Comes before the keeper and the window are touched, so a refusal needs no undoing. The payload
  // must not be moved away here, because the window's state is still set from it below.
  if (!set_clipboard_content(clipboard_of(window), payload, env, plain, names_a_drive_root(payload, env))) return false;
  clipboard_keeper(window);
  // Dimmed at once and pasteable; the read that follows the change agrees.
  apply_clipboard_content(window, payload);
  return true;
}

void claim_clipboard(BrowserWindow& window, ClipboardPayload payload, std::optional<std::string> message) {
  // The caller's message speaks of a success, so a refusal shows its own toast and returns before
  // it.
  if (!reoffer_clipboard(window, std::move(payload)))
    return window.show_toast(translate("The desktop clipboard could not be claimed."));
  if (message) window.show_toast(*message);
}

void copy_items_to_clipboard(BrowserWindow& window, ClipboardMode mode, const std::vector<std::string>& addresses) {
  std::vector<std::string> uris;
  uris.reserve(addresses.size());
  for (const std::string& address : addresses) uris.push_back(item_uri(address));
  auto payload = ClipboardPayload::build(mode, uris, location_environment(window));
  if (!payload) return window.show_toast(payload.error().message());
  claim_clipboard(window, std::move(*payload));
}

}  // namespace tw
