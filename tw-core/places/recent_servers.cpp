#include "tw-core/places/recent_servers.hpp"

#include <glib.h>

#include <algorithm>
#include <cstdint>

#include "tw-core/location/address.hpp"
#include "tw-core/location/normalise/normalise.hpp"

namespace tw {

namespace {

struct Visit {
  std::int64_t when = 0;
  std::string address;
};

void read_file(const std::filesystem::path& path, std::vector<Visit>& out) {
  GBookmarkFile* file = g_bookmark_file_new();
  if (g_bookmark_file_load_from_file(file, path.c_str(), nullptr)) {
    gsize count = 0;
    gchar** uris = g_bookmark_file_get_uris(file, &count);
    for (gsize i = 0; i < count; ++i) {
      // Listed without what another program saved of a sign-in: the menu shows and opens these.
      auto normal = normalise_location(strip_uri_credentials(uris[i]));
      if (!normal || normal->empty()) continue;
      const auto scheme = address_scheme(*normal);
      if (!scheme) continue;
      const SchemeKind kind = location_scheme_kind(scheme->scheme);
      if (kind != SchemeKind::Smb && kind != SchemeKind::Server && kind != SchemeKind::Cloud) continue;
      std::int64_t when = 0;
      if (GDateTime* visited = g_bookmark_file_get_visited_date_time(file, uris[i], nullptr)) {
        when = g_date_time_to_unix(visited);
      }
      out.push_back({when, std::move(*normal)});
    }
    g_strfreev(uris);
  }
  g_bookmark_file_free(file);
}

}  // namespace

std::vector<std::string> recent_servers(const std::filesystem::path& gtk4_file, const std::filesystem::path& gtk3_file) {
  std::vector<Visit> visits;
  read_file(gtk4_file, visits);
  read_file(gtk3_file, visits);
  std::ranges::stable_sort(visits, [](const Visit& a, const Visit& b) { return a.when > b.when; });
  std::vector<std::string> out;
  for (Visit& visit : visits) {
    if (out.size() == kRecentServerLimit) break;
    if (std::ranges::find(out, visit.address) == out.end()) out.push_back(std::move(visit.address));
  }
  return out;
}

std::filesystem::path gtk4_servers_file() { return std::filesystem::path(g_get_user_data_dir()) / "gtk-4.0" / "servers"; }
std::filesystem::path gtk3_servers_file() { return std::filesystem::path(g_get_user_config_dir()) / "gtk-3.0" / "servers"; }

}  // namespace tw
