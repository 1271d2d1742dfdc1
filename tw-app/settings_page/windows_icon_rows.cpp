/*
 * Builds the switch and three source rows that let the user point the app at icon files, an icons
 * folder and a symbol font. A click on a choose button opens a file dialog and returns at once;
 * the answer arrives later in on_chosen, which runs the Chosen callback if the page still exists.
 * That callback turns the answer into paths and saves them as a patch, as Clear does with an empty
 * value. Refreshers and status watchers then bring the labels and the Clear buttons in line with
 * the preferences.
 */
#include "tw-app/settings_page/windows_icon_rows.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tw-app/settings_page/bindings.hpp"
#include "tw-app/settings_page/icon_rows.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

namespace {

// A page that is not inside a window gives null, which GtkFileDialog takes as having no parent.
GtkWindow* dialog_parent(TwSettingsPage* page) {
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(page));
  return root != nullptr && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
}

// A suffix matches in any case, where a pattern would need every mix of cases spelt out.
GtkFileFilter* suffix_filter(const std::string& name, std::initializer_list<const char*> suffixes) {
  // The caller owns the new filter. Suffixes are given without a dot and match the end of the
  // name, so "mun" covers imageres.dll.mun and IMAGERES.DLL.MUN alike.
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, name.c_str());
  for (const char* suffix : suffixes) gtk_file_filter_add_suffix(filter, suffix);
  return filter;
}

// Takes the filter; without one the dialog shows every file.
GtkFileDialog* choice_dialog(const std::string& title, GtkFileFilter* filter) {
  GtkFileDialog* dialog = gtk_file_dialog_new();
  gtk_file_dialog_set_title(dialog, title.c_str());
  gtk_file_dialog_set_modal(dialog, TRUE);
  if (filter == nullptr) return dialog;
  GListStore* filters = g_list_store_new(GTK_TYPE_FILE_FILTER);
  g_list_store_append(filters, filter);
  gtk_file_dialog_set_filters(dialog, G_LIST_MODEL(filters));
  gtk_file_dialog_set_default_filter(dialog, filter);
  // The list and the dialog hold their own references by now, so both local ones can go; the
  // reference the caller passed in is spent here.
  g_object_unref(filter);
  g_object_unref(filters);
  return dialog;
}

// A local path that is UTF-8, the only form the settings keep.
std::optional<std::string> local_text_path(GFile* file) {
  char* path = g_file_get_path(file);
  if (path == nullptr) return std::nullopt;
  std::optional<std::string> text;
  // File names on Unix-like systems are plain bytes, so the path of an existing file can still
  // fail this test and then gives no value.
  if (g_utf8_validate(path, -1, nullptr)) text = path;
  g_free(path);
  return text;
}

using Chosen = std::function<void(TwSettingsPage*, GObject* dialog, GAsyncResult* result)>;
// Carries one dialog's state across the wait. It is allocated when the dialog opens and owned by
// on_chosen once the answer comes; the weak page lets Settings be closed meanwhile.
struct Choosing {
  WeakObject<TwSettingsPage> page;
  Chosen chosen;
};

void on_chosen(GObject* dialog, GAsyncResult* result, gpointer data) {
  // Takes ownership first, so the bundle is freed on each way out.
  std::unique_ptr<Choosing> choosing(static_cast<Choosing*>(data));
  Ref<TwSettingsPage> page = choosing->page.lock();
  if (!page) {
    // The dialog's answer is still taken, so that nothing is left pending.
    g_debug("Failed to upgrade `page`");
    return;
  }
  // The locked reference keeps the page alive until the callback returns, so callbacks can use the
  // plain pointer.
  choosing->chosen(page.get(), dialog, result);
}

void choose_icon_files(TwSettingsPage* page) {
  GtkFileDialog* dialog = choice_dialog(translate("Choose Windows icon files"), windows_icon_files_filter());
  gtk_file_dialog_open_multiple(
      dialog, dialog_parent(page), nullptr, on_chosen,
      new Choosing{WeakObject<TwSettingsPage>(page), [](TwSettingsPage* page, GObject* dialog, GAsyncResult* result) {
                     GListModel* files = gtk_file_dialog_open_multiple_finish(GTK_FILE_DIALOG(dialog), result, nullptr);
                     // Null stands for a cancelled dialog as well as a failed one, since no error
                     // is asked for; both leave the setting alone.
                     if (files == nullptr) return;
                     TextList paths;
                     for (guint i = 0; i < g_list_model_get_n_items(files); ++i) {
                       // g_list_model_get_item returns a new reference, which adopt takes over
                       // without adding another.
                       Ref<GFile> file = Ref<GFile>::adopt(G_FILE(g_list_model_get_item(files, i)));
                       // Files without a usable path are skipped one by one: of three chosen, one
                       // of them with no local path, two are saved.
                       if (auto path = local_text_path(file.get())) paths.push_back(std::move(*path));
                     }
                     g_object_unref(files);
                     // When nothing usable remains, the earlier list stays; saving an empty one
                     // would act like Clear.
                     if (paths.empty()) return;
                     PreferencesPatch patch;
                     patch.icon_files = std::move(paths);
                     SettingsPage::change_setting(page, std::move(patch));
                   }});
  // GTK holds the dialog itself while the request is pending, so the local reference can go at
  // once.
  g_object_unref(dialog);
}

void choose_explorer_icons_folder(TwSettingsPage* page) {
  GtkFileDialog* dialog = choice_dialog(translate("Choose Windows Explorer's icons folder"), nullptr);
  gtk_file_dialog_select_folder(
      dialog, dialog_parent(page), nullptr, on_chosen,
      new Choosing{WeakObject<TwSettingsPage>(page), [](TwSettingsPage* page, GObject* dialog, GAsyncResult* result) {
                     GFile* folder = gtk_file_dialog_select_folder_finish(GTK_FILE_DIALOG(dialog), result, nullptr);
                     if (folder == nullptr) return;
                     std::optional<std::string> path = local_text_path(folder);
                     g_object_unref(folder);
                     // A folder whose path cannot be kept as UTF-8 text leaves the former one in
                     // place.
                     if (!path) return;
                     PreferencesPatch patch;
                     patch.explorer_icons = std::move(*path);
                     SettingsPage::change_setting(page, std::move(patch));
                   }});
  g_object_unref(dialog);
}

void choose_symbol_font(TwSettingsPage* page) {
  GtkFileDialog* dialog =
      choice_dialog(translate("Choose the Windows symbol font"), symbol_font_filter());
  // Opens a single file, unlike the icon files chooser, as the font setting holds one path.
  gtk_file_dialog_open(
      dialog, dialog_parent(page), nullptr, on_chosen,
      new Choosing{WeakObject<TwSettingsPage>(page), [](TwSettingsPage* page, GObject* dialog, GAsyncResult* result) {
                     GFile* font = gtk_file_dialog_open_finish(GTK_FILE_DIALOG(dialog), result, nullptr);
                     if (font == nullptr) return;
                     std::optional<std::string> path = local_text_path(font);
                     g_object_unref(font);
                     if (!path) return;
                     PreferencesPatch patch;
                     patch.symbol_font = std::move(*path);
                     SettingsPage::change_setting(page, std::move(patch));
                   }});
  g_object_unref(dialog);
}

// "Choose…" and "Clear" of a source row; the refresher moves the status line and lets "Clear" act
// only while something is chosen.
TwSettingRow* source_row(TwSettingsGroup* group, TwSettingsPage* page, const RowText& text, const char* choose_label,
                         const char* choose_class, const char* clear_class, void (*choose)(TwSettingsPage*),
                         std::function<void(PreferencesPatch&)> clear,
                         std::function<std::optional<std::string>(const Preferences&)> status,
                         std::function<bool(const Preferences&)> chosen) {
  TwSettingRow* row = SettingRow::create(text);
  GtkWidget* choose_button = setting_button(translate(choose_label), ButtonStyle::Bordered);
  GtkWidget* clear_button = setting_button(translate("Clear"), ButtonStyle::Bordered);
  if (choose_class != nullptr) gtk_widget_add_css_class(choose_button, choose_class);
  if (clear_class != nullptr) gtk_widget_add_css_class(clear_button, clear_class);
  on_click_with_page(choose_button, page, choose);
  // The patch holds only what clear sets, so one row's Clear leaves the other sources untouched.
  // The callback is copied into the closure because it outlives this function.
  on_click_with_page(clear_button, page, [clear](TwSettingsPage* page) {
    PreferencesPatch patch;
    clear(patch);
    SettingsPage::change_setting(page, std::move(patch));
  });
  SettingRow::set_control(row, choose_button, true);
  SettingRow::set_control(row, clear_button, true);
  SettingsGroup::append(group, row);
  SettingsGroup::update_visibility(group);
  // Holds row and clear_button as plain pointers, so a widget it touches must also be in the list
  // passed to add_control_refresher.
  auto refresh = [row, clear_button, status, chosen](TwSettingsPage* page) {
    const SettingsContext& context = SettingsPage::context(page);
    // Without bound preferences there is nothing to show, so the status line and the button keep
    // their state.
    if (!context.preferences) return;
    const Preferences& prefs = SettingsPage::preferences(page);
    SyncingControls syncing(page);
    // No status text leaves the line as it was; it does not blank it.
    if (std::optional<std::string> line = status(prefs)) SettingRow::set_optional_label(row, *line);
    gtk_widget_set_sensitive(clear_button, chosen(prefs));
  };
  refresh(page);
  SettingsPage::add_control_refresher(page, {row, clear_button}, refresh);
  return row;
}

}  // namespace

GtkFileFilter* windows_icon_files_filter() {
  return suffix_filter(translate("Windows icon files"), {"dll", "mun", "exe"});
}

GtkFileFilter* symbol_font_filter() {
  return suffix_filter(translate("Fonts"), {"ttf", "otf"});
}

void append_windows_icon_rows(TwSettingsGroup* group, TwSettingsPage* page) {
  (void)SettingsPage::context(page);  // a page its window has not bound is a fault here already
  // Answers with default preferences once the page is gone or unbound, so the watchers given this
  // getter can call it later without a check of their own.
  std::function<Preferences()> prefs = [weak = WeakObject<TwSettingsPage>(page)] {
    Ref<TwSettingsPage> page = weak.lock();
    if (!page || !SettingsPage::context(page.get()).preferences) return Preferences{};
    return SettingsPage::preferences(page.get());
  };

  // The switch and the file list are separate settings: clearing the files leaves the switch on,
  // and turning it off keeps the list.
  TwSettingRow* use_files = append_switch_row(
      group, page,
      {"Icons from Windows icon files",
       "Shows folders, the standard folders, drives, Home, Gallery, This PC, Network, the Recycle Bin, Settings and "
       "common file types with the icons of Windows icon files you choose, for example imageres.dll.mun and "
       "shell32.dll.mun from a Windows installation. Tidewell includes no Windows icons: it reads the files you choose "
       "while it runs and keeps their pictures only in your cache folder. Anything the files do not have keeps "
       "Tidewell's own icon.",
       "windows icons icon files imageres shell32 dll mun exe resources folder drive recycle bin this pc home gallery "
       "look classic original"},
      TW_BOOL_FIELD(use_icon_files));
  watch_icon_files_status(SettingRow::optional_label_widget(use_files), prefs);
  // The line depends on the loaded icon set as well as on the preferences, so it has both a
  // watcher and this refresher, which follows changed settings.
  SettingsPage::add_value_refresher(page, [weak = WeakObject<TwSettingRow>(use_files), prefs] {
    Ref<TwSettingRow> row = weak.lock();
    if (!row) return g_debug("Failed to upgrade `use_files`");
    SettingRow::set_optional_label(row.get(), icon_files_status_text(prefs(), user_icon_set_status()));
  });

  (void)source_row(
      group, page,
      {"Windows icon files",
       "The .dll, .mun or .exe files the icons are read from. Only where they are is saved, never the icons. "
       "Choosing files again replaces the list.",
       "windows icons icon files choose browse imageres shell32 dll mun exe clear remove"},
      "Choose files…", nullptr, nullptr, choose_icon_files, [](PreferencesPatch& patch) { patch.icon_files = TextList{}; },
      [](const Preferences& p) { return std::optional(icon_file_names_text(p.icon_files)); },
      [](const Preferences& p) { return !p.icon_files.empty(); });

  // Clear puts an empty string in the patch and not an absent value, since an absent field asks
  // for no change.
  TwSettingRow* folder = source_row(
      group, page,
      {"Windows Explorer icons folder",
       "The folder of Windows 11 File Explorer's own command pictures (the Assets\\images folder beside File Explorer "
       "in Windows, or a copy of it), which then draw the command bar, the View menu, menu rows, pane buttons and the "
       "address bar, in their own colors, light, dark or high contrast as the app is. Only where the folder is is "
       "saved; nothing is copied. Commands it has no picture for keep their icon.",
       "windows explorer icons folder assets images svg command bar menu view details pane address bar pictures"},
      "Choose folder…", "choose-explorer-icons", "clear-explorer-icons", choose_explorer_icons_folder,
      [](PreferencesPatch& patch) { patch.explorer_icons = std::string(); },
      [](const Preferences& p) { return std::optional(explorer_icons_status_text(p, explorer_icon_status())); },
      [](const Preferences& p) { return p.explorer_icons.has_value(); });
  // This line also reports explorer_icon_status, which is not part of the preferences, hence the
  // watcher. The icon files row above has none, as its line comes from the preferences alone.
  watch_explorer_icons_status(SettingRow::optional_label_widget(folder), prefs);

  TwSettingRow* font = source_row(
      group, page,
      {"Windows symbol font",
       "The Segoe Fluent Icons font (SegoeIcons.ttf) or Segoe MDL2 Assets (segmdl2.ttf) from a Windows installation, "
       "whose glyphs then draw the command bar, menus, navigation buttons and address bar, in your theme's colors. "
       "Only where the font is is saved; it is read, never installed. Glyphs it lacks keep Tidewell's own.",
       "windows symbol font glyphs segoe fluent icons mdl2 assets segoeicons segmdl2 ttf command bar menu buttons"},
      "Choose font…", nullptr, nullptr, choose_symbol_font, [](PreferencesPatch& patch) { patch.symbol_font = std::string(); },
      [](const Preferences& p) { return std::optional(symbol_font_status_text(p, user_glyph_status())); },
      [](const Preferences& p) { return p.symbol_font.has_value(); });
  watch_symbol_font_status(SettingRow::optional_label_widget(font), prefs);
}

}  // namespace tw
