#include "tw-app/window/actions/selection.hpp"

#include "tw-app/window/actions/handler_support.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/titles.hpp"

namespace tw {
namespace {

void edit_pin(BrowserWindow& window, std::string address, std::string label, bool remove) {
  update_settings(
      window,
      [address = std::move(address), label = std::move(label), remove](Settings& settings) {
        return Settings::set_place(settings, remove, false, PlaceRequest{address, label});
      },
      [remove](TwBrowserWindow* alive, const SettingsResult& result) {
        if (alive == nullptr) return;
        BrowserWindow& w = BrowserWindow::of(alive);
        if (!result) return w.show_toast(result.error().display_text());
        if (remove) confirm_toast(w, translate("Unpinned. The folder was not deleted."));
      },
      true);
}

void set_favorite(BrowserWindow& window, std::string address, bool on) {
  update_settings(
      window,
      [address = std::move(address), on](Settings& settings) -> SettingsResult {
        auto done = Settings::set_favorite(settings, address, on);
        if (!done) return std::unexpected(done.error());
        return {};
      },
      [](TwBrowserWindow* alive, const SettingsResult& result) {
        if (alive != nullptr && !result)
          BrowserWindow::of(alive).show_toast(
              translate_format("Could not save Favorites: {error}", {{"error", result.error().display_text()}}));
      },
      true);
}

}  // namespace

void activate_pin_location(BrowserWindow& window, const ActionCall& call) {
  const auto address = string_parameter(call.parameter);
  if (!address) return;
  if (address->empty()) return refuse_parameter(call, "empty address");
  edit_pin(window, *address, location_title(Environment{}, *address), false);
}

void activate_unpin(BrowserWindow& window, const ActionCall& call) {
  if (const auto address = string_parameter(call.parameter)) edit_pin(window, *address, "", true);
}

void activate_add_to_favorites(BrowserWindow& window, const ActionCall& call) {
  if (const auto address = string_parameter(call.parameter)) set_favorite(window, *address, true);
}

void activate_remove_from_favorites(BrowserWindow& window, const ActionCall& call) {
  if (const auto address = string_parameter(call.parameter)) set_favorite(window, *address, false);
}

void activate_remove_from_recent(BrowserWindow& window, const ActionCall& call) {
  const auto address = string_parameter(call.parameter);
  if (!address) return;
  GError* error = nullptr;
  if (!gtk_recent_manager_remove_item(gtk_recent_manager_get_default(), address->c_str(), &error)) {
    window.show_toast(translate_format("Could not remove from Recent: {error}", {{"error", error->message}}));
    g_error_free(error);
  }
}

// The work of these belongs to parts of the window not built yet.
void activate_select_all(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_select_none(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_invert_selection(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_select_matching(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_organize_folder(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_dismiss_organizer_suggestion(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_pin_selected(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_pin_folder(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_context_menu(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_show_more_options(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_sidebar_more_options(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_place_more_options(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_add_place(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_edit_pin(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }

}  // namespace tw
