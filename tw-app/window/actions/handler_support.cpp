/*
 * Shared steps for action handlers: flipping and reading an action's state, logging a refused
 * parameter, and passing settings edits on. State lives in the GAction itself, so it is written
 * through the window and read back as a GVariant whose type is checked first. The settings
 * functions return at once for a window without a context. An edit finishes later in a completion,
 * which therefore holds the window and the context weakly and locks them when it runs.
 */
#include "tw-app/window/actions/handler_support.hpp"

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/browser_window.hpp"

namespace tw {

bool toggle_action_state(BrowserWindow& window, const ActionCall& call) {
  // Worked out once, then both stored and returned, so a caller can act on the new value without
  // reading the state back.
  const bool value = flipped_state(call.simple);
  window.set_action_state(call.action, g_variant_new_boolean(value));
  return value;
}

void set_string_state(BrowserWindow& window, WindowAction action, std::string_view text) {
  // The copy supplies the terminator that a string_view does not promise; the variant takes its
  // own copy before the temporary goes.
  window.set_action_state(action, g_variant_new_string(std::string(text).c_str()));
}

std::string string_state(BrowserWindow& window, WindowAction action) {
  // This call hands over a reference, or null for an action without state, so the state is
  // released below once the text has been copied.
  GVariant* state = g_action_get_state(G_ACTION(window.simple_action(action)));
  std::string out;
  if (state != nullptr && g_variant_is_of_type(state, G_VARIANT_TYPE_STRING))
    out = g_variant_get_string(state, nullptr);
  if (state != nullptr) g_variant_unref(state);
  return out;
}

bool bool_state(BrowserWindow& window, WindowAction action) {
  GVariant* state = g_action_get_state(G_ACTION(window.simple_action(action)));
  // The order matters: null and type are tested before the value is read, and a missing or
  // non-boolean state counts as false.
  const bool out = state != nullptr && g_variant_is_of_type(state, G_VARIANT_TYPE_BOOLEAN) &&
                   g_variant_get_boolean(state);
  if (state != nullptr) g_variant_unref(state);
  return out;
}

// Outside callers reach every action, so a refusal is no news to the user: debug level only.
void refuse_parameter(const ActionCall& call, std::string_view why) {
  // The length goes in with the pointer, so the reason need not end in a terminator.
  g_debug("win.%s: refused its parameter (%.*s)", window_action_name(call.action), static_cast<int>(why.size()),
            why.data());
}

void save_preferences_patch(BrowserWindow& window, PreferencesPatch patch) {
  if (window.context() == nullptr) return;
  AppContext::of(window.context()).change_settings_notify(std::move(patch), window.widget());
}

void save_layout_change(BrowserWindow& window, const LayoutChange& change,
                        std::function<void(const SettingsResult&)> done) {
  if (window.context() == nullptr) return;
  AppContext::of(window.context())
      .change_settings_notify(settings_patch(change), window.widget(), change.kind, std::move(done));
}

void update_settings(BrowserWindow& window, SettingsOperation operation,
                     std::function<void(TwBrowserWindow*, const SettingsResult&)> done, bool places_changed) {
  if (window.context() == nullptr) return;
  WeakObject<TwBrowserWindow> weak_window(window.widget());
  WeakObject<TwAppContext> weak_context(window.context());
  SettingsStore::update(AppContext::of(window.context()).settings(), std::move(operation),
                        [weak_window, weak_context, done = std::move(done), places_changed](SettingsResult result) {
                          // This strong reference lasts until the completion ends, so the pointer
                          // given to `done` stays valid while it runs.
                          Ref<TwBrowserWindow> alive = weak_window.lock();
                          if (!alive) g_debug("Failed to upgrade `window`");
                          if (done) done(alive.get(), result);
                          // The broadcast follows a successful edit that touched places; a failed
                          // one has already been reported through `done`.
                          if (!result || !places_changed) return;
                          if (Ref<TwAppContext> context = weak_context.lock())
                            AppContext::of(context.get()).broadcast_places_changed();
                        });
}

}  // namespace tw
