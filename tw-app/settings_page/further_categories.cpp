/*
 * Builds three sections of the settings: menus and shortcuts, confirmations, and archives. Each
 * function creates a section, fills groups with rows and appends them to the section's body in the
 * order they are shown. Rows tie a control to one field of Preferences through a reader and a
 * writer that fills a PreferencesPatch, and the buttons lead to a subpage or a window action
 * instead. Most rows stand alone; the exception is in the archives section, where one control is
 * greyed according to another row's setting and a refresher keeps it so.
 */
#include "tw-app/settings_page/further_categories.hpp"

#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/settings_page/bindings.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

namespace {

// A row whose control shows its own text, described by the row's texts.
TwSettingRow* append_button_row(TwSettingsGroup* group, const RowText& text, GtkWidget* button) {
  // The true is what sets these rows apart from the bind_choice() rows below, which leave that
  // argument at its default.
  return append_setting_row(group, text, button, true);
}

}  // namespace

// Four groups are filled and appended one after another: the palette, the keyboard, the
// right-click menu and the remaining menus. The order of the gtk_box_append() calls decides the
// order on the page, so a new group goes between the two it should stand between.
TwSettingsSection* build_menus_shortcuts_section(TwSettingsPage* page) {
  TwSettingsSection* section =
      SettingsSection::create("Menus & shortcuts", "Command palette, keyboard shortcuts, and menu items.", false);
  GtkBox* body = SettingsSection::body(section);

  TwSettingsGroup* palette = SettingsGroup::create(translate("Command palette"));
  append_switch_row(palette, page,
                    {"Command palette",
                     "Ctrl+Shift+P, or Command palette… in See more (…), opens a search over commands, recent "
                     "folders, Quick access and typed paths, which Windows doesn't have. Off: no key and no menu "
                     "item, as in Windows.",
                     "command palette ctrl+shift+p run command quick open go to folder fuzzy search recent locations "
                     "quick access path keyboard windows"},
                    TW_BOOL_FIELD(command_palette));
  gtk_box_append(body, GTK_WIDGET(palette));

  TwSettingsGroup* keys = SettingsGroup::create(translate("Keyboard shortcuts"));
  // The same words in every language: the tooltip names the page it opens.
  GtkWidget* customize = gtk_button_new();
  // An image as the child leaves the button without text, which is why a tooltip and an accessible
  // label are set below.
  gtk_button_set_child(GTK_BUTTON(customize), new_glyph_image("ChevronRight", 12));
  gtk_widget_set_tooltip_text(customize, "Customize keyboard shortcuts");
  // Gives screen readers a name for a button that shows only a picture; the tooltip serves those
  // who point at it. The -1 ends the list of property and value pairs. Without it this variadic
  // function would go on reading arguments that were not passed.
  gtk_accessible_update_property(GTK_ACCESSIBLE(customize), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 "Customize keyboard shortcuts", -1);
  // Keeps the button at its natural height in the middle of the row; the default alignment would
  // stretch it to the row's full height.
  gtk_widget_set_valign(customize, GTK_ALIGN_CENTER);
  gtk_widget_add_css_class(customize, "page-chevron");
  // The lambda captures nothing and works on the page it is given, whose name hides the outer one.
  // Adding a capture of the outer pointer would bring in a page that may be gone by the time of
  // the click.
  on_click_with_page(customize, page, [](TwSettingsPage* page) {
    SettingsNavigation::show(page, SettingsTarget{SettingsSubpage::KeyboardShortcuts});
  });
  append_button_row(keys,
                    {"Customize keyboard shortcuts",
                     "Choose the keys that run each command, or clear a command's keys. The Menu key, Shift+F10 and "
                     "the navigation pane's number pad keys stay as in Windows.",
                     "keyboard shortcuts keys rebind remap change assign hotkeys accelerators custom reset"},
                    customize);
  // Writes a single boolean and leaves the chosen keys alone, which is how they can stay saved
  // while the switch is off. Resetting or clearing keys belongs to the subpage opened by the row
  // above.
  append_switch_row(keys, page,
                    {"Use custom keyboard shortcuts",
                     "Off, every command has its own keys again, as in Windows. The keys you chose stay saved for "
                     "when you turn this on.",
                     "keyboard shortcuts keys rebind remap custom pure windows mode suspend"},
                    TW_BOOL_FIELD(use_custom_shortcuts));
  // Independent of use_custom_shortcuts above: that one decides whether the user's own keys count,
  // this one whether the additional built-in keys do.
  append_switch_row(
      keys, page,
      {"Keep Tidewell's extra keyboard shortcuts",
       "Keys Windows doesn't have, like Ctrl+Q to quit, F9 for the navigation pane, Alt+1 to Alt+9 for tabs and "
       "Ctrl+Shift+T for the last closed tab, and a middle-click on the address bar to go to the selected text. Off: "
       "they do nothing, as in Windows. Ctrl+, always opens Settings.",
       "extra keyboard shortcuts keys hotkeys ctrl+q quit f7 f9 folder tree navigation pane shift+f4 terminal "
       "ctrl+shift+f search tool ctrl+shift+t closed tab alt+1 alt+0 ctrl+[ ctrl+] next previous tab ctrl+alt+c copy "
       "path ctrl+alt+n new folder ctrl+? ctrl+h hidden middle-click address bar windows"},
      TW_BOOL_FIELD(extra_keyboard_shortcuts));
  append_switch_row(keys, page,
                    {"F6 moves like Windows",
                     "When on, F6 moves only between the tabs, the navigation pane, the file list, the Details pane "
                     "and the status bar, as in Windows 11, and Tab reaches the address bar, search box and command "
                     "bar. When off, F6 visits those three too.",
                     "f6 shift+f6 keyboard focus panes regions cycle windows 11 address bar search box command bar "
                     "tab"},
                    TW_BOOL_FIELD(f6_like_windows));
  gtk_box_append(body, GTK_WIDGET(keys));

  TwSettingsGroup* menu = SettingsGroup::create(translate("Right-click menu"));
  // The entries are listed by Windows version, so the default comes second. "(default)" is only
  // wording in the label and has to be kept in step with the value Preferences starts with. The
  // choice is stored as an enumerator, so changing the order of the entries does not alter saved
  // settings.
  append_setting_row(menu,
                     {"Right-click menu", "Windows 10 is compact and shows familiar text commands.",
                      "context menu style windows 10 11 classic compact"},
                     bind_choice<ContextMenuStyle>(
                         page,
                         {{"Windows 10 · Classic", ContextMenuStyle::Win10},
                          {"Windows 11 · Compact actions (default)", ContextMenuStyle::Win11}},
                         [](const Preferences& p) { return p.context_menu; },
                         [](PreferencesPatch& patch, ContextMenuStyle value) { patch.context_menu = value; }));
  // Three exclusive positions in one field: choosing "Always at the top" writes strip_position =
  // StripPosition::Top. A new position needs an enumerator and an entry here, or it cannot be
  // picked.
  append_setting_row(
      menu,
      {"Buttons in the right-click menu",
       "Where the Cut, Copy, Rename and Delete buttons appear in the right-click menu. Near the pointer puts them at "
       "the top of a menu that opens downward and at the bottom of one that opens upward, as Windows does.",
       "context menu right-click strip buttons icons cut copy rename share delete paste top bottom pointer position "
       "windows 11 compact"},
      bind_choice<StripPosition>(page,
                                 {{"Near the pointer (default)", StripPosition::Pointer},
                                  {"Always at the top", StripPosition::Top},
                                  {"Always at the bottom", StripPosition::Bottom}},
                                 [](const Preferences& p) { return p.strip_position; },
                                 [](PreferencesPatch& patch, StripPosition value) { patch.strip_position = value; }));
  // Affects one key and not the general style: with context_menu at Win11 and this switch on, a
  // right-click opens the compact menu while Shift+F10 opens the classic one.
  append_switch_row(menu, page,
                    {"Shift+F10 opens the classic menu",
                     "When on, Shift+F10 opens the Windows 10 menu. When off, it opens the same menu as a right-click "
                     "and the Menu key, as in Windows 11.",
                     "shift f10 keyboard key context menu right-click classic windows 10 11 compact show more "
                     "options"},
                    TW_BOOL_FIELD(shift_f10_classic));
  // Covers the menu entries only. As the text promises that the shortcuts still work, code that
  // runs these commands from the keyboard must not depend on own_menu_commands.
  append_switch_row(
      menu, page,
      {"Show Tidewell's own commands in menus",
       "Adds commands Windows doesn't have to the right-click menus and See more (…), such as Duplicate, Extract "
       "here, Calculate folder size, Cache this folder for search, Safely remove and Select items matching…. Off, the "
       "menus list only Windows 11's commands. Their keyboard shortcuts still work.",
       "context menu right-click see more extra own commands duplicate extract here compare show target calculate "
       "folder size cache search sign out safely remove disks select items matching rename items windows"},
      TW_BOOL_FIELD(own_menu_commands));
  append_switch_row(
      menu, page,
      {"Commands from other Linux file managers",
       "Adds New folder with selection (Ctrl+Alt+N), as in GNOME Files, to the classic right-click menu, and Add "
       "action…, as in Thunar, to the Service actions dialog. Off, neither is offered, as in Windows 11.",
       "new folder with selection ctrl alt n nautilus gnome files thunar custom actions add action service actions "
       "extra more commands linux"},
      TW_BOOL_FIELD(linux_file_manager_commands));
  GtkWidget* configure = setting_icon_button(translate("Configure…"), "Settings");
  // As the action is found by name through the window, this button needs no handler and no
  // reference to the page. Renaming the action where it is registered means changing this string
  // too; the compiler will not notice a mismatch, and GTK would leave the button insensitive.
  gtk_actionable_set_action_name(GTK_ACTIONABLE(configure), "win.manage-service-actions");
  append_button_row(menu,
                    {"Service actions",
                     "Choose which installed programs and scripts the right-click menu offers under Service actions, "
                     "or add your own. The classic menu's Configure service actions… opens the same list.",
                     "service actions service menus scripts nautilus kde programs commands configure enable trust "
                     "add action right-click context menu"},
                    configure);
  gtk_box_append(body, GTK_WIDGET(menu));

  TwSettingsGroup* other = SettingsGroup::create(translate("Toolbar and other menus"));
  append_switch_row(other, page,
                    {"Show more items in the tab menu",
                     "Adds Move tab to new window, Move tab to window… and Open windows… to the menu you get when you "
                     "right-click a tab. Off, the tab menu looks like Windows 11's.",
                     "tab menu right-click move tab new window open windows extra more items windows"},
                    TW_BOOL_FIELD(more_tab_menu_items));
  // One field governs both entries of the View menu, so they appear and disappear together.
  append_switch_row(other, page,
                    {"Show Folder tree and Terminal in the View menu",
                     "The View menu lists Folder tree, a tree of folders under the navigation pane, and Terminal, "
                     "which opens a terminal in the folder shown. Off: it lists neither, as in Windows.",
                     "view menu folder tree terminal console panel items extra more windows"},
                    TW_BOOL_FIELD(folder_tree_and_terminal_in_view_menu));
  // A single field covers two menus, the Sort menu and the one on the column titles. Giving them
  // separate switches would take a second field in Preferences and a change wherever this one is
  // read.
  append_switch_row(
      other, page,
      {"Show more items in the Sort and column menus",
       "Sort lists Folders first, and Permissions and User group under More; the menu you get when you right-click "
       "the column titles lists File extension, Owner and Permissions. Off: these menus look like Windows 11's, "
       "folders always come first, and those columns are under More... while hidden.",
       "sort menu folders first more permissions user group owner column titles header details columns extra items "
       "windows"},
      TW_BOOL_FIELD(more_sort_and_column_items));
  append_switch_row(other, page,
                    {"Show Select items matching… in the … menu",
                     "Adds Select items matching…, which selects the items whose names match a pattern, to the "
                     "command bar's … menu. Off, the … menu looks like Windows 11's.",
                     "select items matching pattern wildcard more options menu command bar windows"},
                    TW_BOOL_FIELD(select_matching_in_more_menu));
  gtk_box_append(body, GTK_WIDGET(other));
  return section;
}

// Two groups, split by what "on" means. In the first, on means that a question is asked; in the
// second, on means that a launcher starts without one.
TwSettingsSection* build_confirmations_section(TwSettingsPage* page) {
  TwSettingsSection* section = SettingsSection::create(
      "Confirmations", "What Tidewell asks before it deletes, runs or closes.", false);
  GtkBox* body = SettingsSection::body(section);
  TwSettingsGroup* ask = SettingsGroup::create(translate("Ask before…"));
  append_switch_row(ask, page,
                    {"Moving items to the Recycle Bin",
                     "Off: Delete moves the selection to the Recycle Bin at once; Undo brings it back.",
                     "ask before moving items to the recycle bin confirm confirmation trash delete recycle bin "
                     "question warning"},
                    TW_BOOL_FIELD(confirm_trash));
  append_switch_row(ask, page,
                    {"Deleting permanently", "Shift+Delete, and items on drives without a Recycle Bin.",
                     "ask before deleting permanently confirm confirmation permanent delete shift question warning"},
                    TW_BOOL_FIELD(confirm_delete));
  append_switch_row(ask, page,
                    {"Emptying the Recycle Bin", "Everything in it is deleted permanently.",
                     "ask before emptying the recycle bin confirm confirmation empty trash recycle bin question "
                     "warning"},
                    TW_BOOL_FIELD(confirm_empty_trash));
  append_switch_row(ask, page,
                    {"Closing a window with several tabs", "Closing the window closes all of its tabs.",
                     "ask before closing a window with several tabs confirm confirmation close window tabs quit "
                     "question warning"},
                    TW_BOOL_FIELD(confirm_close_tabs));
  // Off does not mean running without a question: by its text, a script then opens in the editor
  // and nothing runs, while programs and AppImages go on asking. Code that reads
  // ask_to_run_programs must therefore not take false as permission to start something.
  append_switch_row(ask, page,
                    {"Running programs and scripts",
                     "Off: opening a script shows it in its editor, and nothing runs. Programs and AppImages always "
                     "ask.",
                     "ask whether to run programs and scripts confirm execute run program script executable launcher "
                     "open"},
                    TW_BOOL_FIELD(ask_to_run_programs));
  gtk_box_append(body, GTK_WIDGET(ask));
  TwSettingsGroup* launchers = SettingsGroup::create(translate("Launchers"));
  // The sense is the opposite of the group above, so this row has a group of its own. On lets the
  // launcher of an installed app start at once; off opens it in the editor. Launchers from
  // elsewhere are outside this switch and still ask.
  append_switch_row(launchers, page,
                    {"Run installed apps' launchers on double-click",
                     "Like Windows: a shortcut to an installed app starts it. Off: it opens in its editor. Other "
                     "launchers still ask before they run.",
                     "run installed apps launchers double click desktop entry shortcut application start execute "
                     "trust windows"},
                    TW_BOOL_FIELD(run_installed_launchers));
  gtk_box_append(body, GTK_WIDGET(launchers));
  return section;
}

// The second group is built by the caller and only placed here. It must be a valid widget without
// a parent, as gtk_box_append() refuses a child that already sits in another container, so the
// same group cannot be given to two sections.
TwSettingsSection* build_archives_section(TwSettingsPage* page, TwSettingsGroup* from_other_apps) {
  TwSettingsSection* section =
      SettingsSection::create("ZIP & archives", "How ZIP, TAR, 7z, RAR and ISO archives open.", false);
  GtkBox* body = SettingsSection::body(section);
  TwSettingsGroup* opening = SettingsGroup::create(translate("Opening archives"));
  append_switch_row(
      opening, page,
      {"Open archives as folders",
       "Browse ZIP, TAR, 7z and RAR archives and ISO disc images (.tar, .tar.gz, .tar.bz2, .tar.xz, .tar.zst, .7z, "
       ".rar, .iso) inside Tidewell, read-only. RAR needs libarchive-tools (bsdtar) or unar. Off, they open in their "
       "default application.",
       "zip tar gz 7z 7-zip rar iso disc image archive compressed browse extract"},
      TW_BOOL_FIELD(browse_archives));
  // Created before its row is appended, because the function below needs the widget to refer to.
  // The stored value is the enumerator: "In a pop-up window" writes zip_opening =
  // ZipOpening::Window.
  GtkWidget* choice = bind_choice<ZipOpening>(
      page, {{"Like a folder (default)", ZipOpening::Folder}, {"In a pop-up window", ZipOpening::Window}},
      [](const Preferences& p) { return p.zip_opening; },
      [](PreferencesPatch& patch, ZipOpening value) { patch.zip_opening = value; });
  // Greyed while archives are not browsed; the stored choice stays.
  auto follow = [weak_page = WeakObject<TwSettingsPage>(page), weak = WeakObject<GtkWidget>(choice)] {
    // Both references are weak because the page is given this function as a refresher further
    // down. Strong ones would have the page hold a function that holds the page, and neither would
    // ever be freed.
    Ref<TwSettingsPage> page = weak_page.lock();
    Ref<GtkWidget> widget = weak.lock();
    // If either is gone there is nothing left to update, so the function stops before it touches a
    // widget or reads the preferences.
    if (!page || !widget) return g_debug("Failed to upgrade `choice`");
    // Reads the preference anew on each run instead of capturing it. With browse_archives false
    // the choice is greyed, with true it can be used; zip_opening is not written in either case,
    // so the earlier pick is back when archives are browsed again.
    gtk_widget_set_sensitive(widget.get(), SettingsPage::preferences(page.get()).browse_archives);
  };
  {
    // The inner braces limit this object to the first run of follow(): it is destroyed at the
    // closing brace, before the refresher is registered. Later runs are not covered by it.
    SyncingControls syncing(page);
    // Sets the state once while the section is being built. Otherwise, with archive browsing
    // already off, the choice would start out usable and stay so until the first refresh.
    follow();
  }
  // Registers the same function for later refreshes of the page's values, so that the choice goes
  // on following the switch above it. Without this, the state from the first run would remain
  // however browse_archives changed.
  SettingsPage::add_value_refresher(page, follow);
  append_setting_row(opening,
                     {"Double-clicking a ZIP",
                      "Like a folder opens a ZIP in the tab, as Windows Explorer does: browse it with the address "
                      "bar, Back and Up, copy or drag files out, and Extract all from the bar. In a pop-up window "
                      "shows it over the tab.",
                      "open zip files zip open folder window pop-up compressed explorer browse double click"},
                     choice);
  gtk_box_append(body, GTK_WIDGET(opening));
  // Comes after the group built here, so it is shown at the end of the section. From here on the
  // box owns it.
  gtk_box_append(body, GTK_WIDGET(from_other_apps));
  return section;
}

}  // namespace tw
