#include "tw-app/window/actions/view.hpp"

#include <algorithm>

#include "tw-app/window/actions/handler_support.hpp"
#include "tw-app/window/browser_window.hpp"

namespace tw {

const std::array<IconSizeName, 14> kIconSizeNames{{
    {"small", "Small icons"}, {"icons-22", nullptr},  {"icons-28", nullptr},  {"icons-32", nullptr},
    {"icons-40", nullptr},    {"medium", "Medium icons"}, {"icons-56", nullptr}, {"icons-64", nullptr},
    {"icons-80", nullptr},    {"large", "Large icons"}, {"icons-128", nullptr}, {"icons-160", nullptr},
    {"icons-192", nullptr},   {"extra-large", "Extra large icons"},
}};

std::optional<ViewChoice> parse_view_choice(std::string_view text) {
  if (text == "details") return ViewChoice{ViewMode::Details, 0};
  if (text == "compact") return ViewChoice{ViewMode::Compact, 0};
  if (text == "tiles") return ViewChoice{ViewMode::Tiles, 0};
  if (text == "content") return ViewChoice{ViewMode::Content, 0};
  const auto it = std::ranges::find_if(kIconSizeNames, [&](const IconSizeName& s) { return text == s.name; });
  if (it == kIconSizeNames.end()) return std::nullopt;
  return ViewChoice{ViewMode::Icons, static_cast<std::size_t>(it - kIconSizeNames.begin())};
}

void activate_view(BrowserWindow& window, const ActionCall& call) {
  const auto text = string_parameter(call.parameter);
  if (!text) return;
  if (!parse_view_choice(*text)) return refuse_parameter(call, "no such view");
  set_string_state(window, call.action, *text);
}

void activate_compact_density(BrowserWindow& window, const ActionCall& call) {
  const bool on = toggle_action_state(window, call);
  if (on)
    gtk_widget_add_css_class(GTK_WIDGET(window.widget()), "compact-density");
  else
    gtk_widget_remove_css_class(GTK_WIDGET(window.widget()), "compact-density");
  save_layout_change(window, LayoutChange::of(LayoutChange::Kind::CompactView, on));
}

void activate_item_check_boxes(BrowserWindow& window, const ActionCall& call) {
  const bool on = toggle_action_state(window, call);
  save_layout_change(window, LayoutChange::of(LayoutChange::Kind::SelectionMarker, on));
}

void activate_hidden(BrowserWindow& window, const ActionCall& call) {
  const bool on = toggle_action_state(window, call);
  PreferencesPatch patch;
  patch.show_hidden = on;
  save_preferences_patch(window, std::move(patch));
}

void activate_file_name_extensions(BrowserWindow& window, const ActionCall& call) {
  const bool on = toggle_action_state(window, call);
  save_layout_change(window, LayoutChange::of(LayoutChange::Kind::ShowExtensions, on));
}

void activate_show_sort_menu(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_show_view_menu(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }

}  // namespace tw
