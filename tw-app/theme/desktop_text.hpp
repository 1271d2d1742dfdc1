#pragma once
// The desktop's interface font and DPI, and the cursor theme check on Wayland.

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/theme/skin.hpp"

namespace tw {

// Reads gtk-font-name and gtk-xft-dpi.
DesktopText read_desktop_text(GtkSettings* settings);

// Reports the desktop text to the skin now and on every change of the font or the DPI.
class DesktopTextWatch {
public:
    DesktopTextWatch(GtkSettings* settings, TwSkin* skin);
    ~DesktopTextWatch();
    DesktopTextWatch(const DesktopTextWatch&) = delete;
    DesktopTextWatch& operator=(const DesktopTextWatch&) = delete;

private:
    void report();
    Ref<GtkSettings> settings_;
    GWeakRef skin_{};
    Connection font_, dpi_;
    GThread* thread_;
};

// Cursor themes: search folders in order (user data "icons", ~/.icons, system data "icons").
std::vector<std::string> cursor_theme_search_folders();
bool cursor_theme_has_cursors(const std::string& name, const std::vector<std::string>& folders);
// The themes that `name` inherits from, breadth first, each once, at most 32 names.
std::vector<std::string> inherited_cursor_themes(const std::string& name,
                                                 const std::vector<std::string>& folders);
// The theme to use instead of `current`, or nothing when `current` is fine or none fits.
std::optional<std::string> fallback_cursor_theme(const std::string& current,
                                                 const std::vector<std::string>& folders,
                                                 const std::string& system_default_cursors =
                                                     "/usr/share/icons/default/cursors");
// Replaces an unloadable cursor theme; `overridden` records that the program did so.
void ensure_loadable_cursor_theme(GtkSettings* settings, const std::shared_ptr<bool>& overridden);
// Only on Wayland: checks now and whenever the cursor theme changes.
void watch_cursor_theme(GdkDisplay* display);

// Icons that follow the appearance (0 light, 1 dark, 2 contrast-white, 3 contrast-black)
// register here; the skin calls them when the appearance key of this thread changes.
void add_icon_appearance_listener(std::function<void(int key)> listener);
void notify_icon_appearance(int key);
// The key last announced, none before the first.
std::optional<int> icon_appearance();

}  // namespace tw
