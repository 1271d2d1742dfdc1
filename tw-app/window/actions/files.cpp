/*
 * Turns the window's file actions into tasks, dialogs and direct calls. Handlers that take an
 * address or a text read it through string_parameter and do nothing without one; many report an
 * unusable value through refuse_parameter. The trash and permanent delete handlers for the
 * selection ask command_allowed again as they run. activate_new_in spreads its work over time: it
 * checks the request, navigates, and leaves a timer that activates the named action once the
 * folder is listed.
 */
#include "tw-app/window/actions/files.hpp"

#include <gio/gio.h>

#include <chrono>
#include <memory>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/folder_view/recent_locations.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/actions/action_params.hpp"
#include "tw-app/window/actions/handler_support.hpp"
#include "tw-app/window/actions/selection.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/colour_tags/colour_tags.hpp"
#include "tw-app/window/copy_path/copy_path.hpp"
#include "tw-app/window/file_ops/clipboard_items.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/folder_pane/pane_commands.hpp"
#include "tw-app/window/command_bar/command_menus.hpp"
#include "tw-app/window/archive_edit.hpp"
#include "tw-app/window/file_ops/archive_tasks.hpp"
#include "tw-app/window/file_ops/create_archive_dialog.hpp"
#include "tw-app/window/file_ops/availability.hpp"
#include "tw-app/window/file_ops/bulk_rename.hpp"
#include "tw-app/window/file_ops/delete_tasks.hpp"
#include "tw-app/window/file_ops/availability.hpp"
#include "tw-app/window/file_ops/item_tasks.hpp"
#include "tw-app/window/file_ops/journal.hpp"
#include "tw-app/window/file_ops/new_items.hpp"
#include "tw-app/window/file_ops/numbered_rename.hpp"
#include "tw-app/window/file_ops/paste.hpp"
#include "tw-app/window/file_ops/rename.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/file_ops/transfer.hpp"
#include "tw-app/window/file_ops/view_menu_popup.hpp"
#include "tw-core/entry/colour_tags.hpp"
#include "tw-app/window/input/window_input.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/search_box/folder_search.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/places/known_folders.hpp"
#include "tw-core/location/address.hpp"

namespace tw {
namespace {

// Read afresh: the desktop's cached answer goes stale once the folder moves.
std::string templates_folder() {
  return FolderLocations::create().read_paths().at(StandardFolderKind::Templates).string();
}

// One pending activate_new_in, owned by its timer: the destroy function given to
// g_timeout_add_full deletes it however the wait ends. The window is held weakly, so a wait does
// not keep a closed window alive.
struct NewInWait {
  WeakObject<TwBrowserWindow> window;
  NewInRequest request;
  // Taken from the steady clock, so setting the system time neither shortens nor stretches the
  // wait.
  std::chrono::steady_clock::time_point start;
};

// The active pane has finished listing the folder (a failed listing has finished too).
bool folder_listed(BrowserWindow& window, const std::string& folder) {
  const TabState* tab = window.tabs().active_tab();
  TwFolderPane* pane = active_pane(window);
  if (tab == nullptr || pane == nullptr || tab->load.under_way() || tab->load.state == TabLoadState::NeverListed)
    return false;
  // A finished load is not enough, since the pane may still hold the listing of another folder.
  // The comparison is of exact text, so the request must spell the address as the pane does.
  return FolderPane::of(pane).listed_address() == folder;
}

// Runs about every 50 ms on the main loop. G_SOURCE_REMOVE drops the request and frees wait,
// G_SOURCE_CONTINUE asks for another round. The tests that give up come before those that wait, so
// a search or a listing that never ends cannot keep the timer alive.
gboolean new_in_tick(gpointer data) {
  auto* wait = static_cast<NewInWait*>(data);
  // The strong reference lasts until the tick returns, so the window stays valid even if the
  // activated action closes it.
  Ref<TwBrowserWindow> alive = wait->window.lock();
  if (!alive) return G_SOURCE_REMOVE;
  BrowserWindow& window = BrowserWindow::of(alive.get());
  // Ten seconds from the request, or some 200 ticks of 50 ms. After that the request is dropped
  // without a message.
  if (std::chrono::steady_clock::now() - wait->start >= std::chrono::seconds(10)) return G_SOURCE_REMOVE;
  // The user has moved to another folder meanwhile; going on would create the item there.
  if (window.current_location() != wait->request.folder) return G_SOURCE_REMOVE;
  // The new item is made in the folder's listing, not among search results.
  if (search_active(window)) {
    // The listing is judged on a later tick, not right after the search is cleared.
    clear_search(window);
    return G_SOURCE_CONTINUE;
  }
  if (!folder_listed(window, wait->request.folder)) return G_SOURCE_CONTINUE;
  // Only the action's name was kept, so it is looked up again; activate_new_in has already checked
  // that it exists and what parameter it takes.
  const auto action = window_action_from_name(wait->request.action);
  GSimpleAction* simple = action ? window.simple_action(*action) : nullptr;
  if (simple == nullptr) return G_SOURCE_REMOVE;
  // A string action gets the third field even when it is empty, and refuses it itself.
  GVariant* parameter = g_action_get_parameter_type(G_ACTION(simple)) == nullptr
                            ? nullptr
                            : g_variant_new_string(wait->request.parameter.c_str());
  // The new variant is floating and the call consumes it, so there is nothing to release. A
  // GSimpleAction that is disabled by now ignores the activation.
  g_action_activate(G_ACTION(simple), parameter);
  return G_SOURCE_REMOVE;
}

}  // namespace

bool shift_held(BrowserWindow& window) { return (last_input_modifiers(window) & GDK_SHIFT_MASK) != 0; }

void activate_trash_folder(BrowserWindow& window, const ActionCall& call) {
  const auto address = string_parameter(call.parameter);
  if (!address) return;
  if (address->empty()) return refuse_parameter(call, "empty address");
  // Shift travels as a flag here, whereas activate_trash switches to the permanent delete itself.
  trash_item_task(window, *address, shift_held(window));
}

void activate_delete_folder(BrowserWindow& window, const ActionCall& call) {
  const auto address = string_parameter(call.parameter);
  if (!address) return;
  if (address->empty()) return refuse_parameter(call, "empty address");
  delete_location_permanently_task(window, *address);
}

// Only where the bin is shown with items and no job runs; empty-trash (the places' menu) always.
void activate_empty_recycle_bin(BrowserWindow& window, const ActionCall&) {
  if (!command_allowed(window, FileCommand::EmptyRecycleBin)) return;
  empty_recycle_bin_task(window);
}
void activate_empty_trash(BrowserWindow& window, const ActionCall&) { empty_recycle_bin_task(window); }

void activate_cut_folder(BrowserWindow& window, const ActionCall& call) {
  // Cut only fills the clipboard in Move mode; the item stays where it is until something pastes
  // it.
  if (const auto address = string_parameter(call.parameter))
    copy_items_to_clipboard(window, ClipboardMode::Move, {*address});
}

void activate_copy_folder(BrowserWindow& window, const ActionCall& call) {
  if (const auto address = string_parameter(call.parameter))
    copy_items_to_clipboard(window, ClipboardMode::Copy, {*address});
}

void activate_cut(BrowserWindow& window, const ActionCall&) { copy_selection_action(window, true); }

void activate_copy(BrowserWindow& window, const ActionCall&) { copy_selection_action(window, false); }

void activate_delete_permanently(BrowserWindow& window, const ActionCall&) {
  // The action's state is refreshed at idle: the window may have changed since.
  if (!command_allowed(window, FileCommand::DeletePermanently)) return;
  // The order decides what is deleted: inside an editable archive its entries, next the folder
  // that current_folder_uri reports, and only then the selected items.
  if (auto archive = editable_archive_folder(window)) return remove_from_archive(window, *archive);
  // On the home page the selected Quick access folder is the one deleted.
  if (auto folder = current_folder_uri(window)) return delete_location_permanently_task(window, *folder);
  // Both arguments are worked out before the task starts, so the selection to make afterwards is
  // chosen while the items are still listed.
  delete_permanently_items_task(window, selected_item_addresses(window), selection_after_delete(window));
}

// Shift turns trash into the permanent delete, which makes its own checks. Otherwise the state
// is asked again: it may have changed since the action was last enabled.
void activate_trash(BrowserWindow& window, const ActionCall& call) {
  if (shift_held(window)) return activate_delete_permanently(window, call);
  if (!command_allowed(window, FileCommand::Recycle)) return;
  if (auto archive = editable_archive_folder(window)) return remove_from_archive(window, *archive);
  // Shift was dealt with above, so the flag that activate_trash_folder fills from shift_held is
  // plainly false.
  if (auto folder = current_folder_uri(window)) return trash_item_task(window, *folder, false);
  trash_items_task(window, selected_item_addresses(window), false);
}

void activate_copy_path(BrowserWindow& window, const ActionCall&) {
  copy_paths(window, selected_item_files(window));
}

// Outside input: only an address with a path text reaches the clipboard; no toast either way.
void activate_copy_path_of(BrowserWindow& window, const ActionCall& call) {
  const auto address = string_parameter(call.parameter);
  if (!address || address->empty()) return;
  const std::string one[] = {*address};
  if (const auto text = paths_as_text(one, std::nullopt, location_environment(window)))
    gdk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(window.widget())), text->c_str());
}

void activate_new_opendocument(BrowserWindow& window, const ActionCall& call) {
  const auto text = string_parameter(call.parameter);
  if (!text) return;
  const auto kind = parse_new_item_kind(*text);
  if (!kind) return refuse_parameter(call, "no such document kind");
  // Asked on activation as well, because the application may have been removed since the menu was
  // built.
  if (!new_item_kind_available(*kind)) return refuse_parameter(call, "no application for the kind");
  new_document_task(window, *kind);
}

void activate_new_from_user_template(BrowserWindow& window, const ActionCall& call) {
  const auto text = string_parameter(call.parameter);
  if (!text) return;
  const auto choice = parse_template_choice(*text);
  // Unlike the other text handlers, a choice that does not parse is shown to the user as a toast
  // with the parser's own message.
  if (!choice) return window.show_toast(choice.error());
  const auto* user = std::get_if<UserTemplate>(&*choice);
  // Only a UserTemplate names a file, so the other choices need no path check and go on with an
  // empty path and folder.
  if (user == nullptr) return new_from_template_task(window, *choice, {}, {});
  std::string checked;
  const std::string folder = templates_folder();
  {
    // The menu names a template by its path inside the templates folder; an absolute path
    // must lie inside it too.
    std::string path = user->path;
    // With the folder "/data/Templates", "Letters/a.odt" becomes "/data/Templates/Letters/a.odt".
    // An absolute path is kept, and so is a relative one when no templates folder is known; the
    // check below judges them all.
    if (!path.empty() && !g_path_is_absolute(path.c_str()) && !folder.empty()) path = folder + "/" + path;
    // The result serves only as a verdict; the path passed on is the one built above.
    const auto resolved = checked_user_template(path, folder, {});
    if (!resolved) {
      refuse_parameter(call, "not a template of the user's templates folder");
      return window.show_toast(translate("Choose an available template or Empty file."));
    }
    // As named, links unresolved: the template is read without following any.
    checked = path;
  }
  new_from_template_task(window, *choice, std::move(checked), folder);
}

// All that can be checked is checked before the window navigates, so a bad request leaves the user
// where they were. The item itself is made later by new_in_tick.
void activate_new_in(BrowserWindow& window, const ActionCall& call) {
  const auto text = string_parameter(call.parameter);
  if (!text) return;
  auto request = parse_new_in(*text);
  if (!request) return refuse_parameter(call, "not a folder and an action of the New family");
  // The third field must suit what the named action takes: nothing, or one text.
  const auto action = window_action_from_name(request->action);
  GSimpleAction* simple = action ? window.simple_action(*action) : nullptr;
  if (simple == nullptr) return refuse_parameter(call, "not an action of this window");
  const GVariantType* wanted = g_action_get_parameter_type(G_ACTION(simple));
  if (wanted == nullptr && !request->parameter.empty()) return refuse_parameter(call, "the action takes no parameter");
  // A null type means the action takes no parameter, and g_variant_type_equal must not be given
  // null, so that test comes first.
  if (wanted != nullptr && !g_variant_type_equal(wanted, G_VARIANT_TYPE_STRING))
    return refuse_parameter(call, "the action takes another kind of parameter");
  if (window.current_location() != request->folder) {
    // A failed navigation ends here with its message, and no timer is started.
    if (auto failure = window.navigate_to(request->folder)) return window.show_toast(*failure);
  }
  // Cleared here to save a round; the tick repeats the test in case a search is active by then.
  if (search_active(window)) clear_search(window);
  // The request is moved out, so it must not be read below this point. Each activation gets its
  // own wait and its own timer.
  auto* wait = new NewInWait{WeakObject<TwBrowserWindow>(window.widget()), std::move(*request),
                             std::chrono::steady_clock::now()};
  // The first tick comes after 50 ms even when the folder is already listed. The timer's id is not
  // kept: the wait ends only through what the tick returns.
  g_timeout_add_full(G_PRIORITY_DEFAULT, 50, new_in_tick, wait,
                     [](gpointer data) { delete static_cast<NewInWait*>(data); });
}

void activate_clear_recent_files(BrowserWindow& window, const ActionCall&) {
  // The program's own list lives in its settings and is cleared apart from the desktop's list
  // below. The empty callback means the outcome of this update is not reported.
  update_settings(
      window, [](Settings& settings) { return Settings::forget_recent(settings, std::nullopt); },
      [](TwBrowserWindow*, const SettingsResult&) {}, false);
  // The desktop's recently used list is every program's: only the entries this program alone
  // registered go, as "Clear Tidewell history" does. A failure of it changes nothing here.
  if (const std::size_t failures = forget_own_recent_items(gtk_recent_manager_get_default()); failures > 0)
    g_debug("%zu recently used entries were not removed", failures);
}

void activate_clear_recent_locations(BrowserWindow& window, const ActionCall&) {
  // Forgetting comes before the refresh, so the page, when it is the one on show, is read again
  // from the shortened list.
  const std::size_t failures = forget_recent_folders();
  if (window.current_location() == "tw:recent-locations")
    g_action_activate(G_ACTION(window.simple_action(WindowAction::Refresh)), nullptr);
  // A failure is news whatever the confirmation setting says.
  if (failures > 0) window.show_toast(recent_locations_cleared_text(failures));
  else window.toast(recent_locations_cleared_text(0));
}

void activate_new_folder(BrowserWindow& window, const ActionCall&) { new_folder_task(window); }
void activate_new_folder_with_selection(BrowserWindow& window, const ActionCall&) { new_items_task(window); }
void activate_new_link(BrowserWindow& window, const ActionCall&) { create_shortcut_wizard(window); }

// The fixed kind of each of the four actions.
void activate_new_item_of_kind(BrowserWindow& window, const ActionCall& call) {
  // One handler serves four entries of the action table and tells them apart by call.action:
  // NewTextDocument, say, finds Txt. An action missing here falls through the loop and is refused.
  static const std::pair<WindowAction, NewItemKind> kinds[] = {
      {WindowAction::NewBitmapImage, NewItemKind::Bmp},
      {WindowAction::NewRichTextDocument, NewItemKind::Rtf},
      {WindowAction::NewTextDocument, NewItemKind::Txt},
      {WindowAction::NewCompressedFolder, NewItemKind::Zip},
  };
  for (const auto& [action, kind] : kinds) {
    if (call.action != action) continue;
    // A rich text document is offered only while something on the desktop opens one.
    if (!new_item_kind_available(kind)) return refuse_parameter(call, "no application for the kind");
    return new_document_task(window, kind);
  }
  refuse_parameter(call, "not an action of a fixed kind");
}

// No folder is named here, while activate_paste_into passes one to the same task.
void activate_paste(BrowserWindow& window, const ActionCall&) { paste_task(window, std::nullopt); }

void activate_paste_into(BrowserWindow& window, const ActionCall& call) {
  const auto address = string_parameter(call.parameter);
  if (!address) return;
  if (address->empty()) return refuse_parameter(call, "empty address");
  // Any folder a menu names (a place, a tree row, a crumb): what is no folder is refused by
  // the paste itself, with its own message.
  paste_task(window, *address);
}

void activate_paste_into_folder(BrowserWindow& window, const ActionCall& call) {
  const auto address = string_parameter(call.parameter);
  if (!address) return;
  if (address->empty()) return refuse_parameter(call, "empty address");
  paste_into_folder_task(window, *address);
}

void activate_rename(BrowserWindow& window, const ActionCall&) { rename_item_task(window); }

void activate_rename_items(BrowserWindow& window, const ActionCall&) { batch_rename_dialog(window); }
void activate_bulk_rename(BrowserWindow& window, const ActionCall&) { bulk_rename_dialog(window); }

void activate_rename_folder(BrowserWindow& window, const ActionCall& call) {
  const auto address = string_parameter(call.parameter);
  if (!address) return;
  if (address->empty()) return refuse_parameter(call, "empty address");
  // The program's own pages, such as "tw:recent-locations", are not items that can be renamed, so
  // the request ends without a message.
  if (address->starts_with("tw:")) return;
  query_rename_target(window, item_uri(*address));
}

void activate_duplicate(BrowserWindow& window, const ActionCall&) { duplicate_items_task(window); }
// Undo and redo share one task over the journal and differ only in direction.
void activate_undo(BrowserWindow& window, const ActionCall&) { journal_undo_task(window, JournalDirection::Undo); }
void activate_redo(BrowserWindow& window, const ActionCall&) { journal_undo_task(window, JournalDirection::Redo); }
void activate_cancel_operation(BrowserWindow& window, const ActionCall&) { cancel_operation(window); }
void activate_restore(BrowserWindow& window, const ActionCall&) { restore_action_task(window); }
void activate_restore_all_items(BrowserWindow& window, const ActionCall&) { restore_all_action_task(window); }

namespace {
// Shared by the three handlers below, which differ only in the extension, given with its dot. The
// archive's folder and name come from the item's own address, so one that lacks either is refused.
void compress_one(BrowserWindow& window, const ActionCall& call, const char* extension) {
  const auto address = string_parameter(call.parameter);
  if (!address) return;
  const auto target = compress_target_of(*address);
  if (!target) return refuse_parameter(call, "an address without a parent or a name");
  start_compression(window, {*address}, target->folder, target->base_name, extension);
}
}  // namespace

void activate_compress_to_zip_of(BrowserWindow& window, const ActionCall& call) { compress_one(window, call, ".zip"); }
void activate_compress_to_tar_of(BrowserWindow& window, const ActionCall& call) { compress_one(window, call, ".tar"); }
void activate_compress_to_7z_of(BrowserWindow& window, const ActionCall& call) { compress_one(window, call, ".7z"); }

void activate_compress_to_of(BrowserWindow& window, const ActionCall& call) {
  const auto address = string_parameter(call.parameter);
  if (!address) return;
  const auto target = compress_target_of(*address);
  if (!target) return refuse_parameter(call, "an address without a parent or a name");
  // Takes the same target as compress_one but passes no extension, and opens a dialog instead of
  // starting at once.
  show_compress_dialog(window, {*address}, target->folder, target->base_name);
}

// The menu shows the templates read last time; a fresh reading serves the next opening.
void activate_show_new_menu(BrowserWindow& window, const ActionCall&) {
  popup_menu_for_view(window, new_item_menu(template_submenu(known_templates(window))));
  template_menu_refresh_task(window);
}

void activate_extract_all(BrowserWindow& window, const ActionCall&) {
  // Does nothing unless the window is showing a zip folder.
  if (const auto archive = active_zip_folder(window)) show_extract_dialog(window, *archive);
}

void activate_extract_here(BrowserWindow& window, const ActionCall&) { start_extraction(window); }
void activate_compress_to_zip(BrowserWindow& window, const ActionCall&) { compress_selection(window, ".zip"); }
void activate_compress_to_tar(BrowserWindow& window, const ActionCall&) { compress_selection(window, ".tar"); }
void activate_compress_to_7z(BrowserWindow& window, const ActionCall&) { compress_selection(window, ".7z"); }

void activate_compress_to(BrowserWindow& window, const ActionCall&) {
  std::vector<std::string> items = selected_item_addresses(window);
  const std::string folder = window.current_location();
  if (items.empty() || folder.empty()) return;
  // The first selected item lends its name to the archive, so with a.txt selected ahead of b.txt
  // the name comes from a.txt. It must be read before items is moved away in the next call.
  const std::string base = GioNode::from_uri(item_uri(items.front())).item_name();
  show_compress_dialog(window, std::move(items), folder, base);
}

void activate_create_shortcut(BrowserWindow& window, const ActionCall&) { create_shortcut_task(window); }

void activate_toggle_colour_tag(BrowserWindow& window, const ActionCall& call) {
  const auto tag = string_parameter(call.parameter);
  if (!tag) return;
  // None is also the answer for an unknown name, so this action cannot be used to ask for no tag.
  if (colour_tag_from_name(*tag) == ColourTag::None) return refuse_parameter(call, "not a colour tag");
  set_colour_tag_on_selection(window, *tag);
}

}  // namespace tw
