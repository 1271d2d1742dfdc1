#pragma once
// The desktop portal's Settings interface, as the appearance watchers use it: one task per
// watcher that waits for the portal's name, subscribes to SettingChanged and reads each of its
// settings once with ReadOne (2 s time-out each).

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tw-core/base/gobject.hpp"

namespace tw {

inline constexpr const char* kPortalBusName = "org.freedesktop.portal.Desktop";
inline constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
inline constexpr const char* kPortalSettings = "org.freedesktop.portal.Settings";
inline constexpr int kPortalReadTimeoutMs = 2000;

struct PortalSetting {
    std::string name_space;
    std::string key;
};

// A GVariant tuple of two strings (the parameters of ReadOne).
GVariant* variant_string_pair(const std::string& a, const std::string& b);

// The subscription of one watcher; unsubscribes when it goes.
class PortalSubscription {
public:
    PortalSubscription() = default;
    ~PortalSubscription();
    PortalSubscription(const PortalSubscription&) = delete;
    PortalSubscription& operator=(const PortalSubscription&) = delete;
    void replace(GDBusConnection* connection, guint id);
    bool active() const { return id_ != 0; }

private:
    Ref<GDBusConnection> connection_;
    guint id_ = 0;
};

struct PortalHandlers {
    // A SettingChanged signal: namespace, key and the value (borrowed).
    std::function<void(const std::string&, const std::string&, GVariant*)> changed;
    // The initial reads, in the order of the settings; null where a read failed.
    std::function<void(const std::vector<GVariant*>&)> initial;
};

// Starts the task on the thread's default main context. The handlers are dropped with the
// subscription owner: they are only called while `owner` (held weakly) still exists.
void start_portal_settings_task(std::vector<PortalSetting> settings, PortalHandlers handlers,
                                std::weak_ptr<PortalSubscription> owner);

}  // namespace tw
