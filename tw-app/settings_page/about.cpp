#include "tw-app/settings_page/about.hpp"

#include "tw-app/settings_page/bindings.hpp"
#include "tw-app/settings_page/status_card.hpp"
#include "tw-core/base/product.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

namespace {

// A row whose button runs a window action.
TwSettingRow* action_row(TwSettingsGroup* group, const RowText& text, const char* label,
                         const char* action) {
  TwSettingRow* row = SettingRow::create(text);
  GtkWidget* button = setting_button(translate(label), ButtonStyle::Bordered);
  gtk_actionable_set_action_name(GTK_ACTIONABLE(button), action);
  return append_setting_row(group, row, button, true);
}

}  // namespace

TwSettingsGroup* build_search_results_group(TwSettingsPage* page) {
  TwSettingsGroup* g = SettingsGroup::create(translate("Search results"));
  append_switch_row(
      g, page,
      {"Show the search filter bar",
       "While searching, show the scope, kind, date and size lists above the results instead of "
       "Search options in the command bar.",
       "search filter bar strip options scope kind date size cache save search windows layout"},
      TW_BOOL_FIELD(show_search_filter_bar));
  append_switch_row(
      g, page,
      {"Search options write into the search box",
       "Choosing a date, kind or size in Search options writes it into the search box, such as "
       "kind:picture, as in Windows. Edit the box to change or clear it. Off, the choice stays in "
       "Search options, which also offers Any date, Any kind and Any size.",
       "search options date modified kind size datemodified: kind: size: query syntax box any "
       "windows"},
      TW_BOOL_FIELD(search_options_in_box));
  append_switch_row(
      g, page,
      {"Match words at the start of file extensions (like Windows)",
       "A word also finds names whose extension starts with it, as in Windows: “doc” finds "
       "“report.docx”. Off: a word finds an extension only when it is the whole extension.",
       "search word extension suffix type docx pdf partial match windows file name"},
      TW_BOOL_FIELD(extension_word_starts));
  append_switch_row(g, page,
                    {"Show all search matches (like Windows)",
                     "A search shows every match, as in Windows, adding them while you keep "
                     "working. Off, it shows the first 500 and asks you to narrow your search.",
                     "search results matches all limit 500 first more cap live folder windows"},
                    TW_BOOL_FIELD(show_all_search_matches));
  return g;
}

TwSettingsSection* build_about_section(TwSettingsPage* page) {
  TwSettingsSection* section = SettingsSection::create(
      "About", "What this build is, how it is updated and its license.", false);
  GtkBox* body = SettingsSection::body(section);
  GtkWidget* about = setting_button(translate("About this build"), ButtonStyle::Bordered);
  gtk_actionable_set_action_name(GTK_ACTIONABLE(about), "win.about");
  gtk_box_append(
      body,
      GTK_WIDGET(StatusCard::create(
          {product_line(),
           translate(
               "An independent file manager for Linux that works like Windows File Explorer.") +
               " " + translate("Desktop: GTK 4 + GIO/GVfs."),
           std::nullopt, 93},
          {about})));

  // Hook: the status line of "Check for updates" and the passwordless row wait for the updates
  // object.
  TwSettingsGroup* updates = SettingsGroup::create(translate("Updates"));
  action_row(updates,
             {"Check for updates", "Look for a newer Tidewell release.",
              "update version release upgrade software updates install restart flatpak"},
             "Check for updates", "win.check-updates");
  append_switch_row(
      updates, page,
      {"Check for updates automatically",
       "Once a day, when Tidewell starts, ask GitHub whether a newer release exists. Nothing "
       "installs without you.",
       "automatic update check daily launch startup notify notification network github privacy"},
      TW_BOOL_FIELD(update_checks));
  append_switch_row(
      updates, page,
      {"Show update notices in the window",
       "While a newer release is available, show Update beside the Settings gear and Update "
       "available in the status bar, and pop up a notice when the daily check finds it. Off: "
       "Tidewell still checks, and Check for updates on this page says what it found.",
       "update button command bar toolbar accent restart show hide notify notice card popup "
       "available"},
      TW_BOOL_FIELD(show_update_button));
  append_switch_row(updates, page,
                    {"Ask for a GitHub star",
                     "After a few starts, a card asks once a session whether you would star "
                     "Tidewell on GitHub, until you dismiss it. Off: the card never shows.",
                     "github star prompt card ask rate enjoying nag popup reminder dismiss"},
                    TW_BOOL_FIELD(ask_for_star));
  gtk_box_append(body, GTK_WIDGET(updates));

  TwSettingsGroup* help = SettingsGroup::create(translate("Help"));
  action_row(help,
             {"Keyboard shortcuts", "Every key Tidewell has, grouped by task.",
              "keys keyboard shortcuts hotkeys accelerators bindings list ctrl+? cheat sheet"},
             "Show keyboard shortcuts", "win.keyboard-shortcuts");
  action_row(help,
             {"Help", "The Tidewell manual, which needs no network connection. F1 opens it too.",
              "help manual guide documentation f1 how to user manual offline"},
             "Open the manual", "win.help");
  gtk_box_append(body, GTK_WIDGET(help));

  TwSettingsGroup* licence = SettingsGroup::create(translate("License & source"));
  action_row(
      licence,
      {"Tidewell · License & source",
       "Free software: you may use, study, share and change it under the terms of its license.",
       "license licence source code copyright free software gpl terms"},
      "Read license & source information", "win.license");
  gtk_box_append(body, GTK_WIDGET(licence));
  return section;
}

}  // namespace tw
