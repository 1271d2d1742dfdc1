/*
 * Runs window commands that change the active pane's selection, its pins, the favourites and
 * recent items, or that open menus and editors. Selection commands first settle which list is
 * meant: the tiles of a landing page, the pane's own file model, or the model of another visible
 * list widget. Names, addresses and counts are then read through that choice, so the pin command
 * and its enabled state look at the same items. Dialog answers, settings results and file queries
 * can arrive after the window has closed, so their callbacks check that it is still there before
 * touching it.
 */
#include "tw-app/window/actions/selection.hpp"

#include <algorithm>

#include "tw-app/window/context_menu/item_menu_context.hpp"
#include "tw-app/window/folder_pane/pane_commands.hpp"
#include "tw-app/window/place_editor.hpp"
#include "tw-app/window/quick_access.hpp"

#include "tw-app/dialog/window.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/input/window_bindings.hpp"
#include "tw-app/window/actions/handler_support.hpp"
#include "tw-app/window/actions/selection_ops.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/home_page/home_page.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/this_pc/this_pc_page.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-app/window/folder_pane/pane_input.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/organizer_bar/organizer_bar.hpp"
#include "tw-app/window/organizer_dialog/organizer_dialog.hpp"
#include "tw-app/window/pages/pane_pages.hpp"
#include "tw-app/window/place_popup/place_popup.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/context_menu/dispatch.hpp"
#include "tw-app/window/context_menu/context_menu.hpp"
#include "tw-app/window/file_ops/transfer.hpp"
#include "tw-app/window/search_box/search_box.hpp"
#include "tw-app/window/sidebar/menu.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/location/page_kind.hpp"
#include "tw-core/location/titles.hpp"

namespace tw {
namespace {

// Changes the stored place list through update_settings. The strings are moved into the closure,
// because the outcome can arrive after the window is gone and the closure must not depend on the
// caller's data. Activate_unpin calls this with an empty label and remove set.
void edit_pin(BrowserWindow& window, std::string address, std::string label, bool remove) {
  update_settings(
      window,
      [address = std::move(address), label = std::move(label), remove](Settings& settings) {
        return Settings::set_place(settings, remove, false, PlaceRequest{address, label});
      },
      [remove](TwBrowserWindow* alive, const SettingsResult& result) {
        // The window may have closed in the meantime, and then there is nowhere to show a toast.
        // An error returns early, so the unpinned message appears only after a removal that
        // succeeded.
        if (alive == nullptr) return;
        BrowserWindow& w = BrowserWindow::of(alive);
        if (!result) return w.show_toast(result.error().display_text());
        if (remove) w.toast(translate("Unpinned. The folder was not deleted."));
      },
      true);
}

// Serves both adding and removing, told apart by the flag. Success stays silent and a failure
// shows one toast for both directions.
void set_favorite(BrowserWindow& window, std::string address, bool on) {
  update_settings(
      window,
      [address = std::move(address), on](Settings& settings) -> SettingsResult {
        // Only the error is passed on. A successful change becomes a default SettingsResult,
        // whatever value the call itself returned.
        auto done = Settings::set_favorite(settings, address, on);
        if (!done) return std::unexpected(done.error());
        return {};
      },
      [](TwBrowserWindow* alive, const SettingsResult& result) {
        if (alive != nullptr && !result)
          BrowserWindow::of(alive).show_toast(
              translate_format("Could not save Favorites: {error}", {{"error", result.error().display_text()}}));
      },
      true);
}


// Finds the selection model by asking the pane first and, when it has none, by the type of the
// widget visible in its view stack. The result is borrowed and must not be unreferenced. It is
// null with no active pane, no visible child or a widget that is not a list, grid or column view,
// so callers have to check it.
GtkSelectionModel* shown_selection(BrowserWindow& window) {
  TwFolderPane* pane = active_pane(window);
  if (pane == nullptr) return nullptr;
  if (GtkSelectionModel* shown = FolderPaneWidget::shown_selection(pane)) return shown;
  GtkWidget* view = gtk_stack_get_visible_child(FolderPaneWidget::views(pane));
  if (view == nullptr) return nullptr;
  if (GTK_IS_LIST_VIEW(view)) return gtk_list_view_get_model(GTK_LIST_VIEW(view));
  if (GTK_IS_GRID_VIEW(view)) return gtk_grid_view_get_model(GTK_GRID_VIEW(view));
  if (GTK_IS_COLUMN_VIEW(view)) return gtk_column_view_get_model(GTK_COLUMN_VIEW(view));
  return nullptr;
}

// The file name of a row's item; none for rows that hold no item.
std::optional<std::string> item_name(GObject* item) {
  if (item == nullptr) return std::nullopt;
  // The two known item types are read directly. Other objects are tried through a "name" property,
  // so a list with its own item class can still be matched by name.
  if (GTK_IS_STRING_OBJECT(item)) return std::string(gtk_string_object_get_string(GTK_STRING_OBJECT(item)));
  if (G_IS_FILE_INFO(item)) return std::string(g_file_info_get_name(G_FILE_INFO(item)));
  // The property is looked up first because g_object_get on an unknown name only logs a warning,
  // and the type check makes sure that a string is what gets written into the pointer.
  GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(item), "name");
  if (spec == nullptr || spec->value_type != G_TYPE_STRING) return std::nullopt;
  gchar* name = nullptr;
  g_object_get(item, "name", &name, nullptr);
  if (name == nullptr) return std::nullopt;
  // For a string property g_object_get hands out a new copy, so the text is taken over into a
  // std::string before that copy is freed.
  std::string out = name;
  g_free(name);
  return out;
}

// The active pane while it shows one of its own views (their items are the pane's file items).
TwFolderPane* pane_with_own_view(BrowserWindow& window) {
  TwFolderPane* pane = active_pane(window);
  // Null stands both for no pane and for a pane that shows some other page or list. Callers then
  // take their fallback path through shown_selection.
  return pane != nullptr && FolderPaneWidget::shown_selection(pane) != nullptr ? pane : nullptr;
}

}  // namespace

// Tries three targets in a fixed order and stops at the first that fits. The landing page is
// tested first because its tiles are selected through landing_select and not through a selection
// model.
void select_all_or_none(BrowserWindow& window, SelectMode mode) {
  // A landing page takes the command on its tiles (only This PC has any).
  if (TwFolderPane* pane = active_pane(window); pane != nullptr && FolderPane::of(pane).state() == PaneState::Landing) {
    const LandingChoice choice =
        mode == SelectMode::All ? LandingChoice::All : mode == SelectMode::None ? LandingChoice::None : LandingChoice::Invert;
    landing_select(GTK_WIDGET(FolderPane::of(pane).landing()), choice);
    return;
  }
  // The pane's own views change the pane's selection, never the group headings of a view.
  if (TwFolderPane* pane = pane_with_own_view(window)) {
    // On every item of the folder, also those whose rows are still coming in.
    FolderModel& model = FolderPane::of(pane).model();
    model.catch_up_rows();
    return apply_select_mode(model.selection(), mode);
  }
  // Any other list is changed directly through its own model. With no list shown the command does
  // nothing.
  if (GtkSelectionModel* model = shown_selection(window)) apply_select_mode(model, mode);
}

// Gives other code the same choice of model that the commands here use. The pointer is borrowed
// and may be null.
GtkSelectionModel* active_selection(BrowserWindow& window) { return shown_selection(window); }

bool selection_holds_address(BrowserWindow& window, std::string_view address) {
  // The selection the action states read: the pane's items (a link or recent item also stands
  // for its target) while it shows its own view, the shown view's items otherwise.
  if (pane_with_own_view(window) != nullptr)
    return std::ranges::any_of(selected_entries(window), [&](const Entry& entry) {
      return entry.uri == address || item_menu_address(entry) == address;
    });
  return std::ranges::contains(selected_item_addresses(window), address);
}

// For an entry with a recent target that target is returned, and for others the entry's own
// address. A position that no longer yields an entry is skipped, so the result can be shorter than
// the selection. Without one of the pane's own views it equals selected_item_addresses.
std::vector<std::string> selected_item_files(BrowserWindow& window) {
  TwFolderPane* pane = pane_with_own_view(window);
  if (pane == nullptr) return selected_item_addresses(window);
  std::vector<std::string> out;
  const FolderPane& shown = FolderPane::of(pane);
  for (guint position : shown.selected_positions())
    if (const auto entry = shown.entry_at(position)) out.push_back(entry->meta.recent_target.value_or(entry->uri));
  return out;
}

// Reads the pane's own record when it can. For other lists it walks the selected positions and
// takes the address from a GFile or from a string property. Items that offer neither are left out,
// so the count may be lower than the number of selected rows.
std::vector<std::string> selected_item_addresses(BrowserWindow& window) {
  if (TwFolderPane* pane = pane_with_own_view(window)) return FolderPane::of(pane).selected_uris();
  std::vector<std::string> out;
  GtkSelectionModel* model = shown_selection(window);
  if (model == nullptr) return out;
  // This bitset is a reference the caller owns, which is why it is released after the loop. The
  // null check above returns before it is taken.
  GtkBitset* selected = gtk_selection_model_get_selection(model);
  GtkBitsetIter iter;
  guint position = 0;
  // With an empty selection the first call returns false and the loop body never runs.
  for (bool more = gtk_bitset_iter_init_first(&iter, selected, &position); more;
       more = gtk_bitset_iter_next(&iter, &position)) {
    // The list model hands out a new reference. Adopting it releases the item on each path out of
    // the loop body, including the continue after a GFile.
    auto item = Ref<GObject>::adopt(static_cast<GObject*>(g_list_model_get_item(G_LIST_MODEL(model), position)));
    if (!item) continue;
    if (G_IS_FILE(item.get())) {
      gchar* uri = g_file_get_uri(G_FILE(item.get()));
      out.emplace_back(uri);
      g_free(uri);
      continue;
    }
    // "uri" is tried before "address". The break after the first string property keeps an item
    // that has both from being listed twice, and it also applies when that property holds null.
    for (const char* property : {"uri", "address"}) {
      GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(item.get()), property);
      if (spec == nullptr || spec->value_type != G_TYPE_STRING) continue;
      gchar* text = nullptr;
      g_object_get(item.get(), property, &text, nullptr);
      if (text != nullptr) out.emplace_back(text);
      g_free(text);
      break;
    }
  }
  gtk_bitset_unref(selected);
  return out;
}

// Replaces the selection with the matching items and does not add to it. A pattern that is empty
// after trimming matches nothing and so clears the selection.
void select_items_matching(BrowserWindow& window, std::string_view pattern) {
  if (TwFolderPane* pane = pane_with_own_view(window)) {
    // The pane's shown list: filtered and sorted as on screen, never the group headings.
    FolderModel& model = FolderPane::of(pane).model();
    // Has to come before the count is taken, because only positions below that count are tested.
    // Rows arriving later would be missed.
    model.catch_up_rows();
    const guint count = g_list_model_get_n_items(model.shown());
    // Lives outside the lambda because the returned view points into it. Each call overwrites the
    // text, which works because matching_positions is done with one name before it asks for the
    // next.
    std::string name;
    GtkBitset* hits = matching_positions(pattern, count, [&](guint i) -> std::optional<std::string_view> {
      auto found = model.name_at(i);
      if (!found) return std::nullopt;
      name = std::move(*found);
      return std::string_view(name);
    });
    select_exactly(model.selection(), hits);
    gtk_bitset_unref(hits);
    return;
  }
  // Lists that are not the pane's own have no folder model, so names are read from the items
  // themselves. An item without a name is passed over and ends up unselected.
  GtkSelectionModel* model = shown_selection(window);
  if (model == nullptr) return;
  const guint count = g_list_model_get_n_items(G_LIST_MODEL(model));
  std::string name;
  GtkBitset* hits = matching_positions(pattern, count, [&](guint i) -> std::optional<std::string_view> {
    auto item = Ref<GObject>::adopt(static_cast<GObject*>(g_list_model_get_item(G_LIST_MODEL(model), i)));
    auto found = item_name(item.get());
    if (!found) return std::nullopt;
    name = std::move(*found);
    return std::string_view(name);
  });
  select_exactly(model, hits);
  gtk_bitset_unref(hits);
}

void activate_select_all(BrowserWindow& window, const ActionCall&) { select_all_or_none(window, SelectMode::All); }
void activate_select_none(BrowserWindow& window, const ActionCall&) {
  cancel_type_to_select(window);
  select_all_or_none(window, SelectMode::None);
}
void activate_invert_selection(BrowserWindow& window, const ActionCall&) {
  select_all_or_none(window, SelectMode::Invert);
}

// Opens the dialog and returns at once; the selection changes only in the answer callback. The
// field starts with "*" fully selected, so typing replaces it and accepting it unchanged selects
// each named item.
void activate_select_matching(BrowserWindow& window, const ActionCall&) {
  TwDialog* dialog = Dialog::create(GTK_WINDOW(window.widget()), translate("Select items matching"),
                                    translate("Use * for any characters and ? for one character, such as *.pdf."));
  Dialog& d = Dialog::of(dialog);
  GtkEntry* entry = dialog_text_entry(dialog, translate("Pattern"), "*");
  d.add_cancel_button();
  // The number kept here tells Select apart from the other answers, which leave the selection as
  // it was.
  const unsigned select = d.add_response(translate("Select"), DialogButtonStyle::Accent);
  gtk_entry_set_activates_default(entry, TRUE);
  d.present_with_focus(GTK_WIDGET(entry));
  gtk_editable_select_region(GTK_EDITABLE(entry), 0, -1);
  // The callback must not keep the window alive or use it after it has closed, so it holds a weak
  // reference and locks it on use.
  WeakObject<TwBrowserWindow> weak(window.widget());
  d.run([dialog, entry, select, weak](Answer answer) {
    // A dismissed dialog is already gone with its field.
    if (answer != select) return;
    // The text is copied before the dialog closes, since the returned pointer belongs to the entry
    // and the entry goes away with its dialog.
    const std::string pattern = gtk_editable_get_text(GTK_EDITABLE(entry));
    Dialog::of(dialog).close();
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive) return g_debug("Failed to upgrade `window`");
    // The pane is looked up only now: the user may have switched while the dialog was open.
    select_items_matching(BrowserWindow::of(alive.get()), pattern);
  });
}

namespace {

// Adds up the selected children of the flow boxes below a widget by walking the tree. Recursion
// stops at a flow box, whose own selection is the answer. A page with two boxes holding 2 and 1
// selected tiles gives 3.
std::size_t selected_tile_count(GtkWidget* widget) {
  if (GTK_IS_FLOW_BOX(widget)) {
    GList* selected = gtk_flow_box_get_selected_children(GTK_FLOW_BOX(widget));
    const std::size_t count = g_list_length(selected);
    // Only the list itself is owned here. The children in it still belong to the flow box.
    g_list_free(selected);
    return count;
  }
  std::size_t count = 0;
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr; c = gtk_widget_get_next_sibling(c))
    count += selected_tile_count(c);
  return count;
}

// A drive of This PC is pinned under its tile's name, a Quick access tile of Home under its
// place's; a file row, a drive not mounted or more than one tile cannot be.
void pin_selected_tile(BrowserWindow& window, GtkBox* landing) {
  std::optional<std::string> address;
  std::string name;
  // A value means the page is This PC, even with nothing selected, so an empty selection ends
  // quietly here and does not fall through to the Home checks.
  if (const auto drives = this_pc_selected_tiles(GTK_WIDGET(landing))) {
    if (drives->selected.empty()) return;
    // With two drives selected, or one without an address, the address stays unset and the refusal
    // toast below is shown.
    if (drives->selected.size() == 1 && !drives->selected.front().address.empty()) {
      address = drives->selected.front().address;
      name = drives->selected.front().name;
    }
  } else if ((address = selected_quick_access_folder(landing))) {
    name = location_home_title(location_environment(window), *address);
  } else if (selected_tile_count(GTK_WIDGET(landing)) == 0) {
    // Nothing selected on Home is no error. A selected tile that is not a single Quick access
    // folder goes on to the refusal instead.
    return;
  }
  if (!address) return window.show_toast(translate("Only folders and network shares can be pinned. Select folders only."));
  // The normalised form is what gets pinned, while the name was already taken from the tile or
  // from the address as the page gave it.
  const auto normal = normalise_location(*address);
  if (!normal) return window.show_toast(normal.error());
  pin_place(window, *normal, name);
}

// What the pin command would take: the selected items, or on Home and This PC the selected tiles.
std::size_t pin_candidates(BrowserWindow& window) {
  // Follows the same split between landing page and item list as activate_pin_selected, so that
  // the enabled state agrees with what the command will look at.
  TwFolderPane* pane = active_pane(window);
  if (pane != nullptr && FolderPane::of(pane).state() == PaneState::Landing) {
    GtkWidget* landing = GTK_WIDGET(FolderPane::of(pane).landing());
    if (const auto drives = this_pc_selected_tiles(landing)) return drives->selected.size();
    return landing != nullptr ? selected_tile_count(landing) : 0;
  }
  GtkSelectionModel* selection = active_selection(window);
  if (selection == nullptr) return 0;
  GtkBitset* selected = gtk_selection_model_get_selection(selection);
  // The size of the bitset is enough here, so no item is loaded just to count the selection.
  const std::size_t count = gtk_bitset_get_size(selected);
  gtk_bitset_unref(selected);
  return count;
}

}  // namespace

// Looks at the number alone: 0 or 2 candidates disable the action and 1 enables it. Whether that
// one is a folder is settled in activate_pin_selected, which answers with a toast. The state is
// computed at the time of the call, so it has to be refreshed when the selection changes.
void update_pin_selected_action(BrowserWindow& window) {
  window.set_action_enabled(WindowAction::PinSelected, pin_candidates(window) == 1);
}

// Tries the pane's entries, then landing tiles, then other lists. Several selected entries fall
// through the first test and end quietly at the check for exactly one address.
void activate_pin_selected(BrowserWindow& window, const ActionCall&) {
  const std::vector<Entry> items = selected_entries(window);
  if (items.size() == 1) {
    // The listing already tells a folder: no query, so a slow or unmounted share cannot hold
    // the window; it is pinned under its title, as any other pin.
    const Entry& item = items.front();
    if (!item.is_dir)
      return window.show_toast(translate("Only folders and network shares can be pinned. Select folders only."));
    // The target comes before the entry's own address, so pinning a link pins the folder it leads
    // to.
    const auto normal = normalise_location(item.target_uri.value_or(item.uri));
    if (!normal) return window.show_toast(normal.error());
    return pin_location(window, *normal);
  }
  // A tile of the Home or This PC page: the page's own record tells a folder, so nothing is
  // asked of the disk and a slow or disconnected share cannot hold the window.
  if (TwFolderPane* pane = active_pane(window); pane != nullptr && FolderPane::of(pane).state() == PaneState::Landing)
    return pin_selected_tile(window, FolderPane::of(pane).landing());
  // Any other shown list of addresses: its item is asked about off the main thread.
  const auto selected = selected_item_addresses(window);
  if (selected.size() != 1) return;
  const std::string& address = selected.front();
  // An address with a scheme is opened as a URI and one without as a plain path, since the lists
  // can hold either kind.
  auto file = Ref<GFile>::adopt(address_scheme(address) ? g_file_new_for_uri(address.c_str())
                                                         : g_file_new_for_path(address.c_str()));
  // Carries what the callback needs across the query. It is allocated on the heap because this
  // function returns before the answer arrives.
  struct Asked {
    WeakObject<TwBrowserWindow> window;
    std::string address;
  };
  // Without the no-follow flag the query looks through symbolic links, so a link to a folder
  // counts as a folder.
  g_file_query_info_async(
      file.get(), G_FILE_ATTRIBUTE_STANDARD_TYPE, G_FILE_QUERY_INFO_NONE, G_PRIORITY_DEFAULT, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes ownership before anything else, so each return below frees the record.
        std::unique_ptr<Asked> asked(static_cast<Asked*>(data));
        // The error detail is dropped. A failed query leaves the info null and gets the same
        // message as an item that is not a folder.
        Ref<GFileInfo> info = adopt(g_file_query_info_finish(G_FILE(source), result, nullptr));
        Ref<TwBrowserWindow> alive = asked->window.lock();
        if (!alive) return g_debug("Failed to upgrade `window`");
        BrowserWindow& w = BrowserWindow::of(alive.get());
        if (!info || g_file_info_get_file_type(info.get()) != G_FILE_TYPE_DIRECTORY)
          return w.show_toast(translate("Only folders and network shares can be pinned. Select folders only."));
        const auto normal = normalise_location(asked->address);
        if (!normal) return w.show_toast(normal.error());
        pin_location(w, *normal);
      },
      new Asked{WeakObject<TwBrowserWindow>(window.widget()), address});
}

// A call without a string does nothing, while an empty string is reported through
// refuse_parameter. The address is passed on as it came.
void activate_pin_location(BrowserWindow& window, const ActionCall& call) {
  const auto address = string_parameter(call.parameter);
  if (!address) return;
  if (address->empty()) return refuse_parameter(call, "empty address");
  pin_location(window, *address);
}

// The shown folder, or the search typed over it when searches are saved rather than filtered.
void activate_pin_folder(BrowserWindow& window, const ActionCall&) { pin_current_folder(window); }

void activate_unpin(BrowserWindow& window, const ActionCall& call) {
  // Without a string parameter nothing happens. The favourites, recent and edit handlers below
  // follow the same rule.
  if (const auto address = string_parameter(call.parameter)) edit_pin(window, *address, "", true);
}

void activate_add_to_favorites(BrowserWindow& window, const ActionCall& call) {
  if (const auto address = string_parameter(call.parameter)) set_favorite(window, *address, true);
}

void activate_remove_from_favorites(BrowserWindow& window, const ActionCall& call) {
  if (const auto address = string_parameter(call.parameter)) set_favorite(window, *address, false);
}

void activate_remove_from_recent(BrowserWindow& window, const ActionCall& call) {
  if (const auto address = string_parameter(call.parameter)) remove_from_recent_task(window, *address);
}

// Shift+F10 and the menu entries: the item menu of the active pane, for the keyboard.
void activate_context_menu(BrowserWindow& window, const ActionCall&) {
  // "shiftF10Classic" makes Shift+F10 open the classic look whatever contextMenu says.
  popup_item_menu(window, shift_f10_menu_style(window.widget()) == ContextMenuStyle::Win11, true);
}

void activate_organize_folder(BrowserWindow& window, const ActionCall&) { organize_folder_task(window); }
void activate_dismiss_organizer_suggestion(BrowserWindow& window, const ActionCall&) { dismiss_organizer_suggestion(window); }
void activate_show_more_options(BrowserWindow& window, const ActionCall&) { context_menu_at_pointer(window); }
void activate_sidebar_more_options(BrowserWindow& window, const ActionCall&) {
  // The window may have no sidebar, and then the command does nothing.
  if (TwSidebar* sidebar = window.parts().sidebar) sidebar_more_options(sidebar);
}
void activate_place_more_options(BrowserWindow& window, const ActionCall&) { show_place_menu(window); }
void activate_add_place(BrowserWindow& window, const ActionCall&) { open_add_place_editor(window); }
void activate_edit_pin(BrowserWindow& window, const ActionCall& call) {
  if (const auto address = string_parameter(call.parameter)) open_edit_place_editor(window, *address);
}

}  // namespace tw
