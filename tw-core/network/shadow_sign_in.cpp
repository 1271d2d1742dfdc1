/*
 * Decides which of the desktop's saved network passwords may be used for a share, and tidies the
 * snapshot names a server returned. The filters are handed to the keyring lookup, and the choice
 * is then made among the items it found, checking each one again.
 */
#include "tw-core/network/shadow_sign_in.hpp"

#include <algorithm>

namespace tw {
namespace {

// Folds only A to Z; other bytes, such as those of accented letters, must be equal.
bool ascii_equal_folded(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::ranges::equal(a, b, [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// A missing attribute reads as empty. The view points into the item, which must outlive it.
std::string_view attribute(const SecretAttributes& item, std::string_view name) {
  auto it = item.find(name);
  return it != item.end() ? std::string_view(it->second) : std::string_view();
}

bool is_shadow_copy_token(std::string_view name) {
  constexpr std::string_view kShape = "@GMT-0000.00.00-00.00.00";
  if (name.size() != kShape.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (kShape[i] == '0' ? (name[i] < '0' || name[i] > '9') : name[i] != kShape[i]) return false;
  }
  return true;
}

}  // namespace

bool desktop_password_matches(const SecretAttributes& item, const ShareTarget& target) {
  // An item without a port counts as one for 445, so it does not match a server on another port.
  if (auto port = item.find("port"); port != item.end() ? port->second != std::to_string(target.server.port)
                                                         : target.server.port != 445)
    return false;
  if (!ascii_equal_folded(attribute(item, "server"), target.server.host)) return false;
  // An item that names no share is good for every share of the server.
  if (const auto share = attribute(item, "object"); !share.empty() && !ascii_equal_folded(share, target.share))
    return false;
  if (attribute(item, "xdg:schema") == credential_attributes(target.server, CredentialScope::Any).at("xdg:schema"))
    return false;
  return !attribute(item, "user").empty();
}

std::optional<BorrowedPassword> choose_desktop_password(
    const std::vector<std::pair<SecretAttributes, std::string>>& found, const ShareTarget& target) {
  const std::pair<SecretAttributes, std::string>* chosen = nullptr;
  for (const auto& each : found) {
    if (!desktop_password_matches(each.first, target)) continue;
    if (!attribute(each.first, "object").empty()) {
      chosen = &each;
      break;
    }
    // Remembers the first server-wide item, but the search goes on, because a later one naming the
    // share takes precedence.
    if (chosen == nullptr) chosen = &each;
  }
  if (chosen == nullptr) return std::nullopt;
  const SecretAttributes& item = chosen->first;
  std::string username(attribute(item, "user"));
  if (const auto domain = attribute(item, "domain"); !domain.empty()) username = std::string(domain) + "\\" + username;
  return BorrowedPassword{std::move(username), chosen->second};
}

AcceptItem accept_every_item() {
  return [](const SecretAttributes&) { return true; };
}

AcceptItem accept_desktop_password_for(ShareTarget target) {
  return [target = std::move(target)](const SecretAttributes& item) { return desktop_password_matches(item, target); };
}

ShadowCopyList snapshot_list(std::vector<std::string> names, bool incomplete) {
  std::erase_if(names, [](const std::string& name) { return !is_shadow_copy_token(name); });
  // The tokens have fixed-width fields from year to second, so descending text order is newest
  // first. Sorting also brings duplicates together, which std::unique needs.
  std::ranges::sort(names, std::greater<>());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return ShadowCopyList{std::move(names), incomplete};
}

}  // namespace tw
