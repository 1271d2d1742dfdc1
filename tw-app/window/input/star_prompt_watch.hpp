// The rating prompt waits for a quiet moment: armed when the context says it is due, it shows
// after 30 seconds without input in an active window, once.
#pragma once

#include <glib.h>

#include "tw-app/window/browser_window.hpp"

namespace tw {

inline constexpr guint kStarPromptQuietMs = 30000;

// The quiet time; tests shorten it.
void set_star_prompt_quiet_ms(guint ms);

// Arms the watch when the prompt is due and none is armed yet.
void arm_star_prompt_watch(BrowserWindow& window);
bool star_prompt_watch_armed(BrowserWindow& window);
// Removes the watch and its timer (dispose).
void disarm_star_prompt_watch(BrowserWindow& window);
// Shows the star prompt while it is due, once in a run: the first window to offer it uses the
// run's chance. Never in a picker; the update notice, when shown, keeps the chance.
void offer_star_prompt(BrowserWindow& window);

}  // namespace tw
