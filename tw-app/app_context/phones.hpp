// The phones of the program: it follows KDE Connect and GSConnect on the session bus (never starting
// either) and lists the phones again 250 ms after a service appears, goes or signals, so the
// Send to menu has them at once.
#pragma once

#include <glib-object.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tw-core/integration/phone_link.hpp"

namespace tw {

inline constexpr guint kPhoneRefreshDelay = 250;  // ms

class PhoneWatch {
 public:
  // Starts following both services; the watch ends with the object.
  static std::shared_ptr<PhoneWatch> start();
  ~PhoneWatch();
  PhoneWatch(const PhoneWatch&) = delete;
  PhoneWatch& operator=(const PhoneWatch&) = delete;

  [[nodiscard]] const std::vector<PhoneDevice>& phones() const { return phones_; }
  // How many listings were started (one per burst of signals).
  [[nodiscard]] std::uint64_t listings() const { return listings_; }

 private:
  PhoneWatch() = default;
  struct Subscription {
    GDBusConnection* bus = nullptr;  // referenced
    PhoneService service = PhoneService::KdeConnect;
    guint id = 0;
  };
  static void appeared(GDBusConnection* bus, const gchar* name, const gchar* owner, gpointer data);
  static void vanished(GDBusConnection* bus, const gchar* name, gpointer data);
  void drop_subscription(PhoneService service);
  void schedule_refresh();
  void refresh();

  std::weak_ptr<PhoneWatch> self_;
  guint watches_[2] = {0, 0};
  std::vector<Subscription> subscriptions_;
  std::vector<PhoneDevice> phones_;
  std::uint64_t generation_ = 0;
  std::uint64_t listings_ = 0;
  guint refresh_source_ = 0;
};

// The watch kept with an object (the application context), started on the first call.
PhoneWatch& phone_watch_of(GObject* owner);
// The Send to menu's entries: (name, phone id), in list order.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> phone_menu_entries(const std::vector<PhoneDevice>& phones);

}  // namespace tw
