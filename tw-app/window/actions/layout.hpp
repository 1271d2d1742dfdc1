// Layout actions: panes, sidebar and its sections, split view, full screen, folder tree, text size, theme, layout reset.
// Handlers of the window action table; see window_action.hpp for the call convention.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "tw-app/window/actions/window_action.hpp"

namespace tw {

// An unsigned decimal (optional "+") that is one of the sidebar's icon sizes 0, 16, 22, 32, 48.
std::optional<std::uint32_t> parse_sidebar_icon_size(std::string_view text);

void activate_details_pane(BrowserWindow& window, const ActionCall& call);
void activate_preview_pane(BrowserWindow& window, const ActionCall& call);
void activate_details_pane_option(BrowserWindow& window, const ActionCall& call);
void activate_sidebar(BrowserWindow& window, const ActionCall& call);
void activate_split_view(BrowserWindow& window, const ActionCall& call);
void activate_full_screen(BrowserWindow& window, const ActionCall& call);
void activate_folder_tree(BrowserWindow& window, const ActionCall& call);
void activate_folder_tree_option(BrowserWindow& window, const ActionCall& call);
void activate_sidebar_icon_size(BrowserWindow& window, const ActionCall& call);
void activate_sidebar_show_all(BrowserWindow& window, const ActionCall& call);
void activate_hide_section(BrowserWindow& window, const ActionCall& call);
void activate_toggle_sidebar_section(BrowserWindow& window, const ActionCall& call);
void activate_toggle_computer(BrowserWindow& window, const ActionCall& call);
void activate_toggle_folder(BrowserWindow& window, const ActionCall& call);
void activate_show_section(BrowserWindow& window, const ActionCall& call);
void activate_hide_place(BrowserWindow& window, const ActionCall& call);
void activate_show_place(BrowserWindow& window, const ActionCall& call);
void activate_theme(BrowserWindow& window, const ActionCall& call);
void activate_text_size(BrowserWindow& window, const ActionCall& call);
void activate_reset_layout(BrowserWindow& window, const ActionCall& call);

}  // namespace tw
