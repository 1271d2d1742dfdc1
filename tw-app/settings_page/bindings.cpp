#include "tw-app/settings_page/bindings.hpp"

#include <memory>

#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/settings_page/choice_list.hpp"
#include "tw-app/settings_page/settings_search.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

GtkWidget* new_setting_switch() {
  GtkWidget* control = gtk_switch_new();
  gtk_widget_set_valign(control, GTK_ALIGN_CENTER);
  // The state images are drawn inside the switch's own slider children.
  for (GtkWidget* c = gtk_widget_get_first_child(control); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (GTK_IS_IMAGE(c)) gtk_widget_set_visible(c, FALSE);
  return control;
}

GtkWidget* bind_switch(TwSettingsPage* page, BoolGetter get, BoolSetter set) {
  GtkWidget* control = new_setting_switch();
  auto refresh = [weak = WeakObject<TwSettingsPage>(page), shown = WeakObject<GtkSwitch>(GTK_SWITCH(control)), get] {
    Ref<TwSettingsPage> page = weak.lock();
    if (!page) return g_debug("Failed to upgrade `page`");
    Ref<GtkSwitch> control = shown.lock();
    if (!control) return g_debug("Failed to upgrade `switch`");
    SyncingControls syncing(page.get());
    gtk_switch_set_active(control.get(), get(SettingsPage::context(page.get()).preferences()));
  };
  refresh();
  SettingsPage::add_value_refresher(page, refresh);
  struct Binding {
    WeakObject<TwSettingsPage> page;
    BoolSetter set;
  };
  g_signal_connect_data(control, "notify::active", G_CALLBACK(+[](GtkSwitch* control, GParamSpec*, gpointer data) {
    auto* binding = static_cast<Binding*>(data);
    Ref<TwSettingsPage> page = binding->page.lock();
    if (!page) return g_debug("Failed to upgrade `page`");
    if (SettingsPage::syncing_controls(page.get())) return;
    PreferencesPatch patch;
    binding->set(patch, gtk_switch_get_active(control));
    SettingsPage::change_setting(page.get(), std::move(patch));
  }), new Binding{WeakObject<TwSettingsPage>(page), std::move(set)},
                        +[](gpointer data, GClosure*) { delete static_cast<Binding*>(data); }, GConnectFlags(0));
  return control;
}

GtkWidget* bind_bool_choice(TwSettingsPage* page, std::vector<BoolChoice> options, BoolGetter get, BoolSetter set) {
  std::vector<std::string> labels;
  for (const BoolChoice& option : options) labels.push_back(translate(option.label));
  ChoiceButton choice = ChoiceList::create(labels);
  auto shared = std::make_shared<const std::vector<BoolChoice>>(std::move(options));
  auto refresh = [weak = WeakObject<TwSettingsPage>(page), shown = WeakObject<TwChoiceList>(choice.choices), shared, get] {
    Ref<TwSettingsPage> page = weak.lock();
    if (!page) return g_debug("Failed to upgrade `page`");
    Ref<TwChoiceList> list = shown.lock();
    if (!list) return g_debug("Failed to upgrade `list`");
    const bool stored = get(SettingsPage::context(page.get()).preferences());
    guint index = 0;
    for (guint i = 0; i < shared->size(); ++i)
      if ((*shared)[i].value == stored) {
        index = i;
        break;
      }
    SyncingControls syncing(page.get());
    ChoiceList::set_selected(list.get(), index);
  };
  refresh();
  SettingsPage::add_value_refresher(page, refresh);
  struct Binding {
    WeakObject<TwSettingsPage> page;
    std::shared_ptr<const std::vector<BoolChoice>> options;
    BoolSetter set;
  };
  g_signal_connect_data(choice.choices, "notify::selected", G_CALLBACK(+[](TwChoiceList* list, GParamSpec*, gpointer data) {
    auto* binding = static_cast<Binding*>(data);
    Ref<TwSettingsPage> page = binding->page.lock();
    if (!page) return g_debug("Failed to upgrade `page`");
    if (SettingsPage::syncing_controls(page.get())) return;
    const guint index = ChoiceList::selected(list);
    if (index >= binding->options->size()) return;
    PreferencesPatch patch;
    binding->set(patch, (*binding->options)[index].value);
    SettingsPage::change_setting(page.get(), std::move(patch));
  }), new Binding{WeakObject<TwSettingsPage>(page), shared, std::move(set)},
                        +[](gpointer data, GClosure*) { delete static_cast<Binding*>(data); }, GConnectFlags(0));
  return GTK_WIDGET(choice.button);
}

void follow_preference_visibility(TwSettingsPage* page, TwSettingRow* row, BoolGetter get) {
  auto refresh = [weak = WeakObject<TwSettingsPage>(page), shown = WeakObject<TwSettingRow>(row), get] {
    Ref<TwSettingsPage> page = weak.lock();
    if (!page) return g_debug("Failed to upgrade `page`");
    Ref<TwSettingRow> row = shown.lock();
    if (!row) return g_debug("Failed to upgrade `row`");
    const bool on = get(SettingsPage::context(page.get()).preferences());
    if (SettingRow::suppressed(row.get()) == !on) return;
    SettingRow::set_suppressed(row.get(), !on);
    gtk_widget_set_visible(GTK_WIDGET(row.get()), on);
    SettingsSearch::run_again(page.get());
  };
  refresh();
  SettingsPage::add_value_refresher(page, refresh);
}

GtkWidget* setting_icon_button(const std::string& label, std::string_view glyph) {
  GtkWidget* button = gtk_button_new();
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_box_append(GTK_BOX(box), new_glyph_image(glyph, 16));
  GtkWidget* text = gtk_label_new(label.c_str());
  gtk_widget_set_valign(text, GTK_ALIGN_CENTER);
  gtk_box_append(GTK_BOX(box), text);
  gtk_button_set_child(GTK_BUTTON(button), box);
  gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
  gtk_widget_add_css_class(button, "setting-button");
  gtk_widget_add_css_class(button, "bordered");
  gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
  return button;
}

}  // namespace tw
