/*
 * Turns the fields of the network location dialogs into values to connect with. A place label is
 * parsed for a trailing drive letter, and letters found that way are left out of those offered for
 * a new drive. A drop-down index becomes a connection type, the type a URI scheme, and scheme,
 * user, server, port and path are joined into one address. The functions share only the constant
 * letter table.
 */
#include "tw-app/window/actions/network_addresses.hpp"

#include <algorithm>

namespace tw {
namespace {

std::string_view trim(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

const std::array<std::string_view, 25> kDriveLetters{"Z:", "Y:", "X:", "W:", "V:", "U:", "T:", "S:", "R:",
                                                     "Q:", "P:", "O:", "N:", "M:", "L:", "K:", "J:", "I:",
                                                     "H:", "G:", "F:", "E:", "D:", "B:", "A:"};

std::string_view drive_letter_of_label(std::string_view label) {
  if (!label.ends_with(')')) return {};
  // The last " (" counts, so "Data (old) (Z:)" still yields "Z:".
  const std::size_t open = label.rfind(" (");
  if (open == std::string_view::npos) return {};
  // The 3 takes off the space and both brackets: for "Projects (Z:)", size 13 and open 8 give
  // substr(10, 2), which is "Z:". The view points into the label, so the label must outlive it.
  const std::string_view inside = label.substr(open + 2, label.size() - open - 3);
  return std::ranges::find(kDriveLetters, inside) != kDriveLetters.end() ? inside : std::string_view{};
}

std::vector<std::string_view> offered_drive_letters(std::span<const std::string> labels) {
  std::vector<std::string_view> out;
  for (std::string_view letter : kDriveLetters)
    if (std::ranges::none_of(labels, [&](const std::string& l) { return drive_letter_of_label(l) == letter; }))
      out.push_back(letter);
  return out;
}

ConnectionType connection_type_at(unsigned index) {
  return index < kConnectionTypes ? static_cast<ConnectionType>(index) : ConnectionType::Smb;
}

std::string_view connection_type_scheme(ConnectionType type) {
  switch (type) {
    case ConnectionType::Smb:
      return "";
    case ConnectionType::Sftp:
      return "sftp";
    case ConnectionType::Ftp:
      return "ftp";
    case ConnectionType::Ftps:
      return "ftps";
    case ConnectionType::WebDav:
      return "dav";
    case ConnectionType::WebDavs:
      return "davs";
    case ConnectionType::Nfs:
      return "nfs";
  }
  return "";
}

std::string network_location_address(ConnectionType type, std::string_view folder, std::string_view port,
                                     std::string_view user) {
  folder = trim(folder);
  // An SMB folder or a complete address comes back trimmed and otherwise unchanged; port and user
  // are ignored.
  if (type == ConnectionType::Smb || folder.find("://") != std::string_view::npos) return std::string(folder);
  while (!folder.empty() && (folder.front() == '\\' || folder.front() == '/')) folder.remove_prefix(1);
  const std::size_t slash = folder.find('/');
  const std::string_view server = folder.substr(0, slash);
  const std::string_view rest = slash == std::string_view::npos ? std::string_view{} : folder.substr(slash + 1);
  user = trim(user);
  port = trim(port);
  std::string address(connection_type_scheme(type));
  address += "://";
  if (!user.empty() && type != ConnectionType::Nfs) {
    address += user;
    address += '@';
  }
  address += server;
  if (!port.empty()) {
    address += ':';
    address += port;
  }
  address += '/';
  address += rest;
  return address;
}

}  // namespace tw
