// The Network tree of the navigation pane: the servers that discovery found and those of the
// window's network places, each with its listed shares and the places on it once expanded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tw-core/network/computers.hpp"
#include "tw-core/places/network_places.hpp"

namespace tw {

enum class ConnectionState : std::uint8_t { Connected = 0, Disconnected = 1 };
// The picture of a network item: a known folder's kind (0 to 7) or one of these.
inline constexpr std::uint8_t kShareArt = 8;
inline constexpr std::uint8_t kMappedDriveArt = 9;
inline constexpr std::uint8_t kServerArt = 10;
inline constexpr std::uint8_t kComputerArt = 11;
struct NetworkArt {
  ConnectionState connection = ConnectionState::Connected;
  std::uint8_t place = kShareArt;
  friend bool operator==(const NetworkArt&, const NetworkArt&) = default;
};

// One share of a server as its last listing gave it.
struct ShareRow {
  std::string label;
  std::string address;
  bool hidden = false;
  bool is_shortcut = false;
  friend bool operator==(const ShareRow&, const ShareRow&) = default;
};
using ServerShares = std::vector<std::pair<std::string, std::vector<ShareRow>>>;

struct NetworkPaneChild {
  std::string label;
  std::string address;
  std::optional<NetworkPlaceRecord> matching_place;  // the network place at this address
  NetworkArt art;
  friend bool operator==(const NetworkPaneChild&, const NetworkPaneChild&) = default;
};

struct NetworkPaneServer {
  std::string title;
  std::string address;
  std::string key;  // unique within one list
  std::vector<NetworkPaneChild> children;  // empty unless expanded
  bool expanded = false;
  friend bool operator==(const NetworkPaneServer&, const NetworkPaneServer&) = default;
};

// The discovered computers in cache order, then a server per host of the places; an expanded
// server holds its shares (hidden ones only with `show_hidden`; folders first, then by name)
// and then the places on it that no share stands for.
[[nodiscard]] std::vector<NetworkPaneServer> build_network_pane_servers(const std::vector<NetworkComputer>& computers,
                                                                        const std::vector<NetworkPlaceRecord>& places,
                                                                        const std::vector<std::string>& expanded,
                                                                        const ServerShares& shares, bool show_hidden);
// A server, a mapped drive ("… (Z:)", trailing white space aside) or a share, connected or not.
// Inline: the icons take it without the address code.
[[nodiscard]] inline NetworkArt network_place_art(bool share, std::string_view label, bool disconnected) {
  NetworkArt art{disconnected ? ConnectionState::Disconnected : ConnectionState::Connected, kServerArt};
  if (!share) return art;
  while (!label.empty() && (label.back() == ' ' || label.back() == '\t' || label.back() == '\n' || label.back() == '\r'))
    label.remove_suffix(1);
  const std::size_t n = label.size();
  const bool letter = n >= 4 && label[n - 4] == '(' &&
                      ((label[n - 3] >= 'A' && label[n - 3] <= 'Z') || (label[n - 3] >= 'a' && label[n - 3] <= 'z')) &&
                      label[n - 2] == ':' && label[n - 1] == ')';
  art.place = letter ? kMappedDriveArt : kShareArt;
  return art;
}
// By their SMB share keys; texts that do not read compare without one trailing "/".
[[nodiscard]] bool same_network_location(std::string_view a, std::string_view b);

}  // namespace tw
