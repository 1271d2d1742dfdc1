/*
 * Fills the Files & folders settings with six groups of rows, each made by its own helper that
 * creates a TwSettingsGroup, appends rows from top to bottom and returns it.
 * build_files_and_folders_section() calls the helpers and places the groups in one section. The
 * code holds no setting values itself: a switch or choice row is given a way to read its field
 * from Preferences and a way to write it into a PreferencesPatch. Rows made by view_row() are tied
 * to a flag of ViewOptions instead. Two further rows carry buttons, one naming a window action and
 * one opening a settings subpage.
 */
#include "tw-app/settings_page/files_folders.hpp"

#include <cstdint>

#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/settings_page/bindings.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/settings/model/copy_verify.hpp"

namespace tw {

namespace {

// The switch is on while the setting is off.
#define TW_INVERTED_ROW(field)                   \
  [](const Preferences& p) { return !p.field; }, \
      [](PreferencesPatch& patch, bool on) { patch.field = !on; }

// Appends a switch for a setting kept in ViewOptions rather than in Preferences. The flag is a
// pointer to a member, such as &ViewOptions::show_previews, so one function serves every view
// option and the caller only names the field. A field of Preferences cannot be passed here; those
// go through append_switch_row() with a reader and a writer.
void view_row(TwSettingsGroup* group, TwSettingsPage* page, const RowText& text,
              ViewOptionFlag flag) {
  append_setting_row(group, text, bind_view_option_switch(page, flag));
}

// Four of the five switches store their field as it reads; the extensions row stores the opposite
// of what it shows. The last row is a button, because its options live in a dialog of their own.
TwSettingsGroup* folder_views(TwSettingsPage* page) {
  TwSettingsGroup* g = SettingsGroup::create(translate("Folder views"));
  append_switch_row(g, page,
                    {"Remember each folder's view settings",
                     "Each folder keeps its own layout, sorting and grouping; off, every folder "
                     "shares one. Also in Folder Options.",
                     "remember each folder's view properties per folder display style layout sort "
                     "group remember global folder options"},
                    TW_BOOL_FIELD(per_folder_views));
  append_switch_row(
      g, page,
      {"Show hidden files, folders, and drives",
       "Items whose names start with a dot show in every folder. View > Show > Hidden items and "
       "Folder Options change it too.",
       "show hidden items hidden files dot files dotfiles invisible ctrl+h folder options"},
      TW_BOOL_FIELD(show_hidden));
  // The title says "Hide" but the field says "show", hence the inverted pair. With show_extensions
  // true the reader returns false and the switch is off; turning it on writes show_extensions =
  // false. The macro expands to two lambdas with a comma between them, so it fills both the reader
  // and the writer argument. With TW_BOOL_FIELD the row would do the reverse of its title.
  append_switch_row(
      g, page,
      {"Hide extensions for known file types",
       "“Notes.txt” shows as “Notes”, as in Windows. View > Show > File name extensions and Folder "
       "Options change it too.",
       "show file name extensions file extensions suffix type known types folder options"},
      TW_INVERTED_ROW(show_extensions));
  append_switch_row(
      g, page,
      {"Mark items you can't change with a lock",
       "Files and folders you can't change show a small lock on their icon. Off, they look like "
       "any other item, as in Windows 11.",
       "lock emblem overlay read-only readonly permissions write protected icon badge windows"},
      TW_BOOL_FIELD(lock_emblems));
  append_switch_row(
      g, page,
      {"Sort folder shortcuts with folders",
       "Symbolic links to folders appear above files with regular folders when Folders first is "
       "on. Off: they sort among files, as in Windows 11.",
       "sort folder shortcuts symbolic links symlinks folders first above files order windows"},
      TW_BOOL_FIELD(sort_folder_shortcuts_with_folders));
  GtkWidget* options = setting_icon_button(translate("Open Folder Options"), 107);
  // The button has no click handler and needs no pointer to the page: GTK looks the action up
  // through the button's ancestors, where the "win" prefix belongs to the window. The name must
  // match an action registered there, since GTK leaves a button insensitive while its action
  // cannot be found.
  gtk_actionable_set_action_name(GTK_ACTIONABLE(options), "win.folder-options");
  // The closing true marks a control that shows its own text and is described by the row's texts;
  // view_row() and the choice rows leave that argument at its default.
  append_setting_row(
      g,
      {"Folder Options",
       "The rest of File Explorer's folder options: browsing folders in one window or several, "
       "privacy, the status bar, pop-up descriptions, typing into the search box, and Apply to "
       "Folders. Also in … > Options.",
       "folder options file explorer options folder and search options open each folder in its own "
       "window single-click double-click show recently used files frequently used folders status "
       "bar pop-up description infotips tooltips preview handlers preview pane always show icons "
       "never thumbnails check boxes when typing into list view search box always search file "
       "names and contents clear file explorer history apply to folders reset folders restore "
       "defaults"},
      options, true);
  return g;
}

// Mixes three kinds of rows: switches on Preferences, one view option, and a button that leads to
// a subpage. The title is translated with a context, so that "Details" as a group heading can get
// a different translation from the same word used elsewhere.
TwSettingsGroup* details(TwSettingsPage* page) {
  TwSettingsGroup* g = SettingsGroup::create(translate_in_context("settings group", "Details"));
  // Inverted, because the field records the absolute form while the row offers the relative one:
  // absolute_dates = false shows as on, and switching the row off writes absolute_dates = true.
  append_switch_row(
      g, page,
      {"Relative dates (Today, Yesterday)",
       "Show “Today” and “Yesterday” with the time; off, every date is shown in full.",
       "relative dates date modified time today yesterday absolute short format column"},
      TW_INVERTED_ROW(absolute_dates));
  // The one row of this group stored in ViewOptions. Code that reads the item count setting has to
  // look there, not in Preferences with its neighbours.
  view_row(g, page,
           {"Show the number of items in folders",
            "The Size column says how many items a folder on this computer holds.",
            "details folder size count items contents"},
           &ViewOptions::count_folder_items);
  append_switch_row(
      g, page,
      {"Expandable folders in Details",
       "In the details view, a folder's arrow lists its contents beneath it.",
       "expandable folders tree expand collapse arrow chevron details subfolders nested"},
      TW_BOOL_FIELD(expandable_folders));
  append_switch_row(g, page,
                    {"Item check boxes",
                     "Each item has a check box that selects it while keeping the others, as in "
                     "Windows. Also under View.",
                     "check box checkbox select multiple toggle hover selection marker plus minus "
                     "item windows explorer"},
                    TW_BOOL_FIELD(selection_marker));
  // Kept in a field separate from selection_marker, the row above. Nothing here links the two
  // controls, so switching the check boxes off leaves this choice as it was for when they come
  // back.
  append_switch_row(
      g, page,
      {"Show check boxes only while Ctrl is held",
       "Item check boxes stay out of the way until you hold Ctrl to pick several items. Turn this "
       "off to show them whenever you point at an item, as in Windows.",
       "check box checkbox ctrl control key hold hover show hide select multiple"},
      TW_BOOL_FIELD(item_checks_on_ctrl));
  append_switch_row(g, page,
                    {"Details pane options menu",
                     "Right-click the details pane to choose its fields, make it describe the item "
                     "under the pointer, condense dates or play audio and video by themselves. "
                     "Off, the pane has no menu and shows everything, as in Windows.",
                     "details pane preview pane right-click menu options fields hover pointer "
                     "condensed dates auto play audio video windows"},
                    TW_BOOL_FIELD(details_pane_options_menu));
  append_switch_row(
      g, page,
      {"Show Git status and branch in repositories",
       "In a folder of a Git repository on this computer, the Details view adds a Git status "
       "column (Modified, Added, Untracked, Deleted, Renamed, Conflicted or Ignored) and the "
       "status bar shows the branch; click the branch to copy its name. Uses the installed git "
       "program. Off, as in Windows, git never runs.",
       "git repository branch status modified untracked staged ignored conflict commit version "
       "control developer column"},
      TW_BOOL_FIELD(show_git_status));
  GtkWidget* sizes = page_chevron_button("How sizes are counted");
  // Connected with g_signal_connect_data() because the handler's data is a heap object that needs
  // a matching delete: GLib calls the destroy function once the handler is disconnected, which
  // also happens when the button is destroyed. The data is a weak reference, as a strong one would
  // let the button keep the page alive. The unary plus turns each captureless lambda into the
  // plain function pointer that the C interface expects.
  g_signal_connect_data(
      sizes, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
        // The weak reference becomes a strong one for the length of the click, so the page cannot
        // go away while show() is running. The result is null if the page is already gone.
        Ref<TwSettingsPage> page = static_cast<WeakObject<TwSettingsPage>*>(data)->lock();
        // A click that outlives the page ends here with a debug message and no navigation.
        // Returning the g_debug() call is allowed because both it and the handler yield void.
        if (!page) return g_debug("Failed to upgrade `page`");
        // Only the subpage is named; the other parts of the target, if it has some, keep their
        // defaults.
        SettingsNavigation::show(page.get(), SettingsTarget{SettingsSubpage::FolderSizes});
      }),
      new WeakObject<TwSettingsPage>(page),
      +[](gpointer data, GClosure*) { delete static_cast<WeakObject<TwSettingsPage>*>(data); },
      GConnectFlags(0));
  append_setting_row(
      g,
      {"How sizes are counted",
       "Right-click a folder → Calculate folder size. Results last for this session. This page "
       "explains logical file bytes, the space on disk, what a scan skips, and its limits.",
       "calculate folder sizes scans run on demand outside the browsing worker pool compressed zfs "
       "logical bytes size on disk space snapshot usage links nested filesystem mounts snapshot "
       "collections 1 million entries 5 minutes partial total cancel recalculate"},
      sizes, true);
  return g;
}

// The only group here created as foldable. Its first row is a field of Preferences; the six after
// it are flags of ViewOptions, so the group writes to two different stores.
TwSettingsGroup* previews(TwSettingsPage* page) {
  TwSettingsGroup* g = SettingsGroup::create_foldable(translate("Previews and thumbnails"));
  append_switch_row(
      g, page,
      {"Press Space to quick-preview files",
       "Space shows the item with focus over the window: pictures, videos, text, code, tables, "
       "fonts, PDFs and archives. Space or Esc closes it, the arrow keys go to the next item. Off: "
       "Space only selects, as in Windows.",
       "quick look quicklook preview space bar spacebar peek glance viewer overlay popup"},
      TW_BOOL_FIELD(space_quick_preview));
  view_row(
      g, page,
      {"Show previews", "Pictures, videos and documents show their contents instead of an icon.",
       "thumbnails thumbnail image photo preview icons cache"},
      &ViewOptions::show_previews);
  view_row(g, page,
           {"Show thumbnails in network folders",
            "On by default, as in Windows. Turn off to show type icons for files on shares, "
            "servers, phones and cameras, which is faster on slow connections.",
            "show previews in network folders thumbnails remote network smb nas sftp phone camera "
            "also icons slow connection"},
           &ViewOptions::remote_previews);
  // This flag works against its neighbours: on means fewer previews, since it is stored as "skip"
  // and bound without inversion. Turning the row on sets skip_large_previews to true, while
  // turning on the rows around it allows more previews.
  view_row(g, page,
           {"Skip very large files",
            "Pictures and documents larger than 50 MB keep their icon. Videos always show a frame.",
            "skip previews of large files thumbnails size limit big files"},
           &ViewOptions::skip_large_previews);
  // This and the next two rows are separate flags by type of file, independent of show_previews.
  // They are not greyed when previews are switched off, and each keeps its own value.
  view_row(g, page,
           {"Pictures", "Photos, drawings and other images.",
            "preview pictures thumbnails types plugins jpeg png images"},
           &ViewOptions::preview_pictures);
  view_row(g, page,
           {"Videos", "A frame of each video, made by the desktop's thumbnailer.",
            "preview videos thumbnails types plugins movies films"},
           &ViewOptions::preview_videos);
  view_row(g, page,
           {"Documents and other files",
            "PDFs, office documents, fonts and every other type the desktop can preview.",
            "preview documents and other files thumbnails types plugins pdf office fonts"},
           &ViewOptions::preview_documents);
  return g;
}

// Two rows offer a list of values through bind_choice(); the rest are switches. What "on" means
// varies from row to row: by their texts, recycling replaced files departs from Windows when on,
// while restoring over the original and deleting permanently from removable drives follow it when
// on. Read the description before changing a default or a title.
TwSettingsGroup* copying(TwSettingsPage* page) {
  TwSettingsGroup* g = SettingsGroup::create(translate("Copying, moving and deleting"));
  // Each entry pairs a label with the enumerator it stores, so picking "Quick (size and date)"
  // writes copy_verify = CopyVerify::Quick. The labels can be reworded or put in another order
  // without changing what is stored. The word "(default)" is part of the label only and sets
  // nothing; if the default in Preferences changes, the label has to change with it.
  append_setting_row(
      g,
      {"Verify copied files",
       "Checks each copied file before it takes its name. Quick compares its size and date with "
       "the original's; Full reads it back from the destination and compares every byte. A copy "
       "that does not match is not kept, and you can try again. Off, as in Windows.",
       "verify check checksum hash blake3 integrity compare read back corrupt corruption copy move "
       "paste size date contents"},
      bind_choice<CopyVerify>(
          page,
          {{"Off (default)", CopyVerify::Off},
           {"Quick (size and date)", CopyVerify::Quick},
           {"Full (read back and check contents)", CopyVerify::Full}},
          [](const Preferences& p) { return p.copy_verify; },
          [](PreferencesPatch& patch, CopyVerify v) { patch.copy_verify = v; }));
  // The number stored is the one in the label: "25 MB/s" writes 25 to copy_speed_limit_mib. Zero
  // is reserved for "Unlimited", so code that reads the field has to treat it as no limit and not
  // as a speed of nothing. The type argument is spelled out because the bare literals would be
  // plain int, while the reader and the writer use std::uint32_t.
  append_setting_row(
      g,
      {"Copy speed limit",
       "Copies, and moves to another drive, write at most this fast, so a slow network or drive "
       "stays usable meanwhile. Unlimited, as in Windows.",
       "copy speed limit throttle bandwidth rate mb/s slow network nas share drive move paste "
       "background"},
      bind_choice<std::uint32_t>(
          page,
          {{"Unlimited (default)", 0},
           {"10 MB/s", 10},
           {"25 MB/s", 25},
           {"50 MB/s", 50},
           {"100 MB/s", 100},
           {"250 MB/s", 250}},
          [](const Preferences& p) { return p.copy_speed_limit_mib; },
          [](PreferencesPatch& patch, std::uint32_t v) { patch.copy_speed_limit_mib = v; }));
  // Concerns the old file at the destination, not the one being copied. It is a separate field
  // from confirm_trash in the Confirmations section, which is about asking before a delete.
  append_switch_row(
      g, page,
      {"When replacing a file, move the old one to the Recycle Bin",
       "Replace in a copy, move or restore keeps the old file in the Recycle Bin, so Undo can "
       "bring it back. Off: the new file overwrites it, as in Windows, and it is gone.",
       "replace overwrite file conflict copy move paste drag restore recycle bin trash undo old "
       "replaced keep windows"},
      TW_BOOL_FIELD(recycle_replaced_files));
  append_switch_row(
      g, page,
      {"Restore over the original (Windows)",
       "Previous Versions' Restore copies the version back over the item, asking before it "
       "replaces anything, as in Windows. Off: Restore asks where to put a copy, and the item is "
       "never touched.",
       "previous versions restore snapshot shadow copy overwrite original replace windows"},
      TW_BOOL_FIELD(restore_over_original));
  append_switch_row(
      g, page,
      {"Allow Linux file name characters when renaming",
       "Names you type may contain : * ? \" < > | as Linux allows, when renaming in place, in the "
       "Rename dialog and in Properties alike. Such a name cannot be copied to a Windows share or "
       "a USB drive as it is. Off, these are refused as in Windows.",
       "rename name characters colon asterisk question mark quote pipe forbidden invalid linux "
       "windows balloon"},
      TW_BOOL_FIELD(allow_linux_name_characters));
  append_switch_row(
      g, page,
      {"Add “ - Shortcut” to new shortcuts",
       "Shortcuts made by dragging, Create shortcut or Send to are named “Report - Shortcut”, as "
       "in Windows. Off: they keep the item's own name and add (2) only when that name is taken.",
       "shortcut suffix symbolic link symlink drag alt drop send to desktop create shortcut name "
       "naming windows"},
      TW_BOOL_FIELD(shortcut_suffix));
  // Switched on, this is the destructive choice: the text promises deletion for good after a
  // question. The field has the same sense as the title, so it must not be given the inverted
  // pair.
  append_switch_row(
      g, page,
      {"Delete files on removable drives permanently (like Windows)",
       "Delete on a USB stick or SD card asks, then deletes for good. Off: the items go to the "
       "drive's own Recycle Bin and keep using its space until it is emptied.",
       "delete permanently removable drive usb stick sd card memory card recycle bin trash space "
       "windows erase"},
      TW_BOOL_FIELD(delete_removable_permanently));
  return g;
}

// Two independent switches, one for each direction: the first changes what Paste does with a
// picture, the second what Copy and Cut put on the clipboard. With both off, the behaviour
// described is that of Windows.
TwSettingsGroup* clipboard(TwSettingsPage* page) {
  TwSettingsGroup* g = SettingsGroup::create(translate("Clipboard"));
  append_switch_row(g, page,
                    {"Paste pictures as new files",
                     "Paste in a folder saves a copied picture, such as a screenshot, as a new "
                     "image file. Off: Paste is unavailable for a picture, as in Windows.",
                     "paste picture image screenshot clipboard png new file ctrl+v save"},
                    TW_BOOL_FIELD(paste_pictures_as_files));
  append_switch_row(g, page,
                    {"Also copy paths as text",
                     "Copy and Cut also put the items' paths on the clipboard, so a terminal or "
                     "text editor pastes them. Off: only the files are copied, as in Windows; Copy "
                     "as path still copies paths.",
                     "copy cut paths text clipboard terminal editor plain ctrl+c paste location"},
                    TW_BOOL_FIELD(copy_paths_as_text));
  return g;
}

// Four switches, each offering a whole feature rather than adjusting one. Unlike the other groups,
// this one also has its visibility set up before it is returned.
TwSettingsGroup* power_tools(TwSettingsPage* page) {
  TwSettingsGroup* g = SettingsGroup::create(translate("Power tools"));
  append_switch_row(
      g, page,
      {"Offer Bulk Rename for multiple selected items",
       "With several items selected, the right-click menu and … offer Bulk rename…, and "
       "Ctrl+Shift+F2 opens it: a template with numbers and dates, find and replace with regular "
       "expressions, a case change and a live preview. F2 still gives them one numbered name, as "
       "in Windows. Off, Bulk rename is gone, as in Windows.",
       "bulk rename batch multiple several items template regex regular expression find replace "
       "case number counter date prefix suffix preview power tools"},
      TW_BOOL_FIELD(advanced_bulk_rename));
  append_switch_row(
      g, page,
      {"Colour tags",
       "Mark files and folders on this computer with a colour: a dot by the name, the Tags column, "
       "Tags in the right-click menu and the navigation pane, and tag:red in searches. Tags are "
       "kept with the file, as KDE keeps them. Off, as in Windows 11, no tag shows.",
       "colour color tags tag label labels mark dot red orange yellow green blue purple gray grey "
       "xattr baloo power tools"},
      TW_BOOL_FIELD(colour_tags));
  append_switch_row(g, page,
                    {"File organizer rules",
                     "\"…\" offers Organize folder… in local folders: rules move or copy files by "
                     "name, size, age or kind, after a preview, and one Undo puts them back. "
                     "Windows has no organizer. Nothing ever moves on its own.",
                     "organizer organize rules sort tidy downloads move copy files automatically "
                     "suggestion extension pattern regex age size kind date folders preview undo"},
                    TW_BOOL_FIELD(file_organizer));
  append_switch_row(g, page,
                    {"Show Analyze disk usage in menus",
                     "Offer Analyze disk usage… for folders and drives: what takes the most space, "
                     "biggest first, beside a treemap",
                     "disk usage analyzer analyse space treemap biggest largest files folders du "
                     "baobab filelight"},
                    TW_BOOL_FIELD(disk_usage_analyzer));
  // These two calls come after the last row: the first asks for the group to be hidden when empty,
  // the second brings its visibility up to date. Moved above the appends, the update would look at
  // a group that has no rows yet.
  SettingsGroup::hide_when_empty(g);
  SettingsGroup::update_visibility(g);
  return g;
}

#undef TW_INVERTED_ROW

}  // namespace

// Returns a finished section that the caller still has to place. The page is handed on to every
// helper, because the rows bind their controls to it.
TwSettingsSection* build_files_and_folders_section(TwSettingsPage* page) {
  (void)SettingsPage::context(page);
  // The title and description are passed as plain English, whereas the groups' titles go through
  // translate() before they are handed over.
  TwSettingsSection* section = SettingsSection::create(
      "Files & folders", "Views, previews, file transfers, clipboard, and power tools.", false);
  GtkBox* body = SettingsSection::body(section);
  // The order in the braces is the order on the page. A braced list is evaluated from left to
  // right, and all six groups exist before the first is appended, so a helper cannot rely on an
  // earlier group already being in the body. Appending hands each group to the box, which then
  // owns it.
  for (TwSettingsGroup* group : {folder_views(page), details(page), previews(page), copying(page),
                                 clipboard(page), power_tools(page)})
    gtk_box_append(body, GTK_WIDGET(group));
  return section;
}

}  // namespace tw
