// The nine category pages and the four sub-pages of a settings page, each by its builder.
#include <array>

#include "tw-app/search/cache.hpp"
#include "tw-app/settings_page/about.hpp"
#include "tw-app/settings_page/default_apps.hpp"
#include "tw-app/settings_page/appearance.hpp"
#include "tw-app/settings_page/files_folders.hpp"
#include "tw-app/settings_page/further_categories.hpp"
#include "tw-app/settings_page/general.hpp"
#include "tw-app/settings_page/instant_search_group.hpp"
#include "tw-app/settings_page/keyboard_shortcuts.hpp"
#include "tw-app/settings_page/page_state.hpp"
#include "tw-app/settings_page/search_status_card.hpp"
#include "tw-app/settings_page/section.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

namespace {

// Builds the Search category from top to bottom: the status card, the search results group, then
// the instant search group. The card and the instant search parts are also kept in the page's
// state, so that code which has the page can reach them after they are built.
TwSettingsSection* build_search_section(TwSettingsPage* page) {
  SettingsPageState& state = *page->state;
  TwSettingsSection* search = SettingsSection::create(
      "Search", "Keep a private list of file names so searches in these folders are instant.",
      false);
  GtkBox* body = SettingsSection::body(search);
  state.search_status = SearchStatusCard::create(page);
  gtk_box_append(body, GTK_WIDGET(state.search_status));
  gtk_box_append(body, GTK_WIDGET(build_search_results_group(page)));
  // The stored object holds more than a widget, so its group member is what goes into the body.
  state.instant_search = build_instant_search_group(page);
  gtk_box_append(body, GTK_WIDGET(state.instant_search->group));
  return search;
}

// Takes no page because the section is fixed text with nothing bound to a preference. The last
// argument of create is true here and for the folder sizes page, and false for the Search
// category.
TwSettingsSection* build_troubleshooting_page() {
  TwSettingsSection* section = SettingsSection::create(
      "Zorin + Brave setup and troubleshooting",
      "Make Tidewell Zorin's file explorer and Brave's Show in folder, and undo it.", true);
  GtkBox* body = SettingsSection::body(section);
  // The loop hands translate a variable, so each literal is marked where it stands and looked up
  // later. The step numbers are part of the messages, so moving or removing a paragraph means
  // renumbering the others and their translations.
  for (const char* paragraph : {
           mark_translatable("1. Click Make Tidewell default, then Enable in Show in folder from browsers. Both "
                             "folder/SMB handlers and the optional FileManager1 service are configured for your "
                             "account."),
           mark_translatable("2. Close other file-manager windows. If Show in folder says waiting, log out of Zorin "
                             "and log back in. Tidewell does not terminate Files or Dolphin."),
           mark_translatable("3. Clicking a ZIP filename in Brave opens its ZIP handler, not your folder handler. Turn "
                             "on ZIP files in Default apps to change that association. Restart Brave after changing "
                             "it."),
           mark_translatable("4. Downloads → Show in folder is a different action. Test, in Show in folder from "
                             "browsers, checks FileManager1, not Brave or its portal. The status must show Tidewell as "
                             "the owner, not just enabled."),
           mark_translatable("5. Flatpak/Snap Brave or a remembered portal choice may still use another handler. In a "
                             "chooser, select Tidewell. Do not disable your desktop portal: file-picker dialogs remain "
                             "system dialogs."),
           mark_translatable("6. Pin the installed Tidewell folder icon to your Zorin panel. Right-click it → Open "
                             "windows… lists existing windows; New window creates another. Super+E is a separate "
                             "system keyboard shortcut; on KDE Plasma, the Default apps switch Super+E opens Tidewell "
                             "gives it to Tidewell after you log out and back in."),
       })
    gtk_box_append(body, settings_paragraph(translate(paragraph)));
  // Appended after the loop so that the note on undoing the setup closes the page.
  gtk_box_append(body, settings_note("Info", translate("Restore previous removes Tidewell's unmodified per-user "
                                                       "reveal/autostart files and restores recorded file handlers. "
                                                       "No system packages are removed.")));
  return section;
}

// Explains the folder size scan in two paragraphs and reads no setting.
TwSettingsSection* build_folder_sizes_page() {
  TwSettingsSection* section = SettingsSection::create(
      "Folder sizes", "How Calculate folder size counts a folder, and what it leaves out.", true);
  GtkBox* body = SettingsSection::body(section);
  gtk_box_append(
      body,
      settings_paragraph(translate(
          "Right-click a folder → Calculate folder size. Scans run on demand, outside the browsing "
          "worker pool. Size is the logical file bytes; Size on disk is the space the files take, "
          "which on ZFS is the compressed space. Neither is snapshot usage. Results are kept only "
          "for this window session. Recalculate to pick up later changes.")));
  // The limits of 1 million entries and 5 minutes are plain words in this message. A change to the
  // scan's own limits has to be made here by hand as well.
  gtk_box_append(body,
                 settings_paragraph(translate(
                     "Scans include hidden files, but skip links, nested filesystem mounts and "
                     "snapshot collections. Each folder is limited to 1 million entries or 5 "
                     "minutes between I/O calls. Inaccessible or excluded entries produce a "
                     "partial total. Cancel stops the active scan and any queued folders.")));
  return section;
}

}  // namespace

// Returns one section per category, each placed by the category's enum value and not by the order
// of building. A new category needs a line here as well as an entry in the sidebar's table of
// looks, which is in the same order.
std::array<TwSettingsSection*, kSettingsCategoryIds.size()> build_settings_categories(
    TwSettingsPage* page) {
  (void)SettingsPage::context(page);
  // The braces set each slot to null, so a category without a line below stays null instead of
  // holding a stray pointer.
  std::array<TwSettingsSection*, kSettingsCategoryIds.size()> sections{};
  // Returns a reference to the slot, which lets the lines below assign straight into the array. It
  // checks no range, so the enum values must run from 0 to one less than the array's size.
  auto at = [&](SettingsCategory category) -> TwSettingsSection*& {
    return sections[static_cast<std::size_t>(category)];
  };
  // Default apps first: its "From other apps" group is shown under ZIP & archives.
  DefaultAppsParts default_apps = build_default_apps_section(page);
  // Building first does not mean standing first: Default apps is the eighth entry in the table of
  // looks, so with matching enum values its section goes to index 7, while General, built next,
  // goes to 0.
  at(SettingsCategory::DefaultApps) = default_apps.section;
  at(SettingsCategory::General) = build_general_section(page);
  at(SettingsCategory::Appearance) = build_appearance_section(page);
  at(SettingsCategory::MenusAndShortcuts) = build_menus_shortcuts_section(page);
  at(SettingsCategory::FilesAndFolders) = build_files_and_folders_section(page);
  // Takes the group made along with the Default apps section, so this line can't move above that
  // call.
  at(SettingsCategory::Archives) = build_archives_section(page, default_apps.from_other_apps);
  at(SettingsCategory::Confirmations) = build_confirmations_section(page);
  // Besides returning the section, this call fills search_status and instant_search in the page's
  // state.
  at(SettingsCategory::Search) = build_search_section(page);
  at(SettingsCategory::About) = build_about_section(page);
  return sections;
}

// Works like the categories, with an array indexed by the sub-page's enum value. A sub-page
// without a line here would stay null.
std::array<TwSettingsSection*, kSettingsSubpages.size()> build_settings_subpages(
    TwSettingsPage* page) {
  std::array<TwSettingsSection*, kSettingsSubpages.size()> sections{};
  auto at = [&](SettingsSubpage subpage) -> TwSettingsSection*& {
    return sections[static_cast<std::size_t>(subpage)];
  };
  // The indexed folders and keyboard shortcuts pages are given the page, while the two between
  // them are text alone and need nothing from it.
  at(SettingsSubpage::IndexedFolders) = IndexedFoldersPage::create(page);
  at(SettingsSubpage::FolderSizes) = build_folder_sizes_page();
  at(SettingsSubpage::Troubleshooting) = build_troubleshooting_page();
  at(SettingsSubpage::KeyboardShortcuts) = build_keyboard_shortcuts_page(page);
  return sections;
}

}  // namespace tw
