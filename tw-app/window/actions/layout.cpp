/*
 * Carries out the layout actions of a window: panes, sidebar, folder tree, theme and text size. A
 * typical handler checks its parameter, changes the action's state or the widget, and hands the
 * same choice to save_layout_change, so the window reacts without waiting for the settings to be
 * written. Since a save may still be running, the details pane and folder tree handlers start from
 * what the widgets hold and fall back on the preferences snapshot or give up. Parameters can come
 * from outside the program and are refused before they change anything.
 */
#include "tw-app/window/actions/layout.hpp"

#include <algorithm>
#include <array>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/settings_store/settings_reports.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/theme/skin.hpp"
#include "tw-app/window/actions/action_params.hpp"
#include "tw-app/window/actions/handler_support.hpp"
#include "tw-app/window/actions/side_parts.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/network_pane.hpp"
#include "tw-app/window/details_pane/details_pane.hpp"
#include "tw-app/window/folder_pane/selection_tracking.hpp"
#include "tw-app/window/folder_pane/type_to_select.hpp"
#include "tw-app/window/folder_tree/expansion.hpp"
#include "tw-app/window/folder_tree/folder_tree.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/sidebar/sidebar.hpp"
#include "tw-app/window/sidebar/sidebar_sections.hpp"
#include "tw-app/window/split_view/split_view.hpp"

namespace tw {
namespace {

// Counted in bytes: a key of 64 is accepted and one of 65 refused.
constexpr std::size_t kDetailsFieldKeyLimit = 64;
constexpr std::size_t kHiddenDetailsFieldsLimit = 64;

// The skin shared through the application context, or null when the window has no context or the
// context has no skin; callers must test for that.
Skin* skin_of(BrowserWindow& window) {
  if (window.context() == nullptr) return nullptr;
  TwSkin* skin = AppContext::of(window.context()).skin();
  return skin != nullptr ? &Skin::of(skin) : nullptr;
}

// Details and preview are two actions for one pane, so turning one on turns the other off. With
// details on, activating preview sets its state to true, sets the details state to false and
// switches the pane to preview mode. Turning the active one off leaves the other off as well,
// which leaves neither mode chosen.
void show_details_pane_mode(BrowserWindow& window, const ActionCall& call, bool preview) {
  const bool on = toggle_action_state(window, call);
  if (on) {
    window.set_action_state(preview ? WindowAction::DetailsPane : WindowAction::PreviewPane,
                            g_variant_new_boolean(FALSE));
    // The one pane serves both: it takes the chosen mode and describes the selection in it.
    if (TwDetailsPane* pane = window.parts().details_pane) DetailsPane::set_preview_mode(pane, preview);
    (void)update_details_for_selection(window);
  }
  // Runs once both states are settled, so the pane is never synchronised while both actions read
  // true.
  sync_details_pane_from_action(window);
  save_layout_change(window, LayoutChange::of(preview ? LayoutChange::Kind::PreviewPane : LayoutChange::Kind::Details, on));
}

// The tree holds the options in force; the snapshot can lag behind a change still being saved.
std::optional<FolderTreeOptions> current_folder_tree_options(BrowserWindow& window) {
  if (window.parts().sidebar == nullptr) return std::nullopt;
  TwFolderTree* tree = Sidebar::folder_tree(window.parts().sidebar);
  if (tree == nullptr) return std::nullopt;
  return FolderTree::options(tree);
}

// Saves the whole set of options, not just the changed one, and applies the same set to this
// window. Callers must therefore start from the full current options.
void store_folder_tree(BrowserWindow& window, const FolderTreeOptions& options) {
  LayoutChange change;
  change.kind = LayoutChange::Kind::FolderTree;
  change.folder_tree = options;
  save_layout_change(window, change);
  set_folder_tree_options(window, options);
}

}  // namespace

// Gives nothing for text that is not a plain number or not an allowed size. "+32" loses its sign,
// is read as 3 and then 32, and is accepted; "20" is a number but no allowed size; "-16", "++16"
// and "" fail the digit test.
std::optional<std::uint32_t> parse_sidebar_icon_size(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Checked after each digit, so the value before a step fits in 32 bits and the 64-bit sum
    // cannot overflow, however long the text. "4294967296" is rejected at its last digit.
    if (value > UINT32_MAX) return std::nullopt;
  }
  const auto size = static_cast<std::uint32_t>(value);
  if (!sidebar_icon_size_allowed(size)) return std::nullopt;
  return size;
}

void activate_details_pane(BrowserWindow& window, const ActionCall& call) { show_details_pane_mode(window, call, false); }
void activate_preview_pane(BrowserWindow& window, const ActionCall& call) { show_details_pane_mode(window, call, true); }

// Flips one field of the details pane: the new options are worked out from those shown, checked
// against the limits, shown in this window and then saved.
void activate_details_pane_option(BrowserWindow& window, const ActionCall& call) {
  const auto text = string_parameter(call.parameter);
  if (!text) return;
  if (text->empty()) return refuse_parameter(call, "empty field name");
  // Field keys are short fixed names; a caller on the bus must not grow the stored list without end.
  if (text->size() > kDetailsFieldKeyLimit) return refuse_parameter(call, "field name too long");
  TwDetailsPane* pane = window.parts().details_pane;
  // The change is made to what the pane shows: a change just before it may still be saving.
  const DetailsPaneOptions shown =
      pane != nullptr ? DetailsPane::options(pane) : window.preferences_snapshot().details_pane_options;
  DetailsPaneOptions options = toggle_details_pane_option(shown, *text);
  // Only a growing list is refused. Going from 64 hidden fields to 65 fails, while a stored list
  // of 70 can still shrink to 69, so a user can get back under the limit.
  if (options.hidden_fields.size() > kHiddenDetailsFieldsLimit &&
      options.hidden_fields.size() > shown.hidden_fields.size())
    return refuse_parameter(call, "too many hidden fields");
  LayoutChange change;
  change.kind = LayoutChange::Kind::DetailsPaneOptions;
  // Copied here because the options are moved into the pane further down.
  change.details_pane_options = options;
  // Without a context nothing can be saved, so the handler stops before the pane shows a change
  // that would not last.
  if (window.context() == nullptr) return;
  // The pane is updated before the save is queued, so its completion finds the pane already
  // holding the new options.
  if (pane != nullptr) {
    DetailsPane::show_own_options(pane, std::move(options));
    (void)update_details_for_selection(window);
  }
  // The other windows draw their panes again once the options are saved.
  save_layout_change(window, change, [weak = WeakObject<TwDetailsPane>(pane)](const SettingsResult&) {
    // Called whether the save succeeded or failed, provided the pane still exists, so the pane
    // learns that its own change is no longer pending.
    if (Ref<TwDetailsPane> shown_in = weak.lock()) DetailsPane::own_options_saved(shown_in.get());
  });
}

// The action's state and the saved choice change even when the window has no sidebar; just the
// visible part is skipped.
void activate_sidebar(BrowserWindow& window, const ActionCall& call) {
  const bool on = toggle_action_state(window, call);
  if (window.parts().sidebar != nullptr) window.set_sidebar_visible(on);
  save_layout_change(window, LayoutChange::of(LayoutChange::Kind::SidebarShown, on));
}

// Affects this window's state and view; the choice is not put into the settings here.
void activate_sidebar_show_all(BrowserWindow& window, const ActionCall& call) {
  toggle_action_state(window, call);
  window.apply_view_preferences();
}

void activate_sidebar_icon_size(BrowserWindow& window, const ActionCall& call) {
  const auto text = string_parameter(call.parameter);
  if (!text) return;
  const auto size = parse_sidebar_icon_size(*text);
  // Refused before the save, so neither the settings nor the action's state can take a size
  // outside the allowed set.
  if (!size) return refuse_parameter(call, "not a sidebar icon size");
  save_layout_change(window, LayoutChange::width(LayoutChange::Kind::SidebarIconSize, static_cast<long>(*size)));
  set_string_state(window, call.action, *text);
  Sidebar::set_icon_size(window.parts().sidebar, int(*size));
}

// A failed change says "Could not save the sidebar: {error}" in this window; a saved one is
// announced to every window.
void activate_hide_section(BrowserWindow& window, const ActionCall& call) {
  // Hiding and showing share one path: the flag passed with the key is true to hide and false to
  // show again.
  if (const auto key = string_parameter(call.parameter))
    change_sidebar_settings(window.widget(), section_hidden_adapter(*key, true));
}
void activate_show_section(BrowserWindow& window, const ActionCall& call) {
  if (const auto key = string_parameter(call.parameter))
    change_sidebar_settings(window.widget(), section_hidden_adapter(*key, false));
}
void activate_hide_place(BrowserWindow& window, const ActionCall& call) {
  if (const auto address = string_parameter(call.parameter))
    change_sidebar_settings(window.widget(), place_hidden_adapter(*address, true));
}

void activate_show_place(BrowserWindow& window, const ActionCall& call) {
  if (const auto address = string_parameter(call.parameter)) show_sidebar_place_again(window.widget(), *address);
}

// These follow the sidebar's rows, which a later part of the window draws.
void activate_toggle_sidebar_section(BrowserWindow& window, const ActionCall& call) {
  const auto key = string_parameter(call.parameter);
  // Folding a section acts on the sidebar widget, so there is nothing to do without one.
  if (!key || window.parts().sidebar == nullptr) return;
  Sidebar::toggle_section(window.parts().sidebar, *key);
}
void activate_toggle_computer(BrowserWindow& window, const ActionCall& call) {
  if (const auto address = string_parameter(call.parameter)) toggle_computer(window, *address);
}
void activate_toggle_folder(BrowserWindow& window, const ActionCall& call) {
  const auto address = string_parameter(call.parameter);
  if (!address) return;
  // The parameter comes from outside too: only a folder row of the pane, or one expanded now.
  if (!is_navigation_folder_row(window, *address)) return refuse_parameter(call, "not a folder of the navigation pane");
  toggle_folder(window, *address);
}

void activate_split_view(BrowserWindow& window, const ActionCall&) { toggle_split_view(window); }

void activate_full_screen(BrowserWindow& window, const ActionCall&) {
  GtkWindow* gtk_window = GTK_WINDOW(window.widget());
  // GTK is asked for the present state each time. The action keeps no flag of its own, which could
  // go stale when the window manager changes the window.
  if (gtk_window_is_fullscreen(gtk_window))
    gtk_window_unfullscreen(gtk_window);
  else
    gtk_window_fullscreen(gtk_window);
}

void activate_folder_tree(BrowserWindow& window, const ActionCall& call) {
  const bool on = toggle_action_state(window, call);
  // Without a tree widget the preferences snapshot supplies the other options, so switching the
  // tree on or off keeps them.
  FolderTreeOptions options = current_folder_tree_options(window).value_or(window.preferences_snapshot().folder_tree);
  options.shown = on;
  store_folder_tree(window, options);
}

void activate_folder_tree_option(BrowserWindow& window, const ActionCall& call) {
  const auto text = string_parameter(call.parameter);
  if (!text) return;
  auto current = current_folder_tree_options(window);
  // Unlike showing the tree, an option has no fallback: without a tree in the sidebar the call
  // ends here with nothing saved.
  if (!current) return;
  FolderTreeOptions options = *current;
  // Exactly one option is flipped and the rest are carried over. An unknown name returns before
  // store_folder_tree, so it changes nothing.
  if (*text == "expand-to-current")
    options.expand_to_current = !options.expand_to_current;
  else if (*text == "limit-to-home")
    options.limit_to_home = !options.limit_to_home;
  else if (*text == "show-hidden")
    options.show_hidden = !options.show_hidden;
  else if (*text == "auto-scroll")
    options.auto_scroll = !options.auto_scroll;
  else
    return refuse_parameter(call, "no such folder tree option");
  store_folder_tree(window, options);
}

void activate_theme(BrowserWindow& window, const ActionCall& call) {
  const auto text = string_parameter(call.parameter);
  if (!text) return;
  // The number serves both the skin and the cast to ThemeMode below, so 0, 1 and 2 must keep
  // standing for system, light and dark in both. An unknown name leaves -1 and is refused before
  // anything is applied.
  int choice = -1;
  if (*text == "system") choice = 0;
  if (*text == "light") choice = 1;
  if (*text == "dark") choice = 2;
  if (choice < 0) return refuse_parameter(call, "no such theme");
  // Applied at once when there is a skin, without waiting for the save.
  if (Skin* skin = skin_of(window)) skin->apply_theme_preference(choice);
  LayoutChange change;
  change.kind = LayoutChange::Kind::Theme;
  change.theme = static_cast<ThemeMode>(choice);
  save_layout_change(window, change);
  set_string_state(window, call.action, *text);
}

// One handler serves the three text size actions; which one was activated tells the direction.
void activate_text_size(BrowserWindow& window, const ActionCall& call) {
  const auto step = text_size_step(call.action);
  Skin* skin = skin_of(window);
  // The next size is counted from the skin's present step, so without a skin there is nothing to
  // start from.
  if (!step || skin == nullptr) return;
  const TextSizeCommand command = *step == TextSizeStep::Larger    ? TextSizeCommand::Larger
                                  : *step == TextSizeStep::Smaller ? TextSizeCommand::Smaller
                                                                   : TextSizeCommand::Reset;
  // Reckoned from the step in force rather than the saved one, so quick repeated presses add up
  // even while an earlier save is running.
  const TextSize next = step_after(command, skin->text_size_step());
  cancel_type_to_select(window);
  skin->change_text_size_step(next);
  save_layout_change(window, LayoutChange::text_size(next.step()));
}

void activate_reset_layout(BrowserWindow& window, const ActionCall&) {
  if (window.context() != nullptr) AppContext::of(window.context()).reset_layout(window.widget());
}

}  // namespace tw
