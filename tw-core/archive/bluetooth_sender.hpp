// Whether files can be sent over Bluetooth here, and by which desktop program: an adapter must be
// listed under sys/class/bluetooth and one of the known sending programs installed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

struct BluetoothSender {
  enum class Kind : std::uint8_t { BluetoothSendto = 0, BluemanSendto = 1, BluedevilSendfile = 2 };
  Kind kind = Kind::BluetoothSendto;
  std::string path;
};

// Programs are looked for under `host_root` (the host's root of a sandboxed run, else "/"); the
// adapters under `system_root`.
[[nodiscard]] std::optional<BluetoothSender> find_bluetooth_sender(std::string_view host_root,
                                                                   std::string_view system_root);

}  // namespace tw
