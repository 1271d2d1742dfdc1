#include "tw-core/integration/bluetooth_sender.hpp"

#include <glib.h>

#include <algorithm>
#include <filesystem>

#include "tw-core/base/sandbox.hpp"
#include "tw-core/integration/host_command.hpp"
#include "tw-core/integration/launch.hpp"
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
  for (const auto& [program, kind] : {std::pair{"bluetooth-sendto", Kind::BluetoothSendto},
                                      std::pair{"blueman-sendto", Kind::BluemanSendto},
                                      std::pair{"bluedevil-sendfile", Kind::BluedevilSendfile}})
    if (auto path = find_program(host_root, program)) return BluetoothSender{kind, std::move(*path)};
  return std::nullopt;
}

std::optional<BluetoothSender> detect_bluetooth_sender() {
  // The adapters are the machine's, seen the same inside a sandbox.
  return find_bluetooth_sender(host_root_prefix(running_in_flatpak()), "/");
}

std::expected<std::vector<std::string>, IoError> bluetooth_sender_arguments(const BluetoothSender& sender,
                                                                            const std::vector<std::string>& paths) {
  if (paths.empty() || std::ranges::any_of(paths, [](const std::string& p) { return !p.starts_with('/'); }))
    return std::unexpected(IoError::with_text(IoErrorKind::InvalidInput, "the files must be absolute paths"));
  std::vector<std::string> out{sender.path};
  if (sender.kind == BluetoothSender::Kind::BluedevilSendfile) {
    for (const std::string& path : paths) out.push_back("--files=" + path);
  } else {
    out.emplace_back("--");
    out.insert(out.end(), paths.begin(), paths.end());
  }
  return out;
}

std::expected<void, IoError> bluetooth_send(const BluetoothSender& sender, const std::vector<std::string>& paths,
                                            bool in_flatpak) {
  auto argv = bluetooth_sender_arguments(sender, paths);
  if (!argv) return std::unexpected(argv.error());
  HostCommand command(argv->front());
  for (std::size_t i = 1; i < argv->size(); ++i) command.arg((*argv)[i]);
  auto started = start_detached(in_flatpak ? command.to_flatpak_spawn() : command.to_command(), "tidewell-bluetooth");
  if (!started) return std::unexpected(IoError::with_text(IoErrorKind::Other, started.error()));
  return {};
}

}  // namespace tw
