/*
 * Puts the outcome of an activation into effect and tells the user about failures.
 * apply_activation_outcome branches on the kind of outcome and on whether its tab is still in
 * front: the front tab navigates, launches or shows dialogs, while a background tab only has its
 * history moved on or its failure put in a toast. The open_item overloads choose between going
 * inside an archive, the archive browser and launching, and report_open_failure leads to the list
 * of applications when none is installed. Callbacks that run later hold the window weakly.
 */
#include "tw-app/window/activation/outcome.hpp"
#include "tw-app/open_with/open_with_dialog.hpp"

#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/home_page/home_page.hpp"
#include "tw-app/window/navigation/active_tab.hpp"

#include <gtk/gtk.h>

#include <memory>

#include "tw-app/dialog/window.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/activation/activation.hpp"
#include "tw-app/window/archive_browser.hpp"
#include "tw-app/window/archive_formats.hpp"
#include "tw-app/window/loading/pane_loading.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/home_page/home_page.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/mounting.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/split_view/split_view.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/gio_node/gio_node.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/normalise/normalise.hpp"

namespace tw {

namespace {

// Also false when no tab is active, which the first test makes sure of before the value is read.
bool is_active_tab(BrowserWindow& window, TabId tab) {
  return window.tabs().active() && *window.tabs().active() == tab;
}

void toast_failure(BrowserWindow& window, const Entry& entry, const std::string& reason) {
  window.show_toast(translate_format("Could not open {name}: {reason}", {{"name", entry.name}, {"reason", reason}}));
}

// One OK button, answered once; the window is held weakly.
void show_ok_dialog(BrowserWindow& window, const std::string& title, const std::string& message,
                    std::function<void(BrowserWindow&)> after = {}) {
  TwDialog* dialog = Dialog::create(GTK_WINDOW(window.widget()), title, message);
  Dialog& d = Dialog::of(dialog);
  d.add_response(translate("OK"), DialogButtonStyle::Accent);
  d.present_focusing_default();
  // A strong reference here would let an unanswered dialog keep its window alive.
  WeakObject<TwBrowserWindow> weak(window.widget());
  d.run([shown = WeakObject<TwDialog>(dialog), weak, after = std::move(after)](Answer answer) {
    // The answer arrives later: the dialog may have gone with its window meanwhile.
    if (Ref<TwDialog> open = shown.lock(); answer && open) gtk_window_destroy(GTK_WINDOW(open.get()));
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive) {
      g_debug("Failed to upgrade `window`");
      return;
    }
    // Runs for OK and for a dialog closed without an answer alike, as long as the window still
    // exists.
    if (after) after(BrowserWindow::of(alive.get()));
  });
}

}  // namespace

// More than a message: report_open_failure compares a failure's text with this one to recognise
// the case. Code that reports a missing application has to pass exactly this string, or the user
// gets a plain error dialog instead of the list of applications.
std::string no_application_text() {
  return translate("No application is installed for this file type. Use Open with… to choose one.");
}

namespace {

void present_open_with(BrowserWindow& window, const std::string& address, const std::string& name, bool is_folder) {
  // The program's own list of applications; the window's toast tells what a finished answer did.
  TwOpenWithDialog* dialog = open_with_dialog::present_for(
      GTK_WINDOW(window.widget()), {address, name, is_folder},
      [weak = WeakObject<TwBrowserWindow>(window.widget())](const ResolvedChoice& choice, bool always, auto done) {
        // The launch goes ahead even if the window has closed meanwhile, just without a parent
        // widget.
        Ref<TwBrowserWindow> alive = weak.lock();
        launch_app_choice(alive ? GTK_WIDGET(alive.get()) : nullptr, choice, always, std::move(done));
      },
      [weak = WeakObject<TwBrowserWindow>(window.widget())](const std::string& message) {
        if (Ref<TwBrowserWindow> alive = weak.lock()) BrowserWindow::of(alive.get()).show_toast(message);
        else g_debug("Failed to upgrade `window`");
      });
  const Preferences preferences = window.preferences_snapshot();
  open_with_dialog::apply_window_preferences(dialog, preferences.open_with_search_field,
                                             preferences.confirm_finished_actions);
}

}  // namespace

void show_open_with(BrowserWindow& window, const std::string& address, const std::string& name, bool is_folder) {
  // A share, server or cloud place is mounted first (signing in when asked), so that the list
  // of applications is read from a place that answers.
  mount_first(window, address, [address, name, is_folder](BrowserWindow& shown) {
    // Address and name are captured by copy, so the callback doesn't depend on the caller's
    // strings still existing when the mount is done.
    present_open_with(shown, address, name, is_folder);
  });
}

void show_choose_default_app(BrowserWindow& window, const std::string& address, const std::string& name) {
  // Mounts first for the same reason as show_open_with. This dialog gets no launch callback, only
  // the one for messages, and its item is always passed as a file, not a folder.
  mount_first(window, address, [address, name](BrowserWindow& shown) {
    TwOpenWithDialog* dialog = open_with_dialog::present_with_target(
        GTK_WINDOW(shown.widget()), {address, name, false},
        [weak = WeakObject<TwBrowserWindow>(shown.widget())](const std::string& message) {
          if (Ref<TwBrowserWindow> alive = weak.lock()) BrowserWindow::of(alive.get()).show_toast(message);
          else g_debug("Failed to upgrade `window`");
        },
        nullptr);
    const Preferences preferences = shown.preferences_snapshot();
    open_with_dialog::apply_window_preferences(dialog, preferences.open_with_search_field,
                                               preferences.confirm_finished_actions);
  });
}

void report_open_failure(BrowserWindow& window, const std::string& text, const Entry& entry) {
  // A folder with this text falls through to the plain dialog, since only files are offered the
  // list of applications.
  if (text == no_application_text() && !entry.is_dir) {
    // The file behind the entry is preferred to the entry itself. With a recent_target that
    // address is used, whatever else is set; with only a target_uri, that one; with neither, the
    // entry's own uri.
    const std::string address = entry.meta.recent_target.value_or(entry.target_uri.value_or(entry.uri));
    return show_open_with(window, address, entry.name, false);
  }
  show_ok_dialog(window, translate("Could not open the item"), text);
}

std::string missing_item_text(BrowserWindow& window, const std::string& address) {
  std::string folder;
  if (auto parent = parent_location(address)) folder = location_title(location_environment(window), *parent);
  return translate("Could not find this item") + "\n\n" +
         translate_format("This is no longer located in {folder}. Verify the item's location and try again.",
                          {{"folder", folder}});
}

void show_missing_item(BrowserWindow& window, const std::string& address) {
  // The Recent list is refreshed only once the dialog is answered or closed, so the address is
  // captured by copy.
  show_ok_dialog(window, translate("Item Not Found"), missing_item_text(window, address),
                 [address](BrowserWindow& w) { refresh_home_recent(w, address); });
}

// Moves a tab that isn't in front to a new address without loading it. The history and the state
// are changed now, and the listing is read when the tab is next shown. An address that can't be
// made canonical, or a tab closed meanwhile, leaves everything as it was.
void navigate_background_tab(BrowserWindow& window, TabId id, const std::string& address) {
  auto canonical = canonical_address(window, address);
  if (!canonical) return;
  TabState* tab = window.tabs().find(id);
  if (tab == nullptr) return;
  tab->history.visit(*canonical);
  tab->clear_pending_state();
  // Where the tab stood in the place it left means nothing in the new one.
  tab->scroll = 0.0;
  // The listing of the place it left is of no use any more: its rows go, and the tab counts as
  // never listed until it is shown and reads the new place.
  if (TwFolderPane* pane = tab_slot_pane(window, *tab)) {
    // A tab may have no pane yet, and a pane may have no loading object; then there are no rows to
    // drop.
    if (PaneLoading* loading = FolderPane::of(pane).loading()) loading->forget_listing();
  }
  // Without this the tab would still count as listed and could come to the front without reading
  // its new place.
  tab->load.state = TabLoadState::NeverListed;
  // Called after the history and load state are set, so that whatever it updates sees the tab in
  // its new place.
  window.tabs_changed();
  // The inactive side of the tab in front is in view: it lists its new place now.
  if (const TabState* front = window.tabs().active_tab(); front != nullptr && front->other_side && front->other_side->id == id)
    refresh_split_view(window);
}

// The first choice that applies wins: a known archive format in a window that browses archives
// goes inside, otherwise the browse_archives preference opens the archive browser, and otherwise
// the item is launched. Exactly one of these happens, and a callback is called before this
// function returns, never stored.
void open_item(BrowserWindow& window, const Entry& entry, const std::function<void(const std::string& inside)>& go_inside,
               const std::function<void()>& launch) {
  if (browses_archives(window) && archive_format_for_type(entry.name, entry.content_type)) {
    // A link is followed to its target, so the address inside belongs to the real archive.
    // value_or returns a temporary, which the const reference keeps alive to the end of the block.
    const std::string& uri = entry.target_uri.value_or(entry.uri);
    const LocationResult normalised = normalise_location(uri);
    // An address that can't be normalised is used as it stands. The empty second part names no
    // member, so the tab starts at the archive itself.
    return go_inside(collapse_slashes(ZipLocation{normalised ? *normalised : uri, ""}));
  }
  // The name is taken from the address here, not from entry.name.
  if (window.preferences_snapshot().browse_archives)
    return open_archive_browser(window, {entry.uri, GioNode::from_uri(entry.uri).item_name()});
  launch();
}

void open_item(BrowserWindow& window, TabId tab, const Entry& entry) {
  // Both lambdas capture by reference, which holds only because the other overload calls them
  // before it returns. If it ever kept one for later, `entry` and `tab` would have to be copied.
  open_item(
      window, entry,
      [&](const std::string& inside) {
        if (auto failure = record_navigation(window, inside)) window.show_toast(*failure);
      },
      [&] { open_entry_with_default_application(window, tab, entry); });
}

void apply_activation_outcome(BrowserWindow& window, TabId tab, const Entry& entry, ActivationOutcome outcome) {
  // Read once, before anything is opened, so that every branch works from the same answer.
  const bool active = is_active_tab(window, tab);
  std::visit(
      [&](auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, OutcomeNavigate>) {
          // Going through record_navigation here would move the tab the user is looking at instead
          // of the one that was activated.
          if (!active) return navigate_background_tab(window, tab, value.address);
          if (auto failure = record_navigation(window, value.address)) window.show_toast(*failure);
        } else if constexpr (std::is_same_v<T, OutcomeOpenItem>) {
          // An archive for a tab that is no longer in front is dropped with its entry.
          if (active) open_item(window, tab, value.entry);
        } else if constexpr (std::is_same_v<T, OutcomeDone>) {
        } else if constexpr (std::is_same_v<T, OutcomeMissing>) {
          // The same address as the Recent item's record when there is one, so that the refresh
          // after the dialog finds the right item. A background tab gets a toast, so no dialog
          // interrupts work elsewhere.
          if (active) return show_missing_item(window, entry.meta.recent_target.value_or(entry.uri));
          toast_failure(window, entry, translate("Could not find this item"));
        } else if constexpr (std::is_same_v<T, OutcomeFailed>) {
          // Only the front tab can lead on to the list of applications; for a background tab the
          // reason is just told.
          if (active) return report_open_failure(window, value.message, entry);
          toast_failure(window, entry, value.message);
        } else {
          // Whatever is left must be a broken shortcut, so a new kind of outcome needs its own
          // branch above. This dialog is shown whether or not the tab is in front.
          show_broken_shortcut_dialog(window, std::move(value));
        }
      },
      outcome);
}

}  // namespace tw
