/*
 * Carries shortcut settings into GTK along two paths: accelerators set on the application, and
 * shortcuts that builders supply to controllers inside windows. Each window owns, as object data,
 * a list that pairs its controllers with their builders; adding a controller extends the list and
 * a rebuild walks it. The registry must hold the new custom map before either path is refreshed.
 */
#include "tw-app/settings_store/shortcut_settings.hpp"

#include <utility>

#include "tw-app/settings_store/weak_object.hpp"

namespace tw {

namespace {

void install(GtkShortcutController* controller, const ShortcutBuilder& builder) {
  if (builder) install_shortcut_descriptions(controller, builder());
}

void remove_all_shortcuts(GtkShortcutController* controller) {
  auto* model = G_LIST_MODEL(controller);
  // The controller is its own list model and shrinks with each removal, so index 0 is the next one
  // to go. The item comes with a reference, which keeps the shortcut alive through its removal.
  while (g_list_model_get_n_items(model) > 0) {
    auto shortcut = adopt(static_cast<GtkShortcut*>(g_list_model_get_item(model, 0)));
    gtk_shortcut_controller_remove_shortcut(controller, shortcut.get());
  }
}

// The controller is held weakly, so an entry does not prolong its life.
struct WindowController {
  WeakObject<GtkShortcutController> controller;
  ShortcutBuilder builder;
};
using WindowControllers = std::vector<WindowController>;
constexpr const char* kWindowControllersKey = "tw-window-shortcut-controllers";

WindowControllers& window_controllers(GtkWidget* window) {
  auto* list = static_cast<WindowControllers*>(
      g_object_get_data(G_OBJECT(window), kWindowControllersKey));
  // Created on first use and freed with the window. Merely asking attaches a list, which is why
  // apply_custom_shortcuts tests the raw key instead.
  if (list == nullptr) {
    list = new WindowControllers();
    g_object_set_data_full(G_OBJECT(window), kWindowControllersKey, list, +[](gpointer data) {
      delete static_cast<WindowControllers*>(data);
    });
  }
  return *list;
}

}  // namespace

void set_action_accels(GtkApplication* application, std::string_view action,
                       const std::vector<std::string>& accels) {
  std::string name(action);
  std::vector<const char*> list;
  list.reserve(accels.size() + 1);
  for (const auto& accel : accels) list.push_back(accel.c_str());
  // GTK reads up to the null, so an empty `accels` passes just the terminator, which clears the
  // action.
  list.push_back(nullptr);
  gtk_application_set_accels_for_action(application, name.c_str(), list.data());
}

std::vector<GtkShortcut*> install_shortcut_descriptions(
    GtkShortcutController* controller, std::vector<ShortcutDescription> descriptions) {
  std::vector<GtkShortcut*> added;
  for (auto& description : descriptions) {
    GtkShortcutTrigger* trigger =
        gtk_shortcut_trigger_parse_string(description.accelerator.c_str());
    if (trigger == nullptr || !description.action) {
      if (trigger != nullptr) g_object_unref(trigger);
      continue;
    }
    // Takes over both the trigger and the action. The controller then takes the shortcut, so the
    // returned pointers are borrowed from it.
    GtkShortcut* shortcut = gtk_shortcut_new(trigger, description.action.release());
    added.push_back(shortcut);
    gtk_shortcut_controller_add_shortcut(controller, shortcut);
  }
  return added;
}

void apply_custom_shortcuts(GtkApplication* application, bool use_custom_shortcuts,
                            const ShortcutMap& custom_shortcuts) {
  std::optional<ShortcutMap> map;
  if (use_custom_shortcuts && !custom_shortcuts.empty()) map = custom_shortcuts;
  if (!ShortcutRegistry::set_custom_shortcuts(map)) return;
  ShortcutRegistry::reload(application);
  for (GList* l = gtk_application_get_windows(application); l != nullptr; l = l->next) {
    // The windows that added controllers here (the browser windows) get them rebuilt.
    if (g_object_get_data(G_OBJECT(l->data), kWindowControllersKey) != nullptr)
      rebuild_shortcut_controllers(GTK_WIDGET(l->data));
  }
  ShortcutRegistry::clear_installed();
}

void reload_text_size_accels(GtkApplication* application, bool ctrl_plus_minus_text_size) {
  if (ShortcutRegistry::set_zoom_keys(ctrl_plus_minus_text_size)) ShortcutRegistry::clear_installed();
  for (const AccelEntry& row : default_accel_table()) {
    if (row.action != "win.text-larger" && row.action != "win.text-smaller" &&
        row.action != "win.text-reset")
      continue;
    set_action_accels(application, row.action, app_action_accels(row.action, join_accels(row.accels)));
  }
}

void add_window_shortcut_controller(GtkWidget* window, GtkShortcutController* controller,
                                    ShortcutBuilder builder) {
  install(controller, builder);
  window_controllers(window).push_back({WeakObject<GtkShortcutController>(controller),
                                        std::move(builder)});
}

void rebuild_shortcut_controllers(GtkWidget* window) {
  // A builder must not add a controller to this same window: push_back could reallocate the list
  // under the loop.
  for (auto& entry : window_controllers(window)) {
    Ref<GtkShortcutController> controller = entry.controller.lock();
    if (!controller) continue;
    remove_all_shortcuts(controller.get());
    install(controller.get(), entry.builder);
  }
}

}  // namespace tw
