// Hands the modules below the window the calls by which they reach browser windows.
#pragma once

namespace tw {

// Idempotent; the application runs it before it builds its context.
void install_browser_window_calls();

}  // namespace tw
