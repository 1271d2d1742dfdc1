// Why a window command cannot be used now, for the menus to explain a disabled entry (its
// row's tooltip and accessible description).
#pragma once

#include <optional>
#include <string>

#include "tw-app/window/actions/window_action.hpp"

namespace tw {

class BrowserWindow;

// One translated sentence, or none when there is nothing to say. Changes nothing.
[[nodiscard]] std::optional<std::string> unavailable_reason(BrowserWindow& window, WindowAction action);

}  // namespace tw
