/*
 * Builds the About section and the Search results group out of cards, action rows and switches.
 * Action rows name a window action and leave the work to it, and most switches are bound to one
 * preference field. Two rows follow state from outside the preferences: the update row listens to
 * the updates object, and the password row reads the current setting and requests changes to it.
 * Their callbacks hold widgets weakly, and a switch moved by code is marked as syncing so that it
 * is not taken for the user's doing.
 */
#include "tw-app/settings_page/about.hpp"

#include "tw-app/settings_page/bindings.hpp"
#include "tw-app/settings_page/status_card.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/update/dialog.hpp"
#include "tw-app/update/updates.hpp"
#include "tw-core/base/product.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

namespace {

// A row whose button runs a window action.
TwSettingRow* action_row(TwSettingsGroup* group, const RowText& text, const char* label,
                         const char* action) {
  TwSettingRow* row = SettingRow::create(text);
  // `label` is translated here, so callers pass the English text.
  GtkWidget* button = setting_button(translate(label), ButtonStyle::Bordered);
  // The button carries an action name and no click handler. GTK looks the action up in the window
  // that holds the page, and the button is insensitive while none is found.
  gtk_actionable_set_action_name(GTK_ACTIONABLE(button), action);
  return append_setting_row(group, row, button, true);
}

// "Check for updates" says what the updates know, moving with each of their changes.
void follow_update_state(TwSettingsPage* page, TwSettingRow* row) {
  GObject* updates = SettingsPage::context(page).updates.get();
  // Without an updates object the row keeps no status text and nothing is connected.
  if (updates == nullptr || !TW_IS_UPDATES(updates)) return;
  // Captures nothing, so it converts to the plain function pointer kept in Held, and the first
  // text and the later ones come from the same code.
  auto show = [](TwUpdates* updates, TwSettingRow* row) {
    SettingRow::set_optional_label(row, update_row_status_text(Updates::of(updates).status(), builtin_version()));
  };
  show(TW_UPDATES(updates), row);
  struct Held {
    WeakObject<TwSettingRow> row;
    void (*show)(TwUpdates*, TwSettingRow*);
  };
  // Held is freed by the closure's destroy function, once the handler is disconnected or `updates`
  // is finalized.
  const gulong handler = g_signal_connect_data(
      updates, "state-changed", G_CALLBACK(+[](TwUpdates* updates, gpointer data) {
        auto* held = static_cast<Held*>(data);
        Ref<TwSettingRow> row = held->row.lock();
        if (!row) return g_debug("Failed to upgrade `row`");
        held->show(updates, row.get());
      }),
      new Held{WeakObject<TwSettingRow>(row), show}, +[](gpointer data, GClosure*) { delete static_cast<Held*>(data); },
      GConnectFlags(0));
  // The handler hangs on `updates` and not on a widget of the page, so the page is handed its id
  // to look after.
  SettingsPage::keep_connection(page, updates, handler);
}

// Shared by the page's refresher and the switch's signal handler. Strong references here would
// close a cycle from the page or the switch back to itself, and neither would be freed.
struct PasswordlessRow {
  WeakObject<TwSettingsPage> page;
  WeakObject<GtkSwitch> control;
  PasswordlessSupport support;
};

// Sets the switch from what passwordless_enabled reports now, not from a stored preference.
void show_passwordless(const PasswordlessRow& row) {
  Ref<TwSettingsPage> page = row.page.lock();
  if (!page) return g_debug("Failed to upgrade `page`");
  Ref<GtkSwitch> control = row.control.lock();
  if (!control) return g_debug("Failed to upgrade `switch`");
  // A change still running shows its own outcome when it ends.
  if (!gtk_widget_get_sensitive(GTK_WIDGET(control.get()))) return;
  // Setting the switch fires notify::active, and change_passwordless returns at once while this
  // guard lives. Without it, a mere refresh would request a change.
  SyncingControls syncing(page.get());
  gtk_switch_set_active(control.get(), passwordless_enabled(row.support));
}

// Runs when the switch moves: it makes the switch insensitive, requests the change and lets the
// answer set the final position.
void change_passwordless(const std::shared_ptr<PasswordlessRow>& row) {
  Ref<TwSettingsPage> page = row->page.lock();
  Ref<GtkSwitch> control = row->control.lock();
  // An insensitive switch marks a request that is still running, so a second one cannot start
  // beside it.
  if (!page || !control || SettingsPage::syncing_controls(page.get()) ||
      !gtk_widget_get_sensitive(GTK_WIDGET(control.get())))
    return;
  const SettingsContext& context = SettingsPage::context(page.get());
  if (!context.set_passwordless) return;
  const bool requested = gtk_switch_get_active(control.get());
  // Read before the switch goes insensitive, because GTK takes the focus away from an insensitive
  // widget.
  const bool focused = gtk_widget_has_focus(GTK_WIDGET(control.get()));
  gtk_widget_set_sensitive(GTK_WIDGET(control.get()), FALSE);
  // The answer's `enabled` sets the position, not `requested`. If turning it on is answered with
  // failed = true and enabled = false, the switch goes back to off and the message shows.
  context.set_passwordless(row->support, requested, [row, focused](bool failed, bool enabled) {
    Ref<GtkSwitch> control = row->control.lock();
    if (!control) return g_debug("Failed to upgrade `switch`");
    // Comes before the page is looked up, so the switch is usable again even when the page is
    // gone.
    gtk_widget_set_sensitive(GTK_WIDGET(control.get()), TRUE);
    Ref<TwSettingsPage> page = row->page.lock();
    if (!page) return g_debug("Failed to upgrade `page`");
    {
      // The inner block ends the syncing before the focus and the message, so the guard covers
      // just the switch.
      SyncingControls syncing(page.get());
      gtk_switch_set_active(control.get(), enabled);
    }
    // The focus returns to the switch if it was there when the request began, which keeps keyboard
    // users in place.
    if (focused) gtk_widget_grab_focus(GTK_WIDGET(control.get()));
    if (failed)
      SettingsPage::emit_message(page.get(),
                                 translate("Install updates without asking for a password could not be changed."));
  });
}

void append_passwordless_row(TwSettingsGroup* group, TwSettingsPage* page, const PasswordlessSupport& support) {
  GtkSwitch* control = GTK_SWITCH(gtk_switch_new());
  append_setting_row(group,
                     {"Install updates without asking for a password",
                      "Administrators at this computer install Tidewell updates without typing their password. "
                      "Turning it on asks for an administrator's password.",
                      "password prompt administrator admin sudo polkit pkexec authentication install update without "
                      "password passwordless"},
                     GTK_WIDGET(control));
  auto row = std::make_shared<PasswordlessRow>(
      PasswordlessRow{WeakObject<TwSettingsPage>(page), WeakObject<GtkSwitch>(control), support});
  // Shown once before the handler is connected, so the first position is not taken for a change.
  show_passwordless(*row);
  SettingsPage::add_value_refresher(page, [row] { show_passwordless(*row); });
  // The handler's data is its own heap copy of the shared_ptr, deleted with the closure. The row
  // state lives until this copy and the refresher's are both gone.
  g_signal_connect_data(control, "notify::active", G_CALLBACK(+[](GtkSwitch*, GParamSpec*, gpointer data) {
                          change_passwordless(*static_cast<std::shared_ptr<PasswordlessRow>*>(data));
                        }),
                        new std::shared_ptr<PasswordlessRow>(row),
                        +[](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<PasswordlessRow>*>(data); },
                        GConnectFlags(0));
}

}  // namespace

// Returns the group unattached, for the caller to place. Each switch names the one preference
// field that it shows and writes through `page`.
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

// Fills the body from top to bottom with the status card, updates, help and license; the order of
// the append calls is the order on screen.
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

  TwSettingsGroup* updates = SettingsGroup::create(translate("Updates"));
  // This row is kept, unlike those of the other action rows, because its label goes on following
  // the update state.
  TwSettingRow* check = action_row(updates,
             {"Check for updates", "Look for a newer Tidewell release.",
              "update version release upgrade software updates install restart flatpak"},
             "Check for updates", "win.check-updates");
  follow_update_state(page, check);
  append_switch_row(
      updates, page,
      {"Check for updates automatically",
       "Once a day, when Tidewell starts, ask GitHub whether a newer release exists. Nothing "
       "installs without you.",
       "automatic update check daily launch startup notify notification network github privacy"},
      TW_BOOL_FIELD(update_checks));
  // The row exists only when the context carries a PasswordlessSupport. The condition tests the
  // optional, and its value is then copied into the row's state, so the row does not depend on the
  // context for it.
  if (const std::optional<PasswordlessSupport>& support = SettingsPage::context(page).passwordless)
    append_passwordless_row(updates, page, *support);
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
  // The help and license rows hold no state of their own: their buttons name an action, so the
  // returned rows are ignored.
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
