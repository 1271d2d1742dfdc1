/*
 * Maps the preferences to a three-way state and shows it in one settings row made of a switch, a
 * "Custom" label and a description line. Refreshing runs from preferences to status to widgets,
 * under a syncing guard that keeps those writes from being taken for the user's. A toggle by the
 * user runs the other way, from the switch's notify::active handler to the page's
 * set_windows_mode. The closures hold the page and widgets weakly and lock them on each run, so
 * one that fires after they are gone only logs and returns.
 */
#include "tw-app/settings_page/windows_mode.hpp"

#include <memory>
#include <string>

#include "tw-app/settings_page/bindings.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {

namespace {

// Keeps the translated description because a refresh overwrites the visible label with the status
// text, while the accessible description still needs both.
struct RowState {
  std::string description;
  WeakObject<TwSettingRow> row;
  WeakObject<GtkSwitch> control;
  WeakObject<GtkWidget> custom;
};

void refresh_windows_mode_row(const RowState& state, const Preferences& prefs) {
  Ref<TwSettingRow> row = state.row.lock();
  if (!row) return g_debug("Failed to upgrade `row`");
  Ref<GtkSwitch> control = state.control.lock();
  if (!control) return g_debug("Failed to upgrade `switch`");
  Ref<GtkWidget> custom = state.custom.lock();
  if (!custom) return g_debug("Failed to upgrade `custom`");
  const WindowsModeStatus status = windows_mode_status(prefs);
  const bool mixed = status.state == WindowsModeState::Custom;
  // Custom leaves the switch active, since the mode is still on; the "mixed" class and the label
  // are what tell it from On.
  gtk_switch_set_active(control.get(), status.state != WindowsModeState::Off);
  gtk_widget_set_visible(custom.get(), mixed);
  if (mixed)
    gtk_widget_add_css_class(GTK_WIDGET(control.get()), "mixed");
  else
    gtk_widget_remove_css_class(GTK_WIDGET(control.get()), "mixed");
  const std::string text =
      mixed
          ? fill_placeholders(
                translate_plural("Custom: {count} setting was changed since this was turned on.",
                                 "Custom: {count} settings were changed since this was turned on.",
                                 status.changed),
                {{"count", std::to_string(status.changed)}})
          : translate(
                "Uses Windows 11 File Explorer's behavior wherever Tidewell offers a choice.");
  SettingRow::set_optional_label(row.get(), text);
  gtk_accessible_update_property(GTK_ACCESSIBLE(control.get()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                 (text + " " + state.description).c_str(), -1);
}

}  // namespace

// The saved earlier values decide whether the mode is on, not the settings themselves: without
// them the result is Off with 0 changed, even if every option happens to match. With them, two
// options that no longer match give Custom with 2, and none gives On with 0.
WindowsModeStatus windows_mode_status(const Preferences& prefs) {
  if (!prefs.windows_mode_before) return {};
  std::size_t changed = 0;
  for (const PresetSetting& option : windows_option_table()) changed += option.matches(prefs) ? 0 : 1;
  return {changed == 0 ? WindowsModeState::On : WindowsModeState::Custom, changed};
}

TwSettingsGroup* build_windows_explorer_group(TwSettingsPage* page, WindowsModeRow* made) {
  TwSettingsGroup* group = SettingsGroup::create(translate("Windows Explorer"));
  const RowText text{"Pure Windows mode",
                     "Sets every setting that has a Windows 11 File Explorer behavior to it, all "
                     "at once. Each setting can still be changed on its own. Turning this off puts "
                     "back the settings you had before you turned it on.",
                     "pure windows mode explorer like windows behave all settings at once master "
                     "switch file explorer 11 defaults compatibility"};
  TwSettingRow* row = SettingRow::create(text);
  GtkWidget* custom = setting_value_label(translate("Custom"));
  gtk_widget_set_visible(custom, FALSE);
  SettingRow::set_control(row, custom, true);
  GtkWidget* control = new_setting_switch();
  SettingRow::set_control(row, control);
  SettingsGroup::append(group, row);
  auto state = std::make_shared<RowState>(
      RowState{translate(text.description), WeakObject<TwSettingRow>(row),
               WeakObject<GtkSwitch>(GTK_SWITCH(control)), WeakObject<GtkWidget>(custom)});
  auto refresh = [weak = WeakObject<TwSettingsPage>(page), state] {
    Ref<TwSettingsPage> page = weak.lock();
    if (!page) return g_debug("Failed to upgrade `page`");
    // Setting the switch emits notify::active at once, and the handler below returns while this
    // guard lives. Without it, a mere refresh would call set_windows_mode.
    SyncingControls syncing(page.get());
    refresh_windows_mode_row(*state, SettingsPage::preferences(page.get()));
  };
  // The first refresh fills the row before the signal is connected; later ones come through the
  // registered refresher, whose copy shares the same RowState.
  refresh();
  SettingsPage::add_value_refresher(page, refresh);
  // The signal connection owns this allocation: its destroy notify deletes it when the handler is
  // disconnected or the switch goes away.
  auto* weak = new WeakObject<TwSettingsPage>(page);
  g_signal_connect_data(
      control, "notify::active", G_CALLBACK(+[](GtkSwitch* control, GParamSpec*, gpointer data) {
        Ref<TwSettingsPage> page = static_cast<WeakObject<TwSettingsPage>*>(data)->lock();
        if (!page) return g_debug("Failed to upgrade `page`");
        if (SettingsPage::syncing_controls(page.get())) return;
        SettingsPage::set_windows_mode(page.get(), gtk_switch_get_active(control));
      }),
      weak,
      +[](gpointer data, GClosure*) { delete static_cast<WeakObject<TwSettingsPage>*>(data); },
      GConnectFlags(0));
  if (made != nullptr) *made = {row, GTK_SWITCH(control), custom};
  return group;
}

}  // namespace tw
