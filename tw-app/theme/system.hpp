#pragma once
// What the desktop says about dark and light: GNOME's interface settings, the portal, GTK's
// theme name and its prefer-dark setting. The answer goes to Skin::set_system_dark.

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tw-app/theme/portal.hpp"
#include "tw-core/base/sandbox.hpp"
#include "tw-app/theme/skin.hpp"

namespace tw {

// GSettings of a schema when the default source knows it (recursively), else null.
Ref<GSettings> settings_if_installed(const char* schema_id);
bool settings_have_key(GSettings* settings, const char* key);

// Lower-cased name contains "dark" or starts with "highcontrastinverse".
bool theme_name_is_dark(std::string_view name);

struct ThemeDetection {
    GdkDisplay* display = nullptr;
    std::optional<bool> theme_name_dark;
    bool prefers_dark = false;
};
// Made at start-up, before the skin replaces GTK's theme name.
ThemeDetection detect_theme(GdkDisplay* display);

// One portal setting as parsed.
struct SchemeUpdate {
    enum class Kind { ColorScheme, ThemeName } kind;
    guint32 color_scheme = 0;
    std::string theme_name;
};
std::optional<SchemeUpdate> parse_scheme_update(const std::string& name_space,
                                                const std::string& key, GVariant* value);

struct SchemeState {
    Ref<GSettings> gnome_settings;
    std::optional<bool> portal_appearance;
    std::optional<bool> portal_theme;
    std::optional<bool> gtk_theme;
    bool portal_appearance_seen = false;
    bool portal_theme_seen = false;
    bool gtk_fallback = false;
};
void apply_scheme_update(SchemeState& state, const SchemeUpdate& update);
bool system_prefers_dark(const SchemeState& state);

class SystemScheme {
public:
    // Starts watching; the context then asks system_prefers_dark once.
    static std::shared_ptr<SystemScheme> watch(const ThemeDetection& detection, TwSkin* skin);
    ~SystemScheme();
    const SchemeState& state() const { return state_; }
    bool prefers_dark() const { return system_prefers_dark(state_); }

private:
    void changed();
    SchemeState state_;
    GWeakRef skin_{};
    GdkDisplay* display_ = nullptr;
    std::shared_ptr<PortalSubscription> portal_ = std::make_shared<PortalSubscription>();
    Connection scheme_key_, theme_key_, display_setting_;
};

// Reads the desktop's GTK theme name behind the skin's "Default", then puts "Default" back.
std::optional<std::string> reread_gtk_theme_name(GtkSettings* settings);

}  // namespace tw
