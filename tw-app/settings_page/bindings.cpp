/*
 * Builds the controls of the settings page and ties them to the stored preferences in both
 * directions. A bound control is set once from the preferences, then registered with the page as a
 * refresher, and its change signal is connected last. A change by the user is handed to the page
 * to be stored, while a refresh sets the control under a SyncingControls guard that the signal
 * handlers test, so showing a stored value does not save it again. Signal data holds the page
 * weakly, and a handler whose page is gone logs and returns.
 */
#include "tw-app/settings_page/bindings.hpp"

#include <memory>

#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/settings_page/choice_list.hpp"
#include "tw-app/settings_page/settings_search.hpp"
#include "tw-app/tooltip_guard/toggle_accessibility.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

// A new GtkSwitch is off, so a caller that binds it has to show the stored value itself. The
// slider is a direct child too, and the type test leaves it visible.
GtkWidget* new_setting_switch() {
  GtkWidget* control = gtk_switch_new();
  gtk_widget_set_valign(control, GTK_ALIGN_CENTER);
  // The state images are drawn inside the switch's own slider children.
  for (GtkWidget* c = gtk_widget_get_first_child(control); c != nullptr;
       c = gtk_widget_get_next_sibling(c))
    if (GTK_IS_IMAGE(c)) gtk_widget_set_visible(c, FALSE);
  return control;
}

namespace {

// A switch that shows `get` of the preferences after every change and hands each toggle the user
// makes (not the page's own refreshes) to `toggled`.
GtkWidget* bind_switch_to(TwSettingsPage* page, BoolGetter get, std::function<void(TwSettingsPage*, bool)> toggled) {
  GtkWidget* control = new_setting_switch();
  auto refresh = [control = GTK_SWITCH(control), get](TwSettingsPage* page) {
    const bool on = get(SettingsPage::preferences(page));
    // A new switch is off, so on the first run a stored false ends here, while a stored true goes
    // on to set the switch.
    if (bool(gtk_switch_get_active(control)) == on) return;
    // The guard must be alive while the switch is set: notify::active is emitted inside
    // gtk_switch_set_active, and the handler below returns as long as syncing_controls is true.
    SyncingControls syncing(page);
    gtk_switch_set_active(control, on);
  };
  // Runs before the signal is connected, so the first value reaches no handler.
  refresh(page);
  SettingsPage::add_control_refresher(page, {control}, refresh);
  struct Binding {
    // Weak, because a strong reference held by a switch inside the page would keep that page
    // alive.
    WeakObject<TwSettingsPage> page;
    std::function<void(TwSettingsPage*, bool)> toggled;
  };
  // The closure owns the Binding and deletes it when the handler is disconnected or the switch is
  // finalized.
  g_signal_connect_data(
      control, "notify::active", G_CALLBACK(+[](GtkSwitch* control, GParamSpec*, gpointer data) {
        auto* binding = static_cast<Binding*>(data);
        Ref<TwSettingsPage> page = binding->page.lock();
        if (!page) return g_debug("Failed to upgrade `page`");
        if (SettingsPage::syncing_controls(page.get())) return;
        binding->toggled(page.get(), gtk_switch_get_active(control));
      }),
      new Binding{WeakObject<TwSettingsPage>(page), std::move(toggled)},
      +[](gpointer data, GClosure*) { delete static_cast<Binding*>(data); }, GConnectFlags(0));
  return control;
}

}  // namespace

GtkWidget* bind_switch(TwSettingsPage* page, BoolGetter get, BoolSetter set) {
  return bind_switch_to(page, std::move(get), [set = std::move(set)](TwSettingsPage* page, bool on) {
    // The setter fills in one field of a fresh patch, so other preferences that changed since this
    // switch was built are not written back with old values.
    PreferencesPatch patch;
    set(patch, on);
    SettingsPage::change_setting(page, std::move(patch));
  });
}

// The choice travels as a position, so the labels must stand in the order in which index_of and
// set_index count. Labels are translated here, so a caller passes the message ids untranslated.
GtkWidget* bind_index_choice(TwSettingsPage* page, std::vector<const char*> labels,
                             std::function<guint(const Preferences&)> index_of,
                             std::function<void(PreferencesPatch&, guint)> set_index) {
  std::vector<std::string> shown_labels;
  for (const char* label : labels) shown_labels.push_back(translate(label));
  ChoiceButton choice = ChoiceList::create(shown_labels);
  auto refresh = [list = choice.choices, index_of](TwSettingsPage* page) {
    // Unlike the switch, the list is set without a comparison first, so the guard covers each
    // refresh.
    SyncingControls syncing(page);
    ChoiceList::set_selected(list, index_of(SettingsPage::preferences(page)));
  };
  refresh(page);
  SettingsPage::add_control_refresher(page, {choice.choices}, refresh);
  struct Binding {
    WeakObject<TwSettingsPage> page;
    std::size_t count;
    std::function<void(PreferencesPatch&, guint)> set_index;
  };
  g_signal_connect_data(
      choice.choices, "notify::selected",
      G_CALLBACK(+[](TwChoiceList* list, GParamSpec*, gpointer data) {
        auto* binding = static_cast<Binding*>(data);
        Ref<TwSettingsPage> page = binding->page.lock();
        if (!page) return g_debug("Failed to upgrade `page`");
        if (SettingsPage::syncing_controls(page.get())) return;
        const guint index = ChoiceList::selected(list);
        // With three labels, indexes 0 to 2 go on and 3 or above is dropped. The setter made by
        // bind_choice depends on this, since it indexes its options without a check of its own.
        if (index >= binding->count) return;
        PreferencesPatch patch;
        binding->set_index(patch, index);
        SettingsPage::change_setting(page.get(), std::move(patch));
      }),
      new Binding{WeakObject<TwSettingsPage>(page), labels.size(), std::move(set_index)},
      +[](gpointer data, GClosure*) { delete static_cast<Binding*>(data); }, GConnectFlags(0));
  return GTK_WIDGET(choice.button);
}

GtkWidget* bind_view_option_switch(TwSettingsPage* page, ViewOptionFlag flag) {
  // The view options change inside the store's transaction, never from a copy read earlier.
  return bind_switch_to(
      page, [flag](const Preferences& preferences) { return preferences.view_options.*flag; },
      [flag](TwSettingsPage* page, bool on) {
        // Passes an edit instead of a value: flipping two switches quickly gives two edits of one
        // field each, and neither carries a copy of the other flag.
        SettingsPage::change_view_options(page, [flag, on](ViewOptions& options) { options.*flag = on; });
      });
}

void follow_preference_visibility(TwSettingsPage* page, TwSettingRow* row, BoolGetter get) {
  auto refresh = [row, get](TwSettingsPage* page) {
    const bool on = get(SettingsPage::preferences(page));
    // An up-to-date row is suppressed exactly when the preference is off. With on false and a new,
    // unsuppressed row the test is false == true, so the row gets hidden; on the next refresh it
    // is true == true and nothing happens. Without this return each refresh of the page would run
    // the search again.
    if (SettingRow::suppressed(row) == !on) return;
    SettingRow::set_suppressed(row, !on);
    gtk_widget_set_visible(GTK_WIDGET(row), on);
    SettingsSearch::run_again(page);
  };
  refresh(page);
  SettingsPage::add_control_refresher(page, {row}, refresh);
}

TwSettingRow* append_setting_row(TwSettingsGroup* group, TwSettingRow* row, GtkWidget* control,
                                 bool has_own_label) {
  // The control goes in before the row joins the group, and the group's visibility is worked out
  // last, when the row is already in it.
  if (control != nullptr) SettingRow::set_control(row, control, has_own_label);
  SettingsGroup::append(group, row);
  SettingsGroup::update_visibility(group);
  return row;
}

TwSettingRow* append_setting_row(TwSettingsGroup* group, const RowText& text, GtkWidget* control,
                                 bool has_own_label) {
  return append_setting_row(group, SettingRow::create(text), control, has_own_label);
}

TwSettingRow* append_switch_row(TwSettingsGroup* group, TwSettingsPage* page, const RowText& text,
                                BoolGetter get, BoolSetter set) {
  return append_setting_row(group, text, bind_switch(page, std::move(get), std::move(set)));
}

namespace {

// Fills either kind of button with the glyph followed by the text, and returns the same button so
// that calls can be nested.
GtkWidget* icon_button_content(GtkWidget* button, const std::string& label, GtkWidget* glyph) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_box_append(GTK_BOX(box), glyph);
  GtkWidget* text = gtk_label_new(label.c_str());
  gtk_widget_set_valign(text, GTK_ALIGN_CENTER);
  gtk_box_append(GTK_BOX(box), text);
  // In GTK 4 a GtkMenuButton is not a GtkButton, so each kind needs its own setter for the child.
  if (GTK_IS_MENU_BUTTON(button))
    gtk_menu_button_set_child(GTK_MENU_BUTTON(button), box);
  else
    gtk_button_set_child(GTK_BUTTON(button), box);
  gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
  gtk_widget_add_css_class(button, "setting-button");
  gtk_widget_add_css_class(button, "bordered");
  // The accessible name is given outright because the button's child is a box, not a plain label.
  // The -1 ends the property list.
  gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 label.c_str(), -1);
  return button;
}

}  // namespace

GtkWidget* setting_icon_button(const std::string& label, std::string_view glyph) {
  return icon_button_content(gtk_button_new(), label, new_glyph_image(glyph, 16));
}

GtkWidget* setting_icon_button(const std::string& label, int icon_code) {
  return icon_button_content(gtk_button_new(), label, new_glyph_image(icon_code, 16));
}

// The button shows a glyph alone, so the text reaches the user through the tooltip and the
// accessible name. It is used as given, so the caller translates it.
GtkWidget* page_chevron_button(const char* text) {
  GtkWidget* button = gtk_button_new();
  gtk_button_set_child(GTK_BUTTON(button), new_glyph_image("ChevronRight", 12));
  gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
  gtk_widget_add_css_class(button, "page-chevron");
  gtk_widget_set_tooltip_text(button, text);
  gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, text, -1);
  return button;
}

GtkWidget* setting_icon_menu_button(const std::string& label, std::string_view glyph) {
  GtkWidget* button = icon_button_content(gtk_menu_button_new(), label, new_glyph_image(glyph, 16));
  sync_toggle_accessibility(GTK_MENU_BUTTON(button), nullptr);
  return button;
}

void on_click_with_page(GtkWidget* button, TwSettingsPage* page, std::function<void(TwSettingsPage*)> run) {
  struct Hold {
    WeakObject<TwSettingsPage> page;
    std::function<void(TwSettingsPage*)> run;
  };
  g_signal_connect_data(button, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
    auto* hold = static_cast<Hold*>(data);
    // The strong reference lasts until the handler returns, so run may do things that drop the
    // page from its window without the page being freed under it.
    Ref<TwSettingsPage> page = hold->page.lock();
    if (!page) return g_debug("Failed to upgrade `page`");
    hold->run(page.get());
  }), new Hold{WeakObject<TwSettingsPage>(page), std::move(run)},
                        +[](gpointer data, GClosure*) { delete static_cast<Hold*>(data); }, GConnectFlags(0));
}

}  // namespace tw
