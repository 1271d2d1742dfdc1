// What each step of a scripted scene does to the browser window, as a user would do it.
#include <algorithm>
#include <format>

#include "tw-app/gallery/gallery_scrubber.hpp"
#include "tw-app/gallery/gallery_view.hpp"
#include "tw-app/properties/properties_window.hpp"
#include "tw-app/search/info_strip.hpp"
#include "tw-app/snapshot/scene_runner.hpp"
#include "tw-app/snapshot/widget_queries.hpp"
#include "tw-app/window/command_bar/command_bar.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/folder_pane/pane_input.hpp"
#include "tw-app/window/folder_pane/pointer_triggers.hpp"
#include "tw-app/window/home_page/home_page.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/pane_view/column_geometry.hpp"
#include "tw-app/window/pane_view/pane_view.hpp"
#include "tw-app/window/search_box/search_box.hpp"
#include "tw-app/window/sidebar/menu.hpp"
#include "tw-app/window/sidebar/sidebar.hpp"
#include "tw-app/window/tab_strip/tab_menu.hpp"
#include "tw-app/window/this_pc/this_pc_page.hpp"
#include "tw-core/grouping/grouping.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

namespace {

// Steps hand these back to the runner, which holds off the next step or the picture for that long
// after the step has ended.
constexpr std::chrono::milliseconds kMenuPause{167};
constexpr std::chrono::milliseconds kHoverPause{567};
constexpr std::chrono::milliseconds kScrubberPause{100};

std::string quoted(std::string_view before, std::string_view value, std::string_view after) {
  return std::format("{}\u201c{}\u201d{}", before, value, after);
}

// In GTK 4 the focus inside an entry sits on an inner text widget, so the walk goes up to the
// entry around it. A focused editable outside such an entry is returned as it is, and null means
// no text field has the focus.
GtkWidget* text_field_of(GtkWindow* window) {
  GtkWidget* focus = gtk_window_get_focus(window);
  for (GtkWidget* w = focus; w != nullptr; w = gtk_widget_get_parent(w)) {
    if (GTK_IS_ENTRY(w) || GTK_IS_SEARCH_ENTRY(w)) return w;
  }
  if (focus != nullptr && GTK_IS_EDITABLE(focus)) return focus;
  return nullptr;
}

// Selection by name on the program's own pages: the home page's Quick access tiles and the
// This PC page's drive tiles.
bool select_flow_child(GtkFlowBoxChild* child) {
  GtkWidget* flow = gtk_widget_get_parent(GTK_WIDGET(child));
  if (!GTK_IS_FLOW_BOX(flow)) return false;
  // Clears first, because a flow box that allows several selected children would otherwise keep
  // the earlier ones.
  gtk_flow_box_unselect_all(GTK_FLOW_BOX(flow));
  gtk_flow_box_select_child(GTK_FLOW_BOX(flow), child);
  gtk_widget_grab_focus(GTK_WIDGET(child));
  return true;
}

bool select_on_home_page(GtkBox* landing, const std::string& name) {
  // The landing box can hold different pages; the style class tells which one it is.
  if (!gtk_widget_has_css_class(GTK_WIDGET(landing), "home") || !gtk_widget_is_drawable(GTK_WIDGET(landing)))
    return false;
  for (const HomePinTile& tile : home_page_tiles(landing)) {
    if (tile.child == nullptr) continue;
    // A tile without a label gives an empty optional, which equals no name, so it is passed over.
    if (first_label_text(GTK_WIDGET(tile.child)) == name) return select_flow_child(tile.child);
  }
  return false;
}

bool select_drive_tile(GtkBox* landing, const std::string& name) {
  if (!gtk_widget_has_css_class(GTK_WIDGET(landing), "this-pc")) return false;
  for (GtkWidget* child : collect_descendants(GTK_WIDGET(landing), GTK_TYPE_FLOW_BOX_CHILD)) {
    const DriveTile* tile = drive_tile_of(GTK_FLOW_BOX_CHILD(child));
    // Compares the name stored with the drive tile, not the label on screen; flow children that
    // are no drive tile give null.
    if (tile != nullptr && tile->name == name) return select_flow_child(GTK_FLOW_BOX_CHILD(child));
  }
  return false;
}

// Tries the landing page's tiles first when one is shown, then the listed entries. Where names
// repeat, the first match is taken.
bool select_named(BrowserWindow& window, const std::string& name) {
  TwFolderPane* pane = active_pane(window);
  if (pane == nullptr) return false;
  FolderPane& folder = FolderPane::of(pane);
  if (folder.state() == PaneState::Landing) {
    if (select_on_home_page(folder.landing(), name) || select_drive_tile(folder.landing(), name)) return true;
  }
  const guint count = folder.item_count();
  for (guint i = 0; i < count; ++i) {
    // An index may yield no entry, so each one is checked before its name is read.
    auto entry = folder.entry_at(i);
    if (entry && entry->name == name) {
      select_focus_scroll(pane, i, true);
      return true;
    }
  }
  return false;
}

// Fails when the id names no column, the pane shows another view, the header is not drawn or the
// column has no position.
bool popup_titles_menu(BrowserWindow& window, const std::string& id) {
  auto column = column_from_id(id);
  TwFolderPane* pane = active_pane(window);
  if (!column || pane == nullptr) return false;
  TwDetailsView* view = FolderPaneWidget::details_view(pane);
  // A details view can exist while the pane shows a different view, so it must also be the view in
  // use.
  if (view == nullptr || FolderPane::of(pane).items_view() != GTK_WIDGET(DetailsView::column_view(view))) return false;
  GtkWidget* header = column_view_header(DetailsView::column_view(view));
  if (header == nullptr || !gtk_widget_is_drawable(header)) return false;
  auto centre = column_header_center(view, *column);
  if (!centre) return false;
  // The menu is placed at the column's centre, as far down as the header is high.
  popup_column_menu(view, header, *centre, gtk_widget_get_height(header));
  return true;
}

bool popup_menu_button(GtkMenuButton* button) {
  // Lets callers pass the result of a lookup straight in; a button that was not found becomes an
  // ordinary failure.
  if (button == nullptr) return false;
  gtk_menu_button_popup(button);
  return true;
}

bool popup_command_menu(BrowserWindow& window, const std::string& name) {
  return popup_menu_button(find_menu_button_named(CommandBar::menu_buttons(window.parts().command_bar), name));
}

bool popup_tab_menu(BrowserWindow& window, std::uint64_t number) {
  TwTabStrip* strip = window.parts().tab_strip;
  // Scenes count tabs from 1 and the strip from 0, so tab 1 becomes index 0. Zero is refused
  // because taking one off would wrap the unsigned number round.
  if (strip == nullptr || number == 0) return false;
  return show_tab_menu_for_index(strip, number - 1);
}

void clear_pane_selection(BrowserWindow& window) {
  TwFolderPane* pane = active_pane(window);
  if (pane == nullptr) return;
  if (GtkSelectionModel* selection = FolderPaneWidget::shown_selection(pane)) gtk_selection_model_unselect_all(selection);
}

bool is_shown(GtkWidget* widget) { return widget != nullptr && gtk_widget_get_mapped(widget); }

// The open item context menu, when one is shown.
TwMenuPopover* submenu_host(BrowserWindow& window) {
  // The item menu hangs on the items view it was opened over.
  if (TwFolderPane* pane = active_pane(window)) {
    if (GtkWidget* view = FolderPane::of(pane).items_view()) {
      // Looks at direct children only and leaves out the one named as the column menu, which is a
      // menu popover too but not the item menu.
      for (GtkWidget* c = gtk_widget_get_first_child(view); c != nullptr; c = gtk_widget_get_next_sibling(c))
        if (TW_IS_MENU_POPOVER(c) && is_shown(c) && g_strcmp0(gtk_widget_get_name(c), "column-menu") != 0) return TW_MENU_POPOVER(c);
    }
  }
  return nullptr;
}

// Goes through the collected menus from the last to the first and stops at the first shown one
// that accepts the label, so at most one row ends up hovered by this step.
bool hover_menu_row(BrowserWindow& window, const std::string& label) {
  std::vector<TwMenuPopover*> menus;
  collect_menu_popovers(GTK_WIDGET(window.widget()), menus);
  for (auto it = menus.rbegin(); it != menus.rend(); ++it)
    if (is_shown(GTK_WIDGET(*it)) && MenuPopover::of(*it).hover_item_by_label(label)) return true;
  return false;
}

StepResult select_properties_tab(TwBrowserWindow* window, const std::string& name) {
  auto windows = scene_properties_windows(window);
  if (windows.empty()) return StepResult::fail("no Properties window is open");
  PropertiesWindow::select_tab(windows.back(), name);
  // Selecting reports nothing here, so the name is read back to notice a tab that does not exist.
  if (PropertiesWindow::current_tab_name(windows.back()) != name)
    return StepResult::fail(quoted("the Properties window has no tab ", name, ""));
  return StepResult::ok();
}

// Finds the row by its widget name, not by its visible label. A missing page, a missing list and a
// missing row share one failure text.
StepResult focus_details_row(TwBrowserWindow* window, const std::string& name) {
  auto windows = scene_properties_windows(window);
  if (windows.empty()) return StepResult::fail("no Properties window is open");
  const std::string failure = quoted("the Details tab has no row ", name, "");
  GtkWidget* page = PropertiesWindow::page_named(windows.back(), "details");
  GtkListBox* list = page != nullptr ? first_list_box(page) : nullptr;
  if (list == nullptr) return StepResult::fail(failure);
  for (int i = 0;; ++i) {
    GtkListBoxRow* row = gtk_list_box_get_row_at_index(list, i);
    // The loop has no upper bound of its own; GTK returns null past the last row, and that ends
    // it.
    if (row == nullptr) return StepResult::fail(failure);
    if (!gtk_list_box_row_get_selectable(row) || name != gtk_widget_get_name(GTK_WIDGET(row))) continue;
    gtk_list_box_select_row(list, row);
    gtk_widget_grab_focus(GTK_WIDGET(row));
    // The focus must have reached the row itself: a refused grab, or one that went to a child,
    // fails the step.
    if (!gtk_widget_has_focus(GTK_WIDGET(row))) return StepResult::fail(failure);
    return StepResult::ok();
  }
}

// A search list: the command bar's Search options or Collection menu, else a list of the
// search information strip.
bool open_search_list(BrowserWindow& window, const std::string& name) {
  auto command_menu = [&](const char* id) -> bool {
    GtkWidget* button = CommandBar::command(window.parts().command_bar, id);
    // The type check also turns down null, so an id without a button fails here instead of being
    // dereferenced.
    return GTK_IS_MENU_BUTTON(button) && gtk_widget_is_drawable(button) && popup_menu_button(GTK_MENU_BUTTON(button));
  };
  // Accepts the untranslated name as well as the translated one, so the same scene runs whatever
  // language the interface uses.
  if (name == "Search options" || name == translate("Search options")) return command_menu("search-options-command");
  if (name == "Collection" || name == translate("Collection")) return command_menu("collection-command");
  TwSearchInfoStrip* strip = window.parts().search_strip;
  if (strip == nullptr || !gtk_widget_is_drawable(GTK_WIDGET(strip))) return false;
  GtkDropDown* list = SearchInfoStrip::option_button(strip, name);
  if (list == nullptr) return false;
  // GtkDropDown opens its list on this signal, as it does when activated from the keyboard.
  g_signal_emit_by_name(list, "activate");
  return true;
}

// Picks the option directly, so the list need not have been opened by an earlier step.
bool choose_search_option(BrowserWindow& window, const std::string& list_name, const std::string& label) {
  TwSearchInfoStrip* strip = window.parts().search_strip;
  if (strip == nullptr) return false;
  GtkDropDown* list = SearchInfoStrip::option_button(strip, list_name);
  return list != nullptr && SearchInfoStrip::choose_label(list, label);
}

// Shows the scrubber's pointer (and its month) at the fraction, as a hovering pointer would.
bool point_gallery_scrubber(BrowserWindow& window, double fraction) {
  TwFolderPane* pane = active_pane(window);
  if (pane == nullptr) return false;
  FolderPane& folder = FolderPane::of(pane);
  GalleryView* gallery = folder.gallery();
  // The scrubber must be mapped as well, since a gallery being shown does not prove that its
  // scrubber is on screen.
  if (!folder.is_gallery_shown() || gallery == nullptr) return false;
  TwGalleryScrubber* scrubber = gallery->scrubber();
  if (scrubber == nullptr || !gtk_widget_get_mapped(GTK_WIDGET(scrubber))) return false;
  GalleryScrubber::of(scrubber).hover(fraction);
  return true;
}
// Key delivery: the shortcut controllers and key controllers of one widget in one phase.
bool trigger_matches_key(GtkShortcutTrigger* trigger, guint key, GdkModifierType mods) {
  // Both sides are reduced to the modifiers that matter for accelerators, so a lock key's state
  // cannot spoil a match.
  const auto mask = gtk_accelerator_get_default_mod_mask();
  if (GTK_IS_KEYVAL_TRIGGER(trigger)) {
    auto* keyval = GTK_KEYVAL_TRIGGER(trigger);
    return gtk_keyval_trigger_get_keyval(keyval) == key &&
           (gtk_keyval_trigger_get_modifiers(keyval) & mask) == (mods & mask);
  }
  // An alternative trigger holds two triggers, either of which may be another alternative, hence
  // the recursion. Trigger kinds other than these two do not match.
  if (GTK_IS_ALTERNATIVE_TRIGGER(trigger)) {
    auto* both = GTK_ALTERNATIVE_TRIGGER(trigger);
    return trigger_matches_key(gtk_alternative_trigger_get_first(both), key, mods) ||
           trigger_matches_key(gtk_alternative_trigger_get_second(both), key, mods);
  }
  return false;
}

bool shortcut_controller_takes(GtkShortcutController* controller, GtkWidget* widget, guint key, GdkModifierType mods) {
  // A shortcut controller is itself a list model of its shortcuts. Each item comes with a
  // reference, which is dropped before the result is looked at.
  auto* shortcuts = G_LIST_MODEL(controller);
  for (guint i = 0, n = g_list_model_get_n_items(shortcuts); i < n; ++i) {
    auto* shortcut = static_cast<GtkShortcut*>(g_list_model_get_item(shortcuts, i));
    bool taken = false;
    if (GtkShortcutTrigger* trigger = gtk_shortcut_get_trigger(shortcut);
        trigger != nullptr && trigger_matches_key(trigger, key, mods)) {
      // A matching key alone is not enough: if the action declines, the search goes on with the
      // next shortcut.
      if (GtkShortcutAction* action = gtk_shortcut_get_action(shortcut))
        taken = gtk_shortcut_action_activate(action, GtkShortcutActionFlags(0), widget, gtk_shortcut_get_arguments(shortcut));
    }
    g_object_unref(shortcut);
    if (taken) return true;
  }
  return false;
}

// Plays the part of GTK's event dispatch for one widget: controllers of the given phase are
// offered the key in list order until one takes it. Both the list and each controller are
// references to release.
bool deliver_key_in_phase(GtkWidget* widget, GtkPropagationPhase phase, guint key, GdkModifierType mods) {
  GListModel* controllers = gtk_widget_observe_controllers(widget);
  bool taken = false;
  for (guint i = 0, n = g_list_model_get_n_items(controllers); i < n && !taken; ++i) {
    auto* controller = static_cast<GtkEventController*>(g_list_model_get_item(controllers, i));
    if (gtk_event_controller_get_propagation_phase(controller) == phase) {
      if (GTK_IS_SHORTCUT_CONTROLLER(controller)) {
        taken = shortcut_controller_takes(GTK_SHORTCUT_CONTROLLER(controller), widget, key, mods);
      } else if (GTK_IS_EVENT_CONTROLLER_KEY(controller)) {
        gboolean handled = FALSE;
        // The hardware key code is passed as 0, so handlers have to go by the key value. The
        // result stays FALSE when no handler is connected.
        g_signal_emit_by_name(controller, "key-pressed", key, 0u, mods, &handled);
        taken = handled != FALSE;
      }
    }
    g_object_unref(controller);
  }
  g_object_unref(controllers);
  return taken;
}

// Offers the key to the application's accelerators first, then along the widget chain: capture
// from the window down, target at the focus, bubble back up. False means the text is no
// accelerator or nothing took it.
bool deliver_key(TwBrowserWindow* window, const std::string& text) {
  guint key = 0;
  GdkModifierType mods{};
  if (!gtk_accelerator_parse(text.c_str(), &key, &mods)) return false;
  mods = GdkModifierType(mods & gtk_accelerator_get_default_mod_mask());
  if (GtkApplication* app = gtk_window_get_application(GTK_WINDOW(window))) {
    // The accelerator is written out again from its parsed form, so that differently spelt scene
    // texts, such as Ctrl and Control, look up the same actions.
    GLibPtr<char> accel{gtk_accelerator_name(key, mods)};
    char** actions = gtk_application_get_actions_for_accel(app, accel.get());
    bool taken = false;
    for (char** a = actions; a != nullptr && *a != nullptr && !taken; ++a) {
      char* name = nullptr;
      GVariant* target = nullptr;
      if (!g_action_parse_detailed_name(*a, &name, &target, nullptr)) continue;
      // The first action that can be activated takes the key; the others bound to the same
      // accelerator are then left alone.
      taken = gtk_widget_activate_action_variant(GTK_WIDGET(window), name, target);
      g_free(name);
      if (target != nullptr) g_variant_unref(target);
    }
    g_strfreev(actions);
    if (taken) return true;
  }
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
  // Falling back to the window keeps the chain below from being empty, which its front element
  // relies on.
  if (focus == nullptr) focus = GTK_WIDGET(window);
  // Held for the whole walk: a controller may rebuild the part it belongs to.
  std::vector<Ref<GtkWidget>> chain;
  for (GtkWidget* w = focus; w != nullptr; w = gtk_widget_get_parent(w)) chain.push_back(share(w));
  // The chain runs from the focus up to the window, so capture walks it backwards and bubble
  // forwards.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    if (deliver_key_in_phase(it->get(), GTK_PHASE_CAPTURE, key, mods)) return true;
  if (deliver_key_in_phase(chain.front().get(), GTK_PHASE_TARGET, key, mods)) return true;
  for (auto& w : chain)
    if (deliver_key_in_phase(w.get(), GTK_PHASE_BUBBLE, key, mods)) return true;
  return false;
}

}  // namespace

std::vector<GtkWindow*> scene_properties_windows(TwBrowserWindow* window) {
  // The ones this window opened: they are windows of their own, not under it.
  std::vector<GtkWindow*> found = BrowserWindow::of(window).child_windows();
  // Child windows without a tab name are not Properties windows. Erasing keeps the order of the
  // rest, so the last one is still the newest.
  std::erase_if(found, [](GtkWindow* w) {
    return !gtk_widget_get_visible(GTK_WIDGET(w)) || !PropertiesWindow::current_tab_name(w);
  });
  return found;
}

GtkWindow* scene_dialog(TwBrowserWindow* window) {
  // A dialog over the window comes before a Properties window, so keys and text reach the dialog
  // when both are open.
  if (GtkWindow* dialog = find_transient_window(GTK_WINDOW(window))) return dialog;
  auto properties = scene_properties_windows(window);
  return properties.empty() ? nullptr : properties.back();
}

// Carries out one step and returns at once; what it set in motion shows in later frames, which the
// runner waits for. Success carries the pause to leave, zero by default, and failure carries the
// text the runner reports.
StepResult run_scene_step(TwBrowserWindow* window, const SceneStep& step) {
  using K = SceneStep::Kind;
  GtkWindow* gtk_window = GTK_WINDOW(window);
  BrowserWindow& browser = BrowserWindow::of(window);
  switch (step.kind) {
    case K::Select:
      if (!select_named(browser, step.text)) return StepResult::fail(quoted("no item called ", step.text, " is listed"));
      return StepResult::ok();
    case K::Action: {
      GActionGroup* group = G_ACTION_GROUP(window);
      // Activating an unknown action would have no visible effect, so the name is checked first
      // and the step fails with a message. Names here go without the "win." prefix.
      if (!g_action_group_has_action(group, step.text.c_str()))
        return StepResult::fail(quoted("the window has no action ", step.text, ""));
      // Sinking the floating variant makes this code its owner, so it is released after the call
      // whether or not the action kept a reference.
      GVariant* target = step.second ? g_variant_ref_sink(g_variant_new_string(step.second->c_str())) : nullptr;
      g_action_group_activate_action(group, step.text.c_str(), target);
      if (target != nullptr) g_variant_unref(target);
      return StepResult::ok(kMenuPause);
    }
    case K::TabMenu:
      if (!popup_tab_menu(browser, step.tab)) return StepResult::fail(std::format("there is no tab {}", step.tab));
      return StepResult::ok(kMenuPause);
    case K::TitlesMenu:
      if (!popup_titles_menu(browser, step.text))
        return StepResult::fail(quoted("the details view shows no column ", step.text, ""));
      return StepResult::ok(kMenuPause);
    case K::CommandMenu:
      if (!popup_command_menu(browser, step.text))
        return StepResult::fail(quoted("the command bar shows no menu ", step.text, ""));
      return StepResult::ok(kMenuPause);
    case K::RightClick:
      // With a name the menu is for that item. Without one the selection is cleared first, so that
      // an earlier selected item does not decide the menu.
      if (step.second) {
        if (!select_named(browser, *step.second))
          return StepResult::fail(quoted("no item called ", *step.second, " is listed"));
      } else {
        clear_pane_selection(browser);
      }
      popup_item_menu(browser, browser.preferences_snapshot().context_menu == ContextMenuStyle::Win11, false);
      return StepResult::ok(kMenuPause);
    case K::PlaceMenu:
      if (sidebar_menu_for_name(browser.parts().sidebar, step.text) == nullptr)
        return StepResult::fail(quoted("the navigation pane has no row ", step.text, " with a menu"));
      return StepResult::ok(kMenuPause);
    case K::Submenu: {
      // The open item menu's submenu, else the shown Search options menu's.
      TwMenuPopover* menu = submenu_host(browser);
      // While an item menu is open only that menu is asked: a label it lacks fails the step even
      // if the Search options menu has it.
      if (menu != nullptr ? !MenuPopover::of(menu).open_submenu_by_label(step.text)
                          : !open_search_options_submenu(browser, step.text))
        return StepResult::fail(quoted("the open menu has no submenu ", step.text, ""));
      return StepResult::ok(kMenuPause);
    }
    case K::Hover:
      if (!hover_menu_row(browser, step.text)) return StepResult::fail(quoted("no open menu has a row ", step.text, ""));
      return StepResult::ok(kHoverPause);
    case K::Tab:
      return select_properties_tab(window, step.text);
    case K::Row:
      return focus_details_row(window, step.text);
    case K::Focus: {
      auto buttons = collect_child_buttons(GTK_WIDGET(window));
      // Buttons are found by the action they run, so the text "refresh" looks for "win.refresh".
      GtkWidget* button = find_button_with_action(buttons, "win." + step.text);
      if (button == nullptr) return StepResult::fail(quoted("no shown button runs ", step.text, ""));
      gtk_widget_grab_focus(button);
      // Programmatic focus need not draw a focus ring; this makes it visible in the picture.
      gtk_window_set_focus_visible(gtk_window, TRUE);
      return StepResult::ok();
    }
    case K::Wait:
      return StepResult::ok(step.wait);
    case K::Key:
      gtk_window_set_focus_visible(gtk_window, TRUE);
      if (!deliver_key(window, step.text))
        return StepResult::fail(step.text + " is not a key, or nothing in the window took it");
      return StepResult::ok(kMenuPause);
    case K::TabKey: {
      // With neither a dialog nor a Properties window open, the focus moves in the browser window
      // itself.
      GtkWindow* target = scene_dialog(window);
      if (target == nullptr) target = gtk_window;
      gtk_window_set_focus_visible(target, TRUE);
      // One forward move for each count; zero or a negative number moves nothing.
      for (std::int64_t i = 0; i < step.number; ++i) g_signal_emit_by_name(target, "move-focus", GTK_DIR_TAB_FORWARD);
      return StepResult::ok(kMenuPause);
    }
    case K::Zoom:
      set_view_mode_action(browser, static_cast<int>(step.number));
      return StepResult::ok();
    case K::Type: {
      GtkWindow* target = scene_dialog(window);
      if (target == nullptr) target = gtk_window;
      GtkWidget* field = text_field_of(target);
      if (field == nullptr) return StepResult::fail("no text field has keyboard focus");
      // Replaces the field's whole text instead of adding to it; the position -1 then puts the
      // cursor at the end.
      gtk_editable_set_text(GTK_EDITABLE(field), step.text.c_str());
      gtk_editable_set_position(GTK_EDITABLE(field), -1);
      return StepResult::ok();
    }
    case K::ScrollToEnd: {
      GtkWindow* dialog = scene_dialog(window);
      if (dialog == nullptr) return StepResult::fail("no dialog is open");
      auto scrollers = collect_descendants(GTK_WIDGET(dialog), GTK_TYPE_SCROLLED_WINDOW);
      if (scrollers.empty()) return StepResult::fail("the dialog does not scroll");
      GtkAdjustment* adj = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrollers.front()));
      // The largest scroll value is the upper end less one page: with 1200 and a page of 400 it is
      // 800. Only the first scrolled window found is moved.
      gtk_adjustment_set_value(adj, gtk_adjustment_get_upper(adj) - gtk_adjustment_get_page_size(adj));
      return StepResult::ok();
    }
    case K::Search:
      // A window without a search box skips the text and still counts as a success. The runner
      // does not wait for the search this starts before going on.
      if (TwSearchBox* box = browser.parts().search_box)
        gtk_editable_set_text(GTK_EDITABLE(SearchBox::entry(box)), step.text.c_str());
      return StepResult::ok();
    case K::Option:
      if (!open_search_list(browser, step.text))
        return StepResult::fail(quoted("the search strip has no list ", step.text, ""));
      return StepResult::ok(kMenuPause);
    case K::Scrubber:
      // The step gives a percentage, so 50 points at the fraction 0.5.
      if (!point_gallery_scrubber(browser, static_cast<double>(step.number) / 100.0))
        return StepResult::fail("the window does not show Gallery's scrubber");
      return StepResult::ok(kScrubberPause);
    case K::Choose:
      if (!choose_search_option(browser, step.text, step.second.value_or("")))
        return StepResult::fail(std::format("the search list \u201c{}\u201d has no option \u201c{}\u201d", step.text,
                                            step.second.value_or("")));
      return StepResult::ok();
  }
  // Each case above returns, so this is reached only by a kind that the switch does not handle.
  return StepResult::fail("unknown step");
}

}  // namespace tw
