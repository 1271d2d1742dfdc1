// Sending files over Bluetooth through the desktop's own program: an adapter must be listed
// under sys/class/bluetooth and one of the known sending programs installed.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/system_error/io_error.hpp"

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
// The adapters of the real root, the programs of the host.
[[nodiscard]] std::optional<BluetoothSender> detect_bluetooth_sender();

// The program's path, then the files as its kind takes them; every path must be absolute.
[[nodiscard]] std::expected<std::vector<std::string>, IoError> bluetooth_sender_arguments(
    const BluetoothSender& sender, const std::vector<std::string>& paths);

// Starts the program on the host with null streams; a "tidewell-bluetooth" thread waits for it.
[[nodiscard]] std::expected<void, IoError> bluetooth_send(const BluetoothSender& sender,
                                                          const std::vector<std::string>& paths, bool in_flatpak);

}  // namespace tw
