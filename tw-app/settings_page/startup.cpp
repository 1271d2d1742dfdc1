/*
 * Builds the start-up rows and carries the folder entry and its two buttons along one path. Each
 * of the three hands its text to apply_startup_folder, which has validate_startup_folder turn it
 * into a stored value or a refusal, then saves or reports it and reloads the page. The reload
 * brings the stored value back into the entry through the refresher registered in
 * build_startup_group. The signal handlers and that refresher hold the page weakly and do nothing
 * once it is gone.
 */
#include "tw-app/settings_page/startup.hpp"

#include <glib.h>

#include <memory>

#include "tw-app/app_context/file_look.hpp"
#include "tw-app/settings_page/bindings.hpp"
#include "tw-app/settings_page/setting_rows.hpp"
#include "tw-app/settings_page/start_location.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/i18n/plural.hpp"
#include "tw-core/location/page_kind.hpp"
#include "tw-core/places/place_address.hpp"

namespace tw {

namespace {

// Gives no value for an address GIO cannot map to a local path, which lets the caller tell a
// remote place from a folder it can look at on disk.
std::optional<std::string> local_path(const std::string& address) {
  auto file = Ref<GFile>::adopt(g_file_new_for_uri(address.c_str()));
  std::unique_ptr<char, decltype(&g_free)> path(g_file_get_path(file.get()), g_free);
  if (!path) return std::nullopt;
  return std::string(path.get());
}

void on_entry_activate(GtkEntry* entry, gpointer data) {
  Ref<TwSettingsPage> page = static_cast<WeakObject<TwSettingsPage>*>(data)->lock();
  if (!page) return g_debug("Failed to upgrade `page`");
  // The text is copied into a temporary string for the call, which matters because the reload
  // inside apply_startup_folder may replace the entry's own buffer.
  apply_startup_folder(page.get(), gtk_editable_get_text(GTK_EDITABLE(entry)));
}

// Each connection owns its own heap WeakObject, deleted by the closure's destroy notify when the
// handler is disconnected or the widget goes away. Handlers get it as their last argument and must
// not delete it.
void connect_weak(GtkWidget* widget, const char* signal, GCallback handler, TwSettingsPage* page) {
  g_signal_connect_data(
      widget, signal, handler, new WeakObject<TwSettingsPage>(page),
      +[](gpointer data, GClosure*) { delete static_cast<WeakObject<TwSettingsPage>*>(data); },
      GConnectFlags(0));
}

}  // namespace

std::expected<std::string, std::string> validate_startup_folder(
    std::string_view typed, std::optional<std::string_view> origin) {
  const std::string text(trim_white_space(typed));
  if (text.empty()) return std::string();
  const PageKind kind = classify_location_text(text);
  // Runs before the address is parsed, so that "home", "HOME" or " Home " means the page and not a
  // folder of that name under origin.
  if (kind == PageKind::Home || g_ascii_strcasecmp(text.c_str(), "home") == 0) return std::string();
  // The pages are also taken by name in any case, as the entry shows them or in English.
  const PageKind named = special_place_of_text(text);
  // Both spellings end in one stored address: the translated name the entry shows for "tw:pc"
  // comes back as "tw:pc" when the user presses Enter on it unchanged.
  if (kind == PageKind::ThisPc || named == PageKind::ThisPc) return std::string("tw:pc");
  if (kind == PageKind::Network || named == PageKind::Network) return std::string("network:///");
  LocationResult address = parse_place_address(text, g_get_home_dir(), origin);
  if (!address) return std::unexpected(address.error());
  if (classify_location_text(*address) == PageKind::Settings)
    return std::unexpected(translate("Settings cannot be the startup folder."));
  // Only a definite No refuses the folder. An address with no local path, or a look that ends in
  // another answer, is accepted, so a remote place can be saved without a check on disk.
  if (std::optional<std::string> path = local_path(*address))
    if (look_is_folder(*path) == FolderLook::No)
      return std::unexpected(
          translate_format("“{typed}” is not a folder that exists.", {{"typed", text}}));
  return *address;
}

std::string startup_folder_text(const std::optional<std::string>& stored) {
  // An absent value must not reach start_location_label, which would answer "Home" and fill the
  // entry in place of its placeholder.
  return stored ? start_location_label(*stored) : std::string();
}

void apply_startup_folder(TwSettingsPage* page, const std::string& text) {
  auto value = validate_startup_folder(text, SettingsPage::origin(page));
  if (!value) {
    SettingsPage::emit_message(page, value.error());
  } else {
    PreferencesPatch patch;
    patch.startup_folder = std::move(*value);
    SettingsPage::change_setting(page, std::move(patch));
  }
  // Runs after a refusal too: with /data stored and a missing folder typed, the entry goes back to
  // /data.
  SettingsPage::reload_values(page);
}

StartupGroup build_startup_group(TwSettingsPage* page) {
  StartupGroup made;
  made.group = SettingsGroup::create(translate("Start up"));
  TwSettingRow* row =
      SettingRow::create({"Open Tidewell to",
                          "The folder a new window shows first. Leave it empty for Home. Folder "
                          "Options offers Home, This PC and the folder chosen here.",
                          "new windows open at startup start home folder location default show on "
                          "startup open file explorer to this pc folder options"});
  made.entry = GTK_ENTRY(gtk_entry_new());
  gtk_entry_set_placeholder_text(made.entry, translate("Home").c_str());
  gtk_widget_set_hexpand(GTK_WIDGET(made.entry), TRUE);
  gtk_editable_set_width_chars(GTK_EDITABLE(made.entry), 12);
  gtk_editable_set_max_width_chars(GTK_EDITABLE(made.entry), 36);
  // The English title in every language.
  set_accessible_name(GTK_WIDGET(made.entry), "Open Tidewell to");
  // Weak references, because the page keeps this refresher: strong ones would let the page hold
  // itself alive.
  auto refresh = [weak = WeakObject<TwSettingsPage>(page),
                  field = WeakObject<GtkEntry>(made.entry)] {
    Ref<TwSettingsPage> page = weak.lock();
    if (!page) return g_debug("Failed to upgrade `page`");
    Ref<GtkEntry> entry = field.lock();
    if (!entry) return g_debug("Failed to upgrade `field`");
    const std::string text =
        startup_folder_text(SettingsPage::preferences(page.get()).startup_folder);
    // Leaves the entry alone when nothing differs, as setting the text again could disturb the
    // cursor.
    if (text == gtk_editable_get_text(GTK_EDITABLE(entry.get()))) return;
    SyncingControls syncing(page.get());
    gtk_editable_set_text(GTK_EDITABLE(entry.get()), text.c_str());
  };
  refresh();
  SettingsPage::add_value_refresher(page, refresh);
  connect_weak(GTK_WIDGET(made.entry), "activate", G_CALLBACK(on_entry_activate), page);
  SettingRow::set_control(row, GTK_WIDGET(made.entry));
  made.use_current =
      GTK_BUTTON(setting_button(translate("Use current location"), ButtonStyle::Bordered));
  connect_weak(GTK_WIDGET(made.use_current), "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                 Ref<TwSettingsPage> page = static_cast<WeakObject<TwSettingsPage>*>(data)->lock();
                 if (!page) return g_debug("Failed to upgrade `page`");
                 // Without an origin the click changes nothing. With one, the address passes the
                 // same checks as typed text, so Settings itself is refused here too.
                 if (std::optional<std::string> origin = SettingsPage::origin(page.get()))
                   apply_startup_folder(page.get(), *origin);
               }),
               page);
  SettingRow::set_control(row, GTK_WIDGET(made.use_current), true);
  made.use_home = GTK_BUTTON(setting_button(translate("Use Home"), ButtonStyle::Bordered));
  connect_weak(GTK_WIDGET(made.use_home), "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                 Ref<TwSettingsPage> page = static_cast<WeakObject<TwSettingsPage>*>(data)->lock();
                 if (!page) return g_debug("Failed to upgrade `page`");
                 // Empty text is the validator's form for Home, so this goes through the same save
                 // and reload as typing.
                 apply_startup_folder(page.get(), "");
               }),
               page);
  SettingRow::set_control(row, GTK_WIDGET(made.use_home), true);
  SettingRow::keep_stacked(row);
  append_setting_row(made.group, row, nullptr);
  // Each switch gives one reader of the preferences and one writer that sets just its own field in
  // the patch, so a click leaves the other settings alone.
  append_switch_row(
      made.group, page,
      {"Open Quick access on Home",
       "Home shows your Quick access folders, the files you opened lately and your favorite files, "
       "as in Windows 11, instead of the home folder's contents. Off by default.",
       "home page quick access recent files favorites favourites pinned folders windows 11 start "
       "page landing"},
      [](const Preferences& p) { return p.home_quick_access; },
      [](PreferencesPatch& patch, bool on) { patch.home_quick_access = on; });
  append_switch_row(
      made.group, page,
      {"Reopen my tabs when Tidewell starts",
       "Starting Tidewell without a folder reopens every window with the tabs and split panes it "
       "had.",
       "restore previous tabs at startup session remember reopen restore tabs last time startup "
       "logon restore previous folder windows at logon"},
      [](const Preferences& p) { return p.restore_session; },
      [](PreferencesPatch& patch, bool on) { patch.restore_session = on; });
  append_switch_row(
      made.group, page,
      {"Ask to make Tidewell the default file explorer",
       "While another app opens your folders, Tidewell asks once when it starts whether to open "
       "them instead. Remind me later asks again in 14 days.",
       "default file explorer file manager prompt ask make default first run start remind me later "
       "don't ask again"},
      [](const Preferences& p) { return p.ask_to_make_default; },
      [](PreferencesPatch& patch, bool on) { patch.ask_to_make_default = on; });
  return made;
}

}  // namespace tw
