#include "tw-app/settings_page/bindings.hpp"

#include <memory>

#include "tw-app/settings_store/weak_object.hpp"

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

}  // namespace tw
