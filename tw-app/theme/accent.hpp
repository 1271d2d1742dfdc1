#pragma once
// The desktop's accent colour, from GNOME's interface settings or, when those cannot be used,
// from the portal. Windows means no tint.

#include <memory>
#include <optional>
#include <string_view>

#include "tw-app/theme/portal.hpp"
#include "tw-app/theme/skin.hpp"

namespace tw {

Accent accent_from_name(std::string_view name);
std::optional<Accent> accent_from_theme_name(std::string_view theme);
std::optional<Accent> accent_from_rgb(double r, double g, double b);
const char* accent_name(Accent accent);

class AccentSetting {
public:
    static std::shared_ptr<AccentSetting> watch(TwSkin* skin);
    ~AccentSetting();
    Accent accent_colour_setting() const;
    // Portal values: accent-color (a tuple of three reals) and gtk-theme (a string).
    bool apply_portal_value(const std::string& name_space, const std::string& key, GVariant* value,
                            bool from_signal);
    bool uses_interface_settings() const { return static_cast<bool>(interface_); }

private:
    void report();
    GWeakRef skin_{};
    Ref<GSettings> interface_;
    std::shared_ptr<PortalSubscription> portal_ = std::make_shared<PortalSubscription>();
    std::optional<Accent> portal_accent_;
    std::optional<Accent> portal_theme_accent_;
    bool portal_accent_seen_ = false;
    bool portal_theme_accent_seen_ = false;
    Connection changed_;
};

}  // namespace tw
