/*
 * Lists the commands by category with the keys that run them, and lets the user search, record,
 * clear and reset those keys. The row buttons and "Reset all" end in an edit of the map of custom
 * shortcuts, which change_custom_shortcuts hands to the page's context. They don't touch the rows:
 * the value refresher redraws those from the preferences. In the map, a missing command means its
 * default keys, while an empty list is how a cleared shortcut is saved. The search handler and the
 * refresher share one ShortcutsPage, which lives as long as either holds it.
 */
#include "tw-app/settings_page/keyboard_shortcuts.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "tw-app/dialog/window.hpp"
#include "tw-app/settings_page/bindings.hpp"
#include "tw-app/settings_page/setting_rows.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/shortcuts/shortcut_registry.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {

namespace {

// One command's line. The widgets belong to the page's widget tree, so these pointers are valid
// only while the row is in it.
struct ShortcutRow {
  ShortcutPageEntry entry;
  GtkWidget* row = nullptr;
  GtkLabel* keys = nullptr;
  GtkWidget* change = nullptr;
  GtkWidget* reset = nullptr;
  // The key names as last drawn, kept so a search can match them without working them out again.
  std::vector<std::string> labels;
};

struct ShortcutGroup {
  TwSettingsGroup* group = nullptr;
  ShortcutCategory category;
  std::vector<ShortcutRow> rows;
};

struct ShortcutsPage {
  // Weak, because the page's own refresher holds this state; a strong reference would keep the
  // page alive through itself.
  WeakObject<TwSettingsPage> page;
  GtkWidget* note = nullptr;
  GtkLabel* note_label = nullptr;
  GtkWidget* reset_all = nullptr;
  GtkSearchEntry* search = nullptr;
  std::vector<ShortcutGroup> groups;
  // What the rows show, so a change of any other setting leaves them alone.
  struct Shown {
    bool use = false;
    // Changes nothing but the wording of the note, yet it has to be compared, or the note would
    // keep the wrong reason.
    bool windows_mode = false;
    ShortcutMap map;
    friend bool operator==(const Shown&, const Shown&) = default;
  };
  // Empty until the first refresh, which therefore always draws the rows.
  std::optional<Shown> shown;
};

// Without a key_labels function in the context, the accelerators are shown as they are stored.
std::vector<std::string> key_labels_of(TwSettingsPage* page, const std::vector<std::string>& accels) {
  const SettingsContext& context = SettingsPage::context(page);
  return context.key_labels ? context.key_labels(accels) : accels;
}

// Shows the rows that match the search text and hides a group, heading included, when none of its
// rows do. It matches against the labels of the last refresh, so those must be filled in first.
void filter(ShortcutsPage& shortcuts) {
  const char* text = gtk_editable_get_text(GTK_EDITABLE(shortcuts.search));
  for (ShortcutGroup& group : shortcuts.groups) {
    const std::string category = shortcut_category_title(group.category);
    bool any = false;
    for (ShortcutRow& row : group.rows) {
      const bool shown = shortcut_row_matches(text, row.entry.title, category, row.labels);
      gtk_widget_set_visible(row.row, shown);
      any = any || shown;
    }
    gtk_widget_set_visible(GTK_WIDGET(group.group), any);
  }
}

void refresh(ShortcutsPage& shortcuts, TwSettingsPage* page, const Preferences& prefs) {
  const bool use = prefs.use_custom_shortcuts;
  ShortcutsPage::Shown now{use, prefs.windows_mode_before.has_value(), prefs.custom_shortcuts};
  // Redrawing is skipped when nothing shown here has changed, as this runs for changes of other
  // preferences too.
  if (shortcuts.shown == now) return;
  shortcuts.shown = std::move(now);
  // With custom shortcuts turned off the rows show the defaults, though the saved map stays in the
  // preferences. The empty map is a named local because the reference below needs something that
  // lasts to the end of the function.
  const ShortcutMap empty;
  const ShortcutMap& map = use ? prefs.custom_shortcuts : empty;
  gtk_widget_set_visible(shortcuts.note, !use);
  gtk_label_set_text(shortcuts.note_label,
                     prefs.windows_mode_before
                         ? translate("Custom shortcuts are turned off in Pure Windows mode").c_str()
                         : translate("Custom shortcuts are turned off. Turn on “Use custom keyboard shortcuts” to use "
                                     "and change them.")
                               .c_str());
  gtk_widget_set_sensitive(shortcuts.reset_all, use && !map.empty());
  for (ShortcutGroup& group : shortcuts.groups)
    for (ShortcutRow& row : group.rows) {
      // The keys that run the command: saved keys that break the key rules, and any saved for a
      // fixed command, are not in force and do not show.
      const std::optional<AccelList> custom = ShortcutRegistry::lookup(map, row.entry.action);
      const std::vector<std::string>& keys = custom ? *custom : row.entry.defaults;
      row.labels = key_labels_of(page, keys);
      std::string shown;
      // Two labels such as Ctrl+C and Ctrl+Insert become "Ctrl+C, Ctrl+Insert".
      for (const std::string& label : row.labels) shown += (shown.empty() ? "" : ", ") + label;
      gtk_label_set_text(row.keys, shown.empty() ? translate("None").c_str() : shown.c_str());
      gtk_widget_set_sensitive(row.change, use && !row.entry.fixed);
      // Asks the map itself, not the lookup above, so saved keys that aren't in force can still be
      // removed, even on a fixed command.
      gtk_widget_set_visible(row.reset, use && map.contains(row.entry.action));
    }
  // The labels may have changed, so a row found by its old keys may no longer match the search
  // text.
  filter(shortcuts);
}

// The rows share the same short button texts, so the accessible name carries the command to tell
// them apart.
GtkWidget* plain_button(const std::string& label, const std::string& accessible) {
  GtkWidget* button = gtk_button_new_with_label(label.c_str());
  gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
  gtk_widget_add_css_class(button, "setting-button");
  gtk_widget_add_css_class(button, "bordered");
  set_accessible_name(button, accessible);
  return button;
}

// Null while the page isn't inside a window; the callers then open no dialog.
GtkWindow* window_of(TwSettingsPage* page) {
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(page));
  return root != nullptr && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
}

// What the key handler needs while the dialog is open. It is deleted together with the signal
// connection.
struct Recording {
  ShortcutPageEntry entry;
  WeakObject<TwSettingsPage> page;
  WeakObject<TwDialog> dialog;
};

// Returns TRUE to keep a key from going further and FALSE to let it pass on. A key is either
// waited on, refused with a message in the dialog, or saved, and only a saved one closes the
// dialog.
gboolean on_shortcut_key_pressed(GtkEventControllerKey* keys, guint key, guint code, GdkModifierType mods,
                                 gpointer data) {
  auto* recording = static_cast<Recording*>(data);
  Ref<TwSettingsPage> page = recording->page.lock();
  if (!page) {
    g_debug("Failed to upgrade `page`");
    return FALSE;
  }
  Ref<TwDialog> dialog = recording->dialog.lock();
  if (!dialog) {
    g_debug("Failed to upgrade `dialog`");
    return FALSE;
  }
  // Drops lock and mouse button bits from the state. With Caps Lock on, the plain Escape test
  // below would otherwise fail.
  const auto masked = GdkModifierType(mods & (GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK |
                                              GDK_HYPER_MASK | GDK_META_MASK));
  // Plain Escape is left to the dialog as its cancel key; with a modifier it goes on to be
  // recorded like any other key.
  if (key == GDK_KEY_Escape && masked == 0) return FALSE;
  GdkEvent* event = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(keys));
  // Any key the keyboard counts as a modifier (Num Lock among them) waits for the next one.
  if (event != nullptr && gdk_key_event_is_modifier(event)) return TRUE;
  GdkModifierType consumed = event != nullptr ? gdk_key_event_get_consumed_modifiers(event) : GdkModifierType(0);
  // Shift with a digit's key records the digit, whatever symbol the layout puts there.
  if ((masked & GDK_SHIFT_MASK) != 0 && event != nullptr) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(dialog.get()));
    guint plain = 0;
    int layout = static_cast<int>(gdk_key_event_get_layout(event));
    // Looks up what the same physical key gives without modifiers. On a US layout Shift+1 arrives
    // as an exclamation mark, the plain key is 1, and 1 is recorded. On a French layout the plain
    // key is an ampersand, so the 1 that Shift already gave stays.
    if (gdk_display_translate_key(display, code, GdkModifierType(0), layout < 0 ? 0 : layout, &plain, nullptr,
                                  nullptr, nullptr) &&
        plain >= GDK_KEY_0 && plain <= GDK_KEY_9)
      key = plain;
  }
  RecordedKey recorded = record_key(recording->entry, key, masked, consumed,
                                    SettingsPage::preferences(page.get()).custom_shortcuts);
  if (recorded.kind == RecordedKey::Kind::Wait) return TRUE;
  // The dialog stays open after a refusal, so the user can try another key.
  if (recorded.kind == RecordedKey::Kind::Refused) {
    Dialog::of(dialog.get()).end_busy_with_error(recorded.refusal);
    return TRUE;
  }
  const std::string action = recording->entry.action;
  std::optional<std::vector<std::string>> keys_now;
  // Of the recorded map only this command's entry is taken over, and the edit applies it to the
  // map it is given, so other commands' entries aren't overwritten from this copy. No entry means
  // the default key was pressed, and the edit then erases any saved one.
  if (auto found = recorded.map.find(action); found != recorded.map.end()) keys_now = found->second;
  change_custom_shortcuts(page.get(), [action, keys_now](ShortcutMap& map) {
    if (keys_now)
      map[action] = *keys_now;
    else
      map.erase(action);
  });
  Dialog::of(dialog.get()).close();
  return TRUE;
}

void record_shortcut(TwSettingsPage* page, const ShortcutPageEntry& entry) {
  GtkWindow* window = window_of(page);
  if (window == nullptr) return;
  TwDialog* dialog =
      Dialog::create(window, entry.title, translate("Press the new shortcut, or Backspace to clear, Esc to cancel"));
  Dialog& d = Dialog::of(dialog);
  d.add_cancel_button();
  GtkEventController* keys = gtk_event_controller_key_new();
  // In the capture phase the dialog sees a key before its Cancel button does. Otherwise Space or
  // Enter would press the focused button and couldn't be recorded.
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect_data(keys, "key-pressed", G_CALLBACK(on_shortcut_key_pressed),
                        new Recording{entry, WeakObject<TwSettingsPage>(page), WeakObject<TwDialog>(dialog)},
                        +[](gpointer data, GClosure*) { delete static_cast<Recording*>(data); }, GConnectFlags(0));
  // The dialog takes ownership of the controller, so the Recording lives as long as the dialog
  // keeps it.
  gtk_widget_add_controller(GTK_WIDGET(dialog), keys);
  d.present();
  // The answer is ignored: a new shortcut is saved in the key handler, and cancelling changes
  // nothing.
  d.run([](Answer) {});
}

void reset_shortcut(TwSettingsPage* page, const ShortcutPageEntry& entry) {
  const ShortcutMap map = SettingsPage::preferences(page).custom_shortcuts;
  if (!map.contains(entry.action)) return;
  // A reset brings the default keys back, and another command may have taken them since. The map
  // then stays as it is and the user is told why.
  if (std::optional<ShortcutProblem> problem = reset_would_conflict(entry, map)) {
    if (GtkWindow* window = window_of(page)) Dialog::ask(window, entry.title, shortcut_problem_message(*problem));
    return;
  }
  change_custom_shortcuts(page, [action = entry.action](ShortcutMap& map) { map.erase(action); });
}

void connect_row_button(GtkWidget* button, TwSettingsPage* page, const ShortcutPageEntry& entry,
                        void (*run)(TwSettingsPage*, const ShortcutPageEntry&)) {
  // The entry is copied into the callback, so the button doesn't depend on where the row ends up
  // when the vectors move.
  on_click_with_page(button, page, [entry, run](TwSettingsPage* page) { run(page, entry); });
}

ShortcutRow build_row(TwSettingsPage* page, const ShortcutPageEntry& entry) {
  ShortcutRow row;
  row.entry = entry;
  row.row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  gtk_widget_add_css_class(row.row, "setting-row");
  gtk_widget_add_css_class(row.row, "shortcut-row");
  GtkWidget* title = setting_description_label(entry.title, "setting-title");
  gtk_widget_set_valign(title, GTK_ALIGN_CENTER);
  row.keys = GTK_LABEL(gtk_label_new(""));
  gtk_label_set_xalign(row.keys, 1.0F);
  gtk_widget_add_css_class(GTK_WIDGET(row.keys), "setting-value");
  gtk_widget_add_css_class(GTK_WIDGET(row.keys), "shortcut-keys");
  gtk_label_set_wrap(row.keys, TRUE);
  gtk_label_set_width_chars(row.keys, 12);
  gtk_label_set_max_width_chars(row.keys, 32);
  row.reset = plain_button(translate("Reset"),
                           translate_format("Reset the shortcut for {command}", {{"command", entry.title}}));
  row.change = plain_button(translate("Change…"),
                            translate_format("Change the shortcut for {command}", {{"command", entry.title}}));
  // The refresher also leaves Change insensitive for fixed commands, so turning custom shortcuts
  // on doesn't enable it.
  if (entry.fixed) {
    gtk_widget_set_sensitive(row.change, FALSE);
    gtk_widget_set_tooltip_text(row.change, translate("Windows' own key where the keyboard is. It can't be changed.").c_str());
  }
  for (GtkWidget* child : {title, GTK_WIDGET(row.keys), row.reset, row.change}) gtk_box_append(GTK_BOX(row.row), child);
  connect_row_button(row.change, page, entry, &record_shortcut);
  connect_row_button(row.reset, page, entry, &reset_shortcut);
  return row;
}

}  // namespace

// Works out what a key press means without touching the page or saving: the result carries a
// changed copy of the map, or the reason for a refusal.
RecordedKey record_key(const ShortcutPageEntry& entry, guint key, GdkModifierType mods, GdkModifierType consumed,
                       const ShortcutMap& in_force) {
  // A modifier alone isn't a shortcut yet. The handler's own modifier test needs an event, while
  // this one works from the key value.
  switch (key) {
    case GDK_KEY_Shift_L: case GDK_KEY_Shift_R: case GDK_KEY_Control_L: case GDK_KEY_Control_R:
    case GDK_KEY_Alt_L: case GDK_KEY_Alt_R: case GDK_KEY_Super_L: case GDK_KEY_Super_R:
    case GDK_KEY_Meta_L: case GDK_KEY_Meta_R: case GDK_KEY_Hyper_L: case GDK_KEY_Hyper_R:
    case GDK_KEY_ISO_Level3_Shift: case GDK_KEY_Caps_Lock:
      return {};
    default: break;
  }
  ShortcutMap map = in_force;
  if (key == GDK_KEY_BackSpace && mods == 0) {
    // Stored as an empty list, not erased, because erasing would bring the default keys back.
    // Backspace with a modifier doesn't come here and is treated as a normal key.
    map[entry.action] = {};
    return {RecordedKey::Kind::Save, {}, std::move(map)};
  }
  auto [recorded_key, recorded_mods] = normalize_shortcut_key(key, mods, consumed);
  std::expected<std::string, ShortcutProblem> accel = check_new_shortcut(entry.action, recorded_key, recorded_mods, map);
  if (!accel) return {RecordedKey::Kind::Refused, shortcut_problem_message(accel.error()), {}};
  // If F5 is the command's sole default, pressing F5 erases the entry and Reset disappears. If the
  // defaults are F5 and Ctrl+R, pressing F5 saves F5 alone, since the command then gives up Ctrl+R
  // and that differs from the default.
  if (entry.defaults.size() == 1 && same_accelerator(entry.defaults.front(), *accel))
    map.erase(entry.action);
  else
    map[entry.action] = {*accel};
  return {RecordedKey::Kind::Save, {}, std::move(map)};
}

// Takes an edit, not a finished map, so the context decides which map it is applied to. Without
// that function in the context, the edit is dropped.
void change_custom_shortcuts(TwSettingsPage* page, std::function<void(ShortcutMap&)> edit) {
  const SettingsContext& context = SettingsPage::context(page);
  if (!context.change_custom_shortcuts) return;
  context.change_custom_shortcuts(std::move(edit), [weak = WeakObject<TwSettingsPage>(page)](
                                                       const SettingsSaveResult& result, bool kept) {
    Ref<TwSettingsPage> page = weak.lock();
    // A change that wasn't kept gets the message about the limit, and its save result isn't
    // reported.
    if (!kept) {
      if (page)
        SettingsPage::emit_message(page.get(), translate("Tidewell keeps custom keys for at most 200 commands. Reset "
                                                         "one of them before you change another."));
      return;
    }
    SettingsPage::report_save_result(page.get(), result);
  });
}

TwSettingsSection* build_keyboard_shortcuts_page(TwSettingsPage* page) {
  TwSettingsSection* section = SettingsSection::create(
      "Keyboard shortcuts",
      "Choose the keys that run each command. A key you choose replaces the command's own keys, and Reset gives "
      "them back.",
      true);
  GtkBox* body = SettingsSection::body(section);
  auto shortcuts = std::make_shared<ShortcutsPage>();
  shortcuts->page = WeakObject<TwSettingsPage>(page);
  shortcuts->note = settings_note("Info", "");
  // settings_note returns just the container, but refresh has to change the wording, so the first
  // label among its children is looked up once here.
  for (GtkWidget* child = gtk_widget_get_first_child(shortcuts->note); child != nullptr;
       child = gtk_widget_get_next_sibling(child))
    if (GTK_IS_LABEL(child)) {
      shortcuts->note_label = GTK_LABEL(child);
      break;
    }
  // g_error ends the program: refresh can't work without this label.
  if (shortcuts->note_label == nullptr) g_error("a note has its text");
  gtk_widget_set_visible(shortcuts->note, FALSE);
  gtk_box_append(body, shortcuts->note);

  GtkWidget* toolbar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_widget_set_margin_bottom(toolbar, 12);
  gtk_widget_add_css_class(toolbar, "shortcuts-toolbar");
  shortcuts->search = GTK_SEARCH_ENTRY(gtk_search_entry_new());
  gtk_search_entry_set_placeholder_text(shortcuts->search, translate("Search shortcuts").c_str());
  gtk_widget_set_hexpand(GTK_WIDGET(shortcuts->search), TRUE);
  gtk_accessible_update_property(GTK_ACCESSIBLE(shortcuts->search), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 translate("Search shortcuts").c_str(), -1);
  shortcuts->reset_all = setting_icon_button(translate("Reset all"), "Refresh");
  gtk_box_append(GTK_BOX(toolbar), GTK_WIDGET(shortcuts->search));
  gtk_box_append(GTK_BOX(toolbar), shortcuts->reset_all);
  gtk_box_append(body, toolbar);

  const std::vector<ShortcutPageEntry>& entries = shortcut_page_entries();
  // This list sets the order of the groups on the page. A category left out of it would keep its
  // commands off the page.
  for (ShortcutCategory category :
       {ShortcutCategory::Navigation, ShortcutCategory::TabsAndWindows, ShortcutCategory::Selection,
        ShortcutCategory::Files, ShortcutCategory::View, ShortcutCategory::Search, ShortcutCategory::TextSize}) {
    ShortcutGroup group{nullptr, category, {}};
    for (const ShortcutPageEntry& entry : entries)
      if (entry.category == category) group.rows.push_back(build_row(page, entry));
    // A category without commands gets no group, so no heading stands alone.
    if (group.rows.empty()) continue;
    group.group = SettingsGroup::create(shortcut_category_title(category));
    for (const ShortcutRow& row : group.rows) SettingsGroup::append(group.group, row.row);
    gtk_box_append(body, GTK_WIDGET(group.group));
    shortcuts->groups.push_back(std::move(group));
  }

  on_click_with_page(shortcuts->reset_all, page, [](TwSettingsPage* page) {
    // An empty map gives each command its default keys again, so no conflict check is needed as it
    // is for a single reset.
    change_custom_shortcuts(page, [](ShortcutMap& map) { map.clear(); });
  });
  // The handler gets its own shared pointer on the heap, deleted with the connection, so the state
  // outlives this function.
  g_signal_connect_data(shortcuts->search, "search-changed", G_CALLBACK(+[](GtkSearchEntry*, gpointer data) {
    filter(**static_cast<std::shared_ptr<ShortcutsPage>*>(data));
  }), new std::shared_ptr<ShortcutsPage>(shortcuts),
                        +[](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<ShortcutsPage>*>(data); },
                        GConnectFlags(0));

  auto refresher = [shortcuts] {
    Ref<TwSettingsPage> page = shortcuts->page.lock();
    if (!page) return g_debug("Failed to upgrade `page`");
    refresh(*shortcuts, page.get(), SettingsPage::preferences(page.get()));
  };
  {
    SyncingControls syncing(page);
    // The rows are built with empty key labels, so one run now fills them in before the page is
    // first shown.
    refresher();
  }
  SettingsPage::add_value_refresher(page, refresher);
  return section;
}

}  // namespace tw
