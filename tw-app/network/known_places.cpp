/*
 * Reduces a network address to the place that stands for it and keeps a list of such places on the
 * application context. Remembering an address first derives its root, then appends it unless it is
 * already listed, and announces the change by signal. The list lives as object data, so it is made
 * on first use and freed with the context.
 */
#include "tw-app/network/known_places.hpp"

#include <glib-object.h>

#include <algorithm>

#include "tw-core/location/address.hpp"
#include "tw-core/location/normalise/normalise.hpp"

namespace tw {

namespace {

constexpr const char* kKey = "tw-remembered-network-places";

// Null when nothing was remembered yet and `create` is false, so reading leaves the context
// untouched.
std::vector<std::string>* places_of(TwAppContext* context, bool create) {
  auto* list = static_cast<std::vector<std::string>*>(g_object_get_data(G_OBJECT(context), kKey));
  if (list == nullptr && create) {
    list = new std::vector<std::string>;
    g_object_set_data_full(G_OBJECT(context), kKey, list,
                           +[](gpointer data) { delete static_cast<std::vector<std::string>*>(data); });
  }
  return list;
}

}  // namespace

std::optional<std::string> network_place_root(std::string_view address) {
  auto parts = parse_address(address);
  if (!parts) return std::nullopt;
  const SchemeKind kind = location_scheme_kind(parts->scheme);
  if (kind != SchemeKind::Smb && kind != SchemeKind::Server && kind != SchemeKind::Cloud) return std::nullopt;
  // No user name or password is kept with the place.
  std::string_view host = parts->authority;
  // Cuts at the last "@", so one inside the user part goes too.
  if (const std::size_t at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
  if (host.empty()) return std::nullopt;
  std::string root = parts->scheme + "://" + std::string(host) + "/";
  if (kind == SchemeKind::Smb) {
    std::string_view path = parts->path;
    while (path.starts_with('/')) path.remove_prefix(1);
    root += std::string(path.substr(0, path.find('/')));
  }
  auto normal = normalise_location(root);
  return normal ? std::optional<std::string>(std::move(*normal)) : std::nullopt;
}

void remember_network_location(TwAppContext* context, std::string_view address) {
  if (context == nullptr) return;
  const std::optional<std::string> root = network_place_root(address);
  if (!root) return;
  std::vector<std::string>& list = *places_of(context, true);
  // A known place keeps its position and sends no signal. At 64 entries the oldest goes before the
  // new one is added.
  if (std::ranges::find(list, *root) != list.end()) return;
  if (list.size() >= kRememberedNetworkPlaceLimit) list.erase(list.begin());
  list.push_back(*root);
  g_signal_emit_by_name(context, "places-changed");
}

std::vector<KnownPlaceInput> remembered_network_places(TwAppContext* context) {
  std::vector<KnownPlaceInput> out;
  if (context == nullptr) return out;
  if (const auto* list = places_of(context, false))
    for (const std::string& address : *list) out.push_back({address, ""});
  return out;
}

}  // namespace tw
