#include "tw-app/settings_store/shortcut_settings.hpp"

#include <utility>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/browser_window.hpp"

namespace tw {

namespace {

struct InstalledController {
  std::vector<WeakObject<GtkShortcut>> shortcuts;
  WeakObject<GtkShortcutController> controller;
  ShortcutBuilder builder;
};

struct RegistryState {
  std::shared_ptr<const ShortcutMap> custom;  // null: the defaults apply
  bool extra_keyboard_shortcuts = true;
  bool command_palette = true;
  std::vector<InstalledController> installed;
  bool installed_borrowed = false;
};

RegistryState& registry() {
  thread_local RegistryState state;
  return state;
}

std::vector<WeakObject<GtkShortcut>> install(GtkShortcutController* controller,
                                             const ShortcutBuilder& builder) {
  std::vector<WeakObject<GtkShortcut>> kept;
  if (!builder) return kept;
  for (GtkShortcut* shortcut :
       ShortcutRegistry::install_shortcut_descriptions(controller, builder()))
    kept.emplace_back(shortcut);
  return kept;
}

void remove_all_shortcuts(GtkShortcutController* controller) {
  auto* model = G_LIST_MODEL(controller);
  while (g_list_model_get_n_items(model) > 0) {
    auto shortcut = adopt(static_cast<GtkShortcut*>(g_list_model_get_item(model, 0)));
    gtk_shortcut_controller_remove_shortcut(controller, shortcut.get());
  }
}

struct WindowController {
  WeakObject<GtkShortcutController> controller;
  ShortcutBuilder builder;
};
using WindowControllers = std::vector<WindowController>;
constexpr const char* kWindowControllersKey = "tw-window-shortcut-controllers";

WindowControllers& window_controllers(GtkWidget* window) {
  auto* list = static_cast<WindowControllers*>(
      g_object_get_data(G_OBJECT(window), kWindowControllersKey));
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
  list.push_back(nullptr);
  gtk_application_set_accels_for_action(application, name.c_str(), list.data());
}

bool ShortcutRegistry::set_custom_shortcuts(const std::optional<ShortcutMap>& map) {
  auto& state = registry();
  if (!map && !state.custom) return false;
  if (map && state.custom && *map == *state.custom) return false;
  state.custom = map ? std::make_shared<const ShortcutMap>(*map) : nullptr;
  return true;
}

std::shared_ptr<const ShortcutMap> ShortcutRegistry::custom_shortcuts() {
  return registry().custom;
}

void ShortcutRegistry::set_extra_keyboard_shortcuts(bool on) {
  registry().extra_keyboard_shortcuts = on;
}
bool ShortcutRegistry::extra_keyboard_shortcuts() { return registry().extra_keyboard_shortcuts; }
void ShortcutRegistry::set_command_palette(bool on) { registry().command_palette = on; }
bool ShortcutRegistry::command_palette() { return registry().command_palette; }

std::vector<std::string> ShortcutRegistry::command_palette_accels(
    std::string_view action, const std::vector<std::string>& defaults) {
  if (action == "win.command-palette" && !command_palette()) return {};
  if (auto custom = custom_shortcuts()) {
    if (auto found = custom->find(std::string(action)); found != custom->end())
      return found->second;
  }
  return defaults;
}

std::vector<GtkShortcut*> ShortcutRegistry::install_shortcut_descriptions(
    GtkShortcutController* controller, std::vector<ShortcutDescription> descriptions) {
  std::vector<GtkShortcut*> added;
  for (auto& description : descriptions) {
    GtkShortcutTrigger* trigger =
        gtk_shortcut_trigger_parse_string(description.accelerator.c_str());
    if (trigger == nullptr || !description.action) {
      if (trigger != nullptr) g_object_unref(trigger);
      continue;
    }
    GtkShortcut* shortcut = gtk_shortcut_new(trigger, description.action.release());
    added.push_back(shortcut);
    gtk_shortcut_controller_add_shortcut(controller, shortcut);
  }
  return added;
}

void ShortcutRegistry::register_controller(GtkShortcutController* controller,
                                           ShortcutBuilder builder) {
  InstalledController entry{install(controller, builder), WeakObject<GtkShortcutController>(controller),
                            std::move(builder)};
  registry().installed.push_back(std::move(entry));
}

std::size_t ShortcutRegistry::registered_controllers() { return registry().installed.size(); }

void ShortcutRegistry::reload(GtkApplication* application) {
  // Keys built outside the registry (the text-size keys of dialogs) ask it too.
  set_accels_lookup(+[](std::string_view command) {
    const std::string action = "win." + std::string(command);
    for (const auto& entry : default_accel_table())
      if (entry.action == action) return command_palette_accels(action, entry.accels);
    return std::vector<std::string>{};
  });
  for (const auto& entry : default_accel_table())
    set_action_accels(application, entry.action, command_palette_accels(entry.action, entry.accels));
}

void ShortcutRegistry::reinstall_all() {
  auto& state = registry();
  if (state.installed_borrowed) g_error("ShortcutRegistry: the controller list is in use");
  std::vector<InstalledController> list = std::exchange(state.installed, {});
  state.installed_borrowed = true;
  std::erase_if(list, [](const InstalledController& entry) { return !entry.controller.lock(); });
  for (auto& entry : list) {
    Ref<GtkShortcutController> controller = entry.controller.lock();
    if (!controller) continue;
    for (const auto& weak : entry.shortcuts)
      if (Ref<GtkShortcut> shortcut = weak.lock())
        gtk_shortcut_controller_remove_shortcut(controller.get(), shortcut.get());
    entry.shortcuts.clear();
    entry.shortcuts = install(controller.get(), entry.builder);
  }
  state.installed_borrowed = false;
  // Controllers registered while the builders ran come after the ones processed here.
  std::vector<InstalledController> added = std::exchange(state.installed, std::move(list));
  for (auto& entry : added) state.installed.push_back(std::move(entry));
}

void ShortcutRegistry::apply_custom_shortcuts(GtkApplication* application,
                                              bool use_custom_shortcuts,
                                              const ShortcutMap& custom_shortcuts) {
  std::optional<ShortcutMap> map;
  if (use_custom_shortcuts && !custom_shortcuts.empty()) map = custom_shortcuts;
  if (!set_custom_shortcuts(map)) return;
  reload(application);
  for (GList* l = gtk_application_get_windows(application); l != nullptr; l = l->next) {
    if (TwBrowserWindow* window = BrowserWindow::from(GTK_WINDOW(l->data)))
      rebuild_shortcut_controllers(GTK_WIDGET(window));
  }
  reinstall_all();
}

void add_window_shortcut_controller(GtkWidget* window, GtkShortcutController* controller,
                                    ShortcutBuilder builder) {
  install(controller, builder);
  window_controllers(window).push_back({WeakObject<GtkShortcutController>(controller),
                                        std::move(builder)});
}

void rebuild_shortcut_controllers(GtkWidget* window) {
  for (auto& entry : window_controllers(window)) {
    Ref<GtkShortcutController> controller = entry.controller.lock();
    if (!controller) continue;
    remove_all_shortcuts(controller.get());
    install(controller.get(), entry.builder);
  }
}

}  // namespace tw
