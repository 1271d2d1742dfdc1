/*
 * Lists the Bluetooth class folder first and looks for a sending program only once an adapter is
 * found there, so a machine without one is answered with no program search.
 */
#include "tw-core/archive/bluetooth_sender.hpp"

#include <glib.h>

#include <filesystem>

#include "tw-core/integration/terminal.hpp"

namespace tw {

std::optional<BluetoothSender> find_bluetooth_sender(std::string_view host_root, std::string_view system_root) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::directory_iterator entries(fs::path(system_root) / "sys/class/bluetooth", error);
  if (error) return std::nullopt;
  bool adapter = false;
  for (auto it = entries; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    const std::string raw = it->path().filename().string();
    // File names are plain bytes and need not be UTF-8; the repaired copy is GLib's and is freed
    // once `name` holds its text.
    gchar* valid = g_utf8_make_valid(raw.c_str(), static_cast<gssize>(raw.size()));
    const std::string name = valid;
    g_free(valid);
    if (name.size() > 2 && name.starts_with("hci")) {
      adapter = true;
      break;
    }
  }
  if (!adapter) return std::nullopt;
  using Kind = BluetoothSender::Kind;
  // The order is the preference: with blueman-sendto and bluedevil-sendfile both installed,
  // blueman-sendto is returned.
  for (const auto& [program, kind] : {std::pair{"bluetooth-sendto", Kind::BluetoothSendto},
                                      std::pair{"blueman-sendto", Kind::BluemanSendto},
                                      std::pair{"bluedevil-sendfile", Kind::BluedevilSendfile}})
    if (auto path = find_program(host_root, program)) return BluetoothSender{kind, std::move(*path)};
  return std::nullopt;
}

}  // namespace tw
