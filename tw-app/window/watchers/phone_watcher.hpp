// The context's watch of the phone-link services (KDE Connect and GSConnect) on the session
// bus: made once per context, by its first browser window. It records the unique name that
// owns each service, so that its signals are taken only from that owner.
// Hook: the sharing code records what each service offers (devices) through subscribe().
#pragma once

#include <gio/gio.h>

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "tw-app/window/browser_window.hpp"

namespace tw {

inline constexpr std::array<const char*, 2> kPhoneServices = {"org.kde.kdeconnect",
                                                               "org.gnome.Shell.Extensions.GSConnect"};

struct PhoneServices {
  std::array<std::optional<std::string>, 2> owners;  // unique names, while the service runs
};

class PhoneWatcher {
 public:
  // The context's watcher, made when it does not exist yet.
  static PhoneWatcher& ensure(TwAppContext* context);
  static PhoneWatcher* of(TwAppContext* context);
  ~PhoneWatcher();

  const PhoneServices& services() const { return *services_; }
  // Subscribes to a signal of a watched service from its current owner only; none while the
  // service is absent. The id is for g_dbus_connection_signal_unsubscribe.
  std::optional<guint> subscribe(std::size_t index, GDBusConnection* bus, const char* interface, const char* member,
                                 GDBusSignalCallback callback, gpointer data, GDestroyNotify free_data) const;

 private:
  PhoneWatcher();
  std::shared_ptr<PhoneServices> services_;
  std::array<guint, 2> watch_ids_{};
};

}  // namespace tw
