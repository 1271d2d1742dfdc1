// Paired phones through the desktop's phone services, KDE Connect and GSConnect, on the session
// bus: which phones can receive files, and handing files to one. Neither service is ever
// started by us: every call carries the no-auto-start flag.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw {

enum class PhoneService : std::uint8_t { KdeConnect, GsConnect };

inline constexpr int kPhoneCallTimeout = 5000;  // ms

[[nodiscard]] std::string_view phone_bus_name(PhoneService service);
[[nodiscard]] std::string_view phone_device_prefix(PhoneService service);
// "kdeconnect" or "gsconnect", the start of the Send to menu's ids.
[[nodiscard]] std::string_view phone_menu_prefix(PhoneService service);

struct PhoneDevice {
  std::string object_path;
  std::string name;
  PhoneService service = PhoneService::KdeConnect;
  friend bool operator==(const PhoneDevice&, const PhoneDevice&) = default;
};

// A device of the service, or none unless the path is the service's device prefix and one more
// component, and a valid object path.
[[nodiscard]] std::optional<PhoneDevice> phone_device(PhoneService service, std::string object_path, std::string name);

// The Send to menu's id of a phone: the service's menu prefix, ":", the device path.
[[nodiscard]] std::string phone_id(const PhoneDevice& phone);
// The phone an id names, or none unless it is a menu prefix, ":" and a device path of that service.
[[nodiscard]] std::optional<PhoneDevice> parse_phone_id(std::string_view id);

// Whether a path can be seen by the phone services outside the sandbox we run in.
[[nodiscard]] bool path_visible_to_host(std::string_view path, bool in_flatpak);

// Sorted by name in lower case, then by object path.
void sort_phones(std::vector<PhoneDevice>& phones);

using PhoneBus = std::pair<PhoneService, GDBusConnection*>;
// The phones of each service in turn, each service's list sorted; on the calling context.
void list_phones(std::vector<PhoneBus> services, std::function<void(std::vector<PhoneDevice>)> done);

// Whether GSConnect says the device's "shareFile" action is enabled.
void gsconnect_can_share(GDBusConnection* bus, std::string device_path, std::function<void(bool)> done);

// Hands the files (URIs, in order) to the phone; stops at the first failure. `done` hears
// whether every file was handed over.
void send_uris_to_phone(GDBusConnection* bus, PhoneDevice phone, std::vector<std::string> uris,
                        std::function<void(bool)> done);

// The text of a failed or refused send.
[[nodiscard]] std::string phone_send_error_text();

}  // namespace tw
