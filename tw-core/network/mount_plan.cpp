#include "tw-core/network/mount_plan.hpp"

#include <glib.h>

#include <algorithm>
#include <vector>

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/typed/typed.hpp"
#include "tw-core/network/server_address.hpp"

namespace tw {
namespace {

bool ascii_alnum(char c) { return g_ascii_isalnum(c) != 0; }

// What the assistant writes into a mount unit: host names and IPv4 addresses, ASCII only.
bool mount_unit_host(std::string_view host) {
  if (host.empty() || host.size() > 253 || !ascii_alnum(host.front())) return false;
  return std::ranges::all_of(host, [](char c) { return ascii_alnum(c) || c == '-' || c == '.'; });
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = g_ascii_tolower(c);
  return out;
}

std::string plan_id(const std::string& host, const std::string& share, uid_t uid) {
  const std::string key = lower(host) + "/" + lower(share);
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  g_assert(sum != nullptr && "SHA-256 is always available in GLib");
  g_checksum_update(sum, reinterpret_cast<const guchar*>(key.data()), static_cast<gssize>(key.size()));
  const std::string digest = g_checksum_get_string(sum);
  g_checksum_free(sum);
  return "u" + std::to_string(uid) + "s" + digest.substr(0, 10);
}

MountPlan build_mount_plan(const std::string& host, const std::string& share, const std::vector<std::string>& rest,
                           uid_t uid, gid_t gid) {
  MountPlan plan;
  plan.what = "//" + host + "/" + share;
  plan.id = plan_id(host, share, uid);
  plan.mount_point = "/mnt/orvalend/" + plan.id;
  plan.local_path = plan.mount_point;
  for (const std::string& segment : rest) plan.local_path += "/" + segment;
  plan.unit_name = "mnt-orvalend-" + plan.id;
  plan.credentials_path = "/etc/orvalend/mount-credentials/" + plan.id;
  const std::string options = "credentials=" + plan.credentials_path + ",uid=" + std::to_string(uid) +
                              ",gid=" + std::to_string(gid) +
                              ",file_mode=0600,dir_mode=0700,forceuid,forcegid,nosuid,nodev,noexec,vers=3.0,_netdev";
  const std::string managed = "# Managed by Tidewell's explicit mount setup tool.\n";
  plan.mount_unit = managed + "[Unit]\nDescription=Tidewell SMB mount " + plan.id + "\n[Mount]\nWhat=" + plan.what +
                    "\nWhere=" + plan.mount_point + "\nType=cifs\nOptions=" + options + "\nTimeoutSec=20\n";
  plan.automount_unit = managed + "[Unit]\nDescription=Tidewell on-demand SMB mount " + plan.id +
                        "\n[Automount]\nWhere=" + plan.mount_point +
                        "\nTimeoutIdleSec=300\n[Install]\nWantedBy=multi-user.target\n";
  plan.setup_command = "sudo /usr/bin/tidewell-mount-share --share " + shell_quote(plan.what);
  plan.remove_command = plan.setup_command + " --remove";
  return plan;
}

}  // namespace

std::string MountPlanError::message() const {
  switch (kind) {
    case Kind::Message: return text;
    case Kind::NotSmb: return translate("The persistent mount assistant supports SMB shares only.");
    case Kind::InvalidServer:
      return translate("The persistent mount assistant supports a hostname or IPv4 address without a port.");
    case Kind::InvalidShareName:
      return translate(
          "This share name needs manual mounting. The assistant allows letters, numbers, spaces, dots, _, $, and "
          "hyphens.");
    case Kind::InvalidDestination: return translate("Invalid mount destination or user identity.");
  }
  return text;
}

bool is_valid_share_name(std::string_view name) {
  if (name.empty() || name.size() > 80 || !ascii_alnum(name.front())) return false;
  return std::ranges::all_of(name, [](char c) {
    return ascii_alnum(c) || std::string_view(" ._$-").find(c) != std::string_view::npos;
  });
}

std::expected<MountPlan, MountPlanError> plan_system_mount(std::string_view typed, uid_t uid, gid_t gid) {
  using K = MountPlanError::Kind;
  auto address = parse_share_address(typed);
  if (!address) return std::unexpected(MountPlanError{K::Message, address.error()});
  auto parts = parse_address(*address);
  if (!parts) return std::unexpected(MountPlanError{K::Message, parts.error()});
  if (location_scheme_kind(parts->scheme) != SchemeKind::Smb) return std::unexpected(MountPlanError{K::NotSmb, {}});
  const std::string host = authority_host(*parts).value_or("");
  auto port = parse_smb_port(*parts);
  if (!port) return std::unexpected(MountPlanError{K::Message, port.error()});
  const std::optional<std::string> checked = valid_host_text(host, false);
  if (*port || !checked || !mount_unit_host(*checked)) return std::unexpected(MountPlanError{K::InvalidServer, {}});
  std::string_view path;
  const std::string decoded = percent_decode_owned(parts->path);
  path = decoded;
  while (path.starts_with('/')) path.remove_prefix(1);
  while (path.ends_with('/')) path.remove_suffix(1);
  std::vector<std::string> segments;
  for (std::size_t start = 0;;) {
    const std::size_t slash = path.find('/', start);
    segments.emplace_back(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (!is_valid_share_name(segments.front())) return std::unexpected(MountPlanError{K::InvalidShareName, {}});
  const std::vector<std::string> rest(segments.begin() + 1, segments.end());
  const bool bad_segment =
      std::ranges::any_of(rest, [](const std::string& s) { return s.empty() || s == "." || s == ".."; });
  if (bad_segment || uid == 0) return std::unexpected(MountPlanError{K::InvalidDestination, {}});
  return build_mount_plan(host, segments.front(), rest, uid, gid);
}

}  // namespace tw
