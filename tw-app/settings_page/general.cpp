/*
 * Builds the General category as a tree of groups and rows, with switches and one two-way choice
 * each bound to a preference field. build_general_section creates the section and appends the
 * groups; the Windows Explorer, startup and backup groups come from their own builders, and the
 * helpers here each create one group, fill it from top to bottom and return it. The page pointer
 * is passed down to the row helpers as their link to the preferences, so nothing is stored at this
 * level. Group titles and button texts are translated here, while row titles and descriptions are
 * handed on as plain literals.
 */
#include "tw-app/settings_page/general.hpp"

#include "tw-app/settings_page/backup.hpp"
#include "tw-app/settings_page/bindings.hpp"
#include "tw-app/settings_page/startup.hpp"
#include "tw-app/settings_page/windows_mode.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

namespace {

// Rows are appended in call order, so a new row belongs at the point where it should be read. The
// preference rows come first, followed by two buttons that act on windows and are bound to no
// preference.
TwSettingsGroup* windows_and_tabs_group(TwSettingsPage* page) {
  TwSettingsGroup* group = SettingsGroup::create(translate("Windows and tabs"));
  // The preference is a plain bool, so the two entries cover each value it can hold: false places
  // a tab after the current one, true at the end of the bar. A third position would need another
  // field type, not just another entry.
  append_setting_row(
      group,
      SettingRow::create(
          {"New tabs open",
           "Where a folder opened in a new tab goes. Ctrl+T always adds a tab at the end.",
           "open new tabs new tab position after current end tab bar order middle click"}),
      bind_choice<bool>(page,
                        {{"After the current tab", false}, {"At the end of the tab bar", true}},
                        TW_BOOL_FIELD(open_tabs_at_end)));
  append_switch_row(group, page,
                    {"Double-click a tab to duplicate it",
                     "A double-click on a tab opens a copy of it right after it, as Duplicate tab "
                     "does. Off, a double-click on a tab does nothing, as in Windows 11.",
                     "double click tab duplicate copy clone tab bar mouse windows"},
                    TW_BOOL_FIELD(double_click_duplicates_tab));
  append_switch_row(group, page,
                    {"Middle-click the new tab button to duplicate the current tab",
                     "The copy opens next to the current tab with the same folder and history.",
                     "middle click tab duplicate copy mouse"},
                    TW_BOOL_FIELD(middle_click_duplicates_tab));
  // The two rows that follow depend on this switch through `offered`. This row is appended without
  // such a condition, so it stays in reach for turning split view back on.
  append_switch_row(
      group, page,
      {"Offer split view",
       "View > Split view shows two folders side by side in one tab. Off: as in Windows, tabs show "
       "one folder, new windows open with one, and each split tab becomes two tabs.",
       "split view dual pane two panes side by side commander offer turn off hide windows"},
      TW_BOOL_FIELD(offer_split_view));
  // One predicate serves both dependent rows, so they answer to the same preference and cannot
  // drift apart. It captures nothing and reads only the Preferences it is given, so it can be
  // handed over twice and called later, after this function has returned.
  auto offered = [](const Preferences& p) { return p.offer_split_view; };
  // append_switch_row returns the row it made, which is passed straight on to be tied to
  // `offered`. The condition looks at offer_split_view and not at begin_in_split_view, so the
  // switch's own value has no part in whether its row is shown.
  follow_preference_visibility(
      page,
      append_switch_row(
          group, page,
          {"Open new windows in split view",
           "New windows show two folders side by side. View > Split view splits or unsplits a tab.",
           "split view dual pane two panes side by side commander"},
          TW_BOOL_FIELD(begin_in_split_view)),
      offered);
  // Tied to the same condition as the row above: with offer_split_view false there are no panes
  // for the Tab key to switch between.
  follow_preference_visibility(
      page,
      append_switch_row(
          group, page,
          {"Tab key switches between split panes",
           "Off: Tab moves keyboard focus through the window as usual.",
           "switch between split panes with tab split view tab key switch pane focus keyboard"},
          TW_BOOL_FIELD(tab_switches_split_panes)),
      offered);
  // The description quotes the title of another switch, "Show more items in the tab menu", so a
  // change to that title has to be made in this text too. The row itself is not tied to that
  // switch here and carries no visibility condition.
  append_switch_row(group, page,
                    {"Named tab sessions",
                     "Right-click a tab and choose Tab sessions to save the window's tabs under a "
                     "name and open them again later. Shown while \"Show more items in the tab "
                     "menu\" is on. Off: as in Windows, tabs cannot be saved as sessions.",
                     "tab sessions save tabs named tab groups workspace set of tabs manage"},
                    TW_BOOL_FIELD(named_tab_sessions));
  append_switch_row(
      group, page,
      {"Keep Properties windows a fixed size (like Windows)",
       "Every Properties window, for a file, a folder, a drive, a shortcut or several items, opens "
       "at the same size and cannot be resized, as in Windows. Off: it opens at that size and can "
       "be made larger.",
       "properties window size fixed resize resizable larger same size dialog windows 380 520"},
      TW_BOOL_FIELD(fixed_properties_size));
  append_switch_row(group, page,
                    {"Folders from other apps open in a new window",
                     "Off: a folder opened from another app, Show in folder or the command line "
                     "opens in a new tab, and the tab you are using stays where it is.",
                     "open folders from other apps in a new window xdg-open command line external "
                     "new tab window"},
                    TW_BOOL_FIELD(external_folders_in_new_window));
  append_switch_row(
      group, page,
      {"Return to the previous folder when disconnecting a mount",
       "When a mount is disconnected or ejected, tabs on it return to the folder shown before "
       "entering it, or to the startup folder if the tab opened there, instead of opening Network.",
       "unmount disconnect eject mount drive previous folder history back startup network"},
      TW_BOOL_FIELD(return_before_mount_on_unmount));
  // The button must be a GtkMenuButton, because the cast on the next line hands it over as one.
  GtkWidget* open_windows = setting_icon_menu_button(translate("Open windows…"), "TVMonitor");
  // The list of windows is supplied by the window through the page's context. The callback is
  // tested first because it may be empty; the button is then still added to the row, but no menu
  // is attached to it here.
  if (const auto& attach = SettingsPage::context(page).attach_window_menu) attach(GTK_MENU_BUTTON(open_windows));
  append_setting_row(group,
                     SettingRow::create({"Open windows",
                                         "Every Tidewell window by title; choose one to bring it to the front.",
                                         "taskbar panel list switch focus quit"}),
                     open_windows, true);
  // Unlike the menu button above, this one needs nothing from the page's context, since it works
  // through an application action.
  GtkWidget* new_window = setting_icon_button(translate("New window"), "NewWindow");
  // GTK looks the name up among the application's actions when the button is used, so no click
  // handler is connected. The "app." prefix selects the application's own action group, and GTK
  // keeps the button insensitive while no enabled action of that name is found. No target value is
  // set, so the action must be one that takes no parameter.
  gtk_actionable_set_action_name(GTK_ACTIONABLE(new_window), "app.new-window");
  append_setting_row(
      group,
      SettingRow::create({"New window", "Opens another window (Ctrl+N).", "separate window"}),
      new_window, true);
  return group;
}

// Each row here is a switch on a field of its own. Two of them speak of the full path but are
// independent: show_full_path concerns the address bar and full_path_in_title the title bar, so
// one can be on while the other is off.
TwSettingsGroup* address_bar_group(TwSettingsPage* page) {
  TwSettingsGroup* group = SettingsGroup::create(translate("Address bar"));
  append_switch_row(
      group, page,
      {"Show the full path",
       "Off: inside your home folder the address starts at Home, as in Home / Documents.",
       "show full path in the address bar breadcrumbs crumbs location bar path root"},
      TW_BOOL_FIELD(show_full_path));
  append_switch_row(
      group, page,
      {"Show the address bar's history button",
       "A button at the right end of the address bar lists the addresses you typed. Off, the "
       "address bar has nothing there, as in Windows 11; F4 still lists them.",
       "address bar history button typed addresses list drop-down f4 windows"},
      TW_BOOL_FIELD(address_history_button));
  append_switch_row(
      group, page,
      {"Type addresses instead of breadcrumbs in new windows",
       "New windows show the address as text you can type in instead of breadcrumbs. While you "
       "edit an address, right-click it to switch one window.",
       "make the address bar editable in new windows breadcrumbs location bar type text"},
      TW_BOOL_FIELD(editable_location));
  append_switch_row(
      group, page,
      {"Display the full path in the title bar",
       "Off: the title is the folder's name, as in File Explorer. Also in Folder Options.",
       "show full path in the title bar window title taskbar caption path folder options"},
      TW_BOOL_FIELD(full_path_in_title));
  return group;
}

// Takes no page, unlike the other group builders here, because its rows explain gestures and bind
// no preference.
TwSettingsGroup* dragging_group() {
  TwSettingsGroup* group = SettingsGroup::create_foldable(translate("Dragging tabs and files"));
  TwSettingRow* tabs =
      SettingRow::create_described({"Move tabs between windows",
                                    "Drag a tab onto another Tidewell window's tab strip to merge "
                                    "it, or outside a window to detach it.",
                                    "detach drag separate window merge move tab to window"});
  // The longer explanation is attached to the row after creation and is translated here, whereas
  // the row's own title and description go in as literals. It is set before the row is appended,
  // while `tabs` is still at hand.
  SettingRow::set_info(
      tabs,
      translate("Right-click a tab → Move tab to window… lets you pick an existing window without "
                "dragging. The original is kept until the destination accepts it. Close this tab's "
                "dialogs and finish file operations first. File drops never remove the source. "
                "Files can be dragged out of a ZIP opened like a folder; from the pop-up window, "
                "extract them first. Some apps need a mounted network path."));
  // The null third argument stands where other rows pass their control: this row is text alone, as
  // are the two below.
  append_setting_row(group, tabs, nullptr);
  append_setting_row(group,
                     SettingRow::create_described(
                         {"Drag files into other apps",
                          "Drag selected files or folders into another app to open or attach them.",
                          "drag drop attach"}),
                     nullptr);
  append_setting_row(
      group,
      SettingRow::create_described(
          {"Drop files on folders",
           "Drop files on a folder to move them there on the same drive or copy them to another, "
           "or drop folders in Quick access to pin them. Hold Shift to move, Ctrl to copy or Alt "
           "to create shortcuts, or drag with the right mouse button to choose; drop files on a "
           "program to open them with it.",
           "drag drop copy move link shortcut alt ctrl shift right pin program run"}),
      nullptr);
  return group;
}

}  // namespace

TwSettingsSection* build_general_section(TwSettingsPage* page) {
  (void)SettingsPage::context(page);
  // The name and summary are passed untranslated, in the same way as the row texts.
  TwSettingsSection* section = SettingsSection::create(
      "General", "How windows and tabs open, startup behavior, and backups.", false);
  // The body belongs to the section, so it is only borrowed here. Each group appended to it
  // becomes its child, and from then on the widget tree keeps the group alive; no pointer to a
  // group needs to be kept.
  GtkBox* body = SettingsSection::body(section);
  gtk_box_append(body, GTK_WIDGET(build_windows_explorer_group(page)));
  // The startup builder returns a struct, and only its `group` member is wanted for this layout.
  gtk_box_append(body, GTK_WIDGET(build_startup_group(page).group));
  gtk_box_append(body, GTK_WIDGET(windows_and_tabs_group(page)));
  gtk_box_append(body, GTK_WIDGET(address_bar_group(page)));
  gtk_box_append(body, GTK_WIDGET(build_backup_group(page)));
  // Appended last, which places the purely explanatory group beneath the ones that hold settings.
  // The order of these calls is the order of the children in the box.
  gtk_box_append(body, GTK_WIDGET(dragging_group()));
  return section;
}

}  // namespace tw
