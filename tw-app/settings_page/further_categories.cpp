#include "tw-app/settings_page/further_categories.hpp"

#include "tw-app/settings_page/bindings.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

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
  append_switch_row(ask, page,
                    {"Running programs and scripts",
                     "Off: opening a script shows it in its editor, and nothing runs. Programs and AppImages always "
                     "ask.",
                     "ask whether to run programs and scripts confirm execute run program script executable launcher "
                     "open"},
                    TW_BOOL_FIELD(ask_to_run_programs));
  gtk_box_append(body, GTK_WIDGET(ask));
  TwSettingsGroup* launchers = SettingsGroup::create(translate("Launchers"));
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
  GtkWidget* choice = bind_choice<ZipOpening>(
      page, {{"Like a folder (default)", ZipOpening::Folder}, {"In a pop-up window", ZipOpening::Window}},
      [](const Preferences& p) { return p.zip_opening; },
      [](PreferencesPatch& patch, ZipOpening value) { patch.zip_opening = value; });
  // Greyed while archives are not browsed; the stored choice stays.
  auto follow = [weak_page = WeakObject<TwSettingsPage>(page), weak = WeakObject<GtkWidget>(choice)] {
    Ref<TwSettingsPage> page = weak_page.lock();
    Ref<GtkWidget> widget = weak.lock();
    if (!page || !widget) return g_debug("Failed to upgrade `choice`");
    gtk_widget_set_sensitive(widget.get(), SettingsPage::context(page.get()).preferences().browse_archives);
  };
  {
    SyncingControls syncing(page);
    follow();
  }
  SettingsPage::add_value_refresher(page, follow);
  append_setting_row(opening,
                     {"Double-clicking a ZIP",
                      "Like a folder opens a ZIP in the tab, as Windows Explorer does: browse it with the address "
                      "bar, Back and Up, copy or drag files out, and Extract all from the bar. In a pop-up window "
                      "shows it over the tab.",
                      "open zip files zip open folder window pop-up compressed explorer browse double click"},
                     choice);
  gtk_box_append(body, GTK_WIDGET(opening));
  gtk_box_append(body, GTK_WIDGET(from_other_apps));
  return section;
}

}  // namespace tw
