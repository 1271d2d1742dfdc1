/*
 * Keeps the remembered addresses in memory and stores them in their file. Text from the user and
 * entries from the file pass the same test, is_rememberable_address, so an edited file cannot
 * bring in what typing could not. To remember an address, the file is read again, the address is
 * put in front and the whole list is written.
 */
#include "tw-app/app_context/typed_addresses.hpp"

#include <glib.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "tw-core/private_storage/private_storage.hpp"

namespace tw {

namespace {

constexpr std::uint64_t kFileLimit = 262144;

// Text that is not valid UTF-8 counts as having a control character: -1 marks an invalid sequence,
// -2 an incomplete one. This test comes before g_utf8_next_char, which needs a valid character to
// step over.
bool has_control_character(std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    gunichar c = g_utf8_get_char_validated(p, end - p);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) return true;
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
    p = g_utf8_next_char(p);
  }
  return false;
}

std::string_view trim_space(std::string_view text) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// Refuses a repeated key and anything but white space after the object.
bool parse_file(const std::string& text, std::vector<std::string>& out) {
  bool repeated = false;
  int depth = 0;
  int addresses_seen = 0;
  auto callback = [&](int d, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    if (event == nlohmann::json::parse_event_t::object_start || event == nlohmann::json::parse_event_t::array_start) ++depth;
    if (event == nlohmann::json::parse_event_t::object_end || event == nlohmann::json::parse_event_t::array_end) --depth;
    // Keys of the outermost object are reported at depth 1, so an "addresses" inside a nested
    // object is not counted. The count is taken here because the parsed object keeps only one
    // value per key.
    if (event == nlohmann::json::parse_event_t::key && d == 1 && parsed == "addresses") {
      if (++addresses_seen > 1) repeated = true;
    }
    return true;
  };
  nlohmann::json value = nlohmann::json::parse(text, callback, false);
  if (value.is_discarded() || repeated || !value.is_object()) return false;
  auto it = value.find("addresses");
  if (it == value.end()) return true;
  if (!it->is_array()) return false;
  for (const auto& entry : *it) {
    if (!entry.is_string()) return false;
    out.push_back(entry.get<std::string>());
  }
  return true;
}

}  // namespace

bool is_rememberable_address(std::string_view text) {
  if (text.size() > 4096) return false;
  if (trim_space(text).empty()) return false;
  if (has_control_character(text)) return false;
  if (auto scheme = text.find("://"); scheme != std::string_view::npos) {
    std::string_view rest = text.substr(scheme + 3);
    // For a rest of user@host/docs the authority is user@host and the text is refused; for
    // host/a@b it is host, and the "@" in the path is allowed.
    std::string_view authority = rest.substr(0, rest.find('/'));
    if (authority.find('@') != std::string_view::npos) return false;
  }
  return true;
}

TypedAddresses::TypedAddresses(std::filesystem::path path) : path_(std::move(path)) {
  if (auto loaded = load(path_)) addresses_ = std::move(*loaded);
}

std::optional<std::vector<std::string>> TypedAddresses::load(const std::filesystem::path& path) {
  auto file = open_private_file(path, PrivateOpenOptions{});
  if (!file) return std::nullopt;
  auto text = read_private_file(std::move(*file), path, kFileLimit);
  if (!text) return std::nullopt;
  std::vector<std::string> raw;
  if (!parse_file(*text, raw)) return std::nullopt;
  std::vector<std::string> kept;
  for (auto& entry : raw) {
    // Addresses are trimmed before they are stored, so an entry with outer white space is skipped
    // rather than repaired.
    if (!is_rememberable_address(entry) || trim_space(entry) != entry) continue;
    if (std::find(kept.begin(), kept.end(), entry) != kept.end()) continue;
    kept.push_back(std::move(entry));
    if (kept.size() == kTypedAddressLimit) break;
  }
  return kept;
}

std::string TypedAddresses::file_text(const std::vector<std::string>& addresses) {
  nlohmann::ordered_json file;
  file["addresses"] = addresses;
  return file.dump(2);
}

void TypedAddresses::remember(std::string_view typed) {
  std::string text(trim_space(typed));
  if (!is_rememberable_address(text)) return;
  // What another window stored meanwhile survives.
  if (auto current = load(path_)) addresses_ = std::move(*current);
  // An address already listed moves to the front instead of appearing twice: with a, b, c stored,
  // typing b gives b, a, c.
  std::erase(addresses_, text);
  addresses_.insert(addresses_.begin(), text);
  if (addresses_.size() > kTypedAddressLimit) addresses_.resize(kTypedAddressLimit);
  // Without the folder the file is not written, but the address stays in the list in memory.
  if (!ensure_private_folder(path_.parent_path())) return;
  (void)write_data_file_atomically(path_, ".typed-addresses-", file_text(addresses_));
}

void TypedAddresses::clear() {
  addresses_.clear();
  (void)g_unlink(path_.c_str());
}

}  // namespace tw
