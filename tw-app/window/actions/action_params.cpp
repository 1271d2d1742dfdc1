/*
 * Turns the text parameters of window actions into typed values and refuses what does not fit,
 * mostly with an empty optional. Fixed words are looked up in tables whose positions double as
 * enumerator values. Paths and addresses go through the filesystem library or GIO, and a user
 * template is parsed first and checked against the disk separately.
 */
#include "tw-app/window/actions/action_params.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "tw-core/base/gobject.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/titles.hpp"

namespace tw {
namespace {

// The position of a word is cast to NewItemKind and back, so this order must match the
// enumerators: "odt" is 3 in both. Adding or moving a word means changing the enumeration too.
constexpr std::array<std::string_view, 7> kNewItemKinds{"bmp", "odp", "ods", "odt", "rtf", "txt", "zip"};
// Positions are cast to BuiltinTemplate, so the order is bound to that enumeration in the same
// way.
constexpr std::array<std::string_view, 6> kBuiltinTemplates{"text", "markdown", "csv", "json", "html", "empty"};
// The actions of the New family: the only ones "new-in" runs.
constexpr std::array<std::string_view, 9> kNewFamily{
    "new-folder",       "new-folder-with-selection", "new-link",
    "new-bitmap-image", "new-rich-text-document",    "new-text-document",
    "new-compressed-folder", "new-opendocument",     "new-from-user-template"};
constexpr char kFieldSeparator[] = "\x1f";

template <std::size_t N>
std::optional<std::size_t> index_in(const std::array<std::string_view, N>& table, std::string_view text) {
  const auto it = std::ranges::find(table, text);
  if (it == table.end()) return std::nullopt;
  return static_cast<std::size_t>(it - table.begin());
}

// File names on Linux may hold any bytes. GLib replaces the invalid ones, so the result can be
// shown but may differ from the name on disk.
std::string valid_utf8(const char* text) {
  gchar* valid = g_utf8_make_valid(text, -1);
  std::string out = valid;
  g_free(valid);
  return out;
}

// The caller owns the returned file. The copy into a string is needed because a string_view need
// not end in a null byte, which GIO expects.
GFile* file_for_address(std::string_view address) {
  const std::string text(address);
  if (address_scheme(address)) return g_file_new_for_uri(text.c_str());
  return g_file_new_for_path(text.c_str());
}

}  // namespace

std::optional<NewItemKind> parse_new_item_kind(std::string_view text) {
  if (auto i = index_in(kNewItemKinds, text)) return static_cast<NewItemKind>(*i);
  return std::nullopt;
}

std::string_view new_item_kind_text(NewItemKind kind) { return kNewItemKinds[static_cast<std::size_t>(kind)]; }

std::string_view new_item_kind_required_type(NewItemKind kind) {
  switch (kind) {
    case NewItemKind::Odp:
      return "application/vnd.oasis.opendocument.presentation";
    case NewItemKind::Ods:
      return "application/vnd.oasis.opendocument.spreadsheet";
    case NewItemKind::Odt:
      return "application/vnd.oasis.opendocument.text";
    case NewItemKind::Rtf:
      return "application/rtf";
    default:
      return {};
  }
}

// Kinds without a required type are available at once. The others need a default application for
// their type, so the answer can change while the program runs.
bool new_item_kind_available(NewItemKind kind) {
  const std::string_view type = new_item_kind_required_type(kind);
  if (type.empty()) return true;
  GAppInfo* app = g_app_info_get_default_for_type(std::string(type).c_str(), FALSE);
  if (app == nullptr) return false;
  g_object_unref(app);
  return true;
}

// Built-in words are tried first, then the prefix "user:", whose five characters are cut off. The
// path after it is not checked here: a bare "user:" gives an empty path, which
// checked_user_template refuses.
std::expected<TemplateChoice, std::string> parse_template_choice(std::string_view text) {
  if (auto i = index_in(kBuiltinTemplates, text)) return static_cast<BuiltinTemplate>(*i);
  if (text.starts_with("user:")) return UserTemplate{std::string(text.substr(5))};
  return std::unexpected(translate("Choose an available template or Empty file."));
}

// Accepts a regular file that is either listed in scanned or lies inside the templates folder, and
// returns its resolved path. The list is compared with the path as given, not as resolved.
std::optional<std::string> checked_user_template(std::string_view path, std::string_view templates_folder,
                                                 std::span<const std::string> scanned) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return std::nullopt;
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path resolved = fs::canonical(fs::path(path), error);
  if (error || !fs::is_regular_file(resolved, error)) return std::nullopt;
  if (std::ranges::find(scanned, path) != scanned.end()) return resolved.string();
  if (templates_folder.empty()) return std::nullopt;
  // Both sides are resolved before they are compared, so a link or ".." that leads out of the
  // folder does not count as inside.
  const fs::path folder = fs::canonical(fs::path(templates_folder), error);
  if (error) return std::nullopt;
  // Inside the folder: the folder's components are a strict prefix of the file's.
  auto [f, r] = std::ranges::mismatch(folder, resolved);
  // Compares whole components, not characters: for the folder /t, /t/a.odt passes while /tx/a.odt
  // fails at the second component. The folder itself is refused because nothing of the file's path
  // is left over.
  if (f != folder.end() || r == resolved.end()) return std::nullopt;
  return resolved.string();
}

bool is_new_family_action(std::string_view id) { return index_in(kNewFamily, id).has_value(); }

std::optional<NewInRequest> parse_new_in(std::string_view text) {
  const std::size_t first = text.find(kFieldSeparator);
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = text.find(kFieldSeparator, first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  // The third field takes all the rest, so a further separator stays part of it.
  NewInRequest request{std::string(text.substr(0, first)),
                       std::string(text.substr(first + 1, second - first - 1)),
                       std::string(text.substr(second + 1))};
  if (request.folder.empty() || !request.action.starts_with("win.")) return std::nullopt;
  // Cuts off "win.", so "win.new-link" is looked up as "new-link", the form the table uses.
  request.action.erase(0, 4);
  if (!is_new_family_action(request.action)) return std::nullopt;
  return request;
}

// Accepts one optional plus sign and then digits only. With count 5, "4" and "+4" give 4, while
// "5", "-1", "++1" and an empty text give none. A number too large for unsigned makes from_chars
// report an error, and a count of 0 refuses everything.
std::optional<unsigned> parse_filter_position(std::string_view text, unsigned count) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value >= count) return std::nullopt;
  return value;
}


std::optional<CompressTarget> compress_target_of(std::string_view address) {
  if (address.empty()) return std::nullopt;
  auto file = Ref<GFile>::adopt(file_for_address(address));
  auto parent = Ref<GFile>::adopt(g_file_get_parent(file.get()));
  // The root of a filesystem has no parent, so there is no folder to put an archive in.
  if (!parent) return std::nullopt;
  gchar* base = g_file_get_basename(file.get());
  if (base == nullptr) return std::nullopt;
  std::string base_name = valid_utf8(base);
  g_free(base);
  if (base_name.empty() || base_name == "/") return std::nullopt;
  gchar* uri = g_file_get_uri(parent.get());
  CompressTarget target{uri, std::move(base_name)};
  g_free(uri);
  return target;
}

// Replaces the last extension only: with ".zip", "notes.tar.gz" becomes "notes.tar.zip". A dot in
// first place marks a hidden file, not an extension, so ".profile" becomes ".profile.zip".
std::string archive_name_for(std::string_view base_name, std::string_view extension) {
  std::string_view stem = base_name;
  const std::size_t dot = base_name.rfind('.');
  if (dot != std::string_view::npos && dot > 0) stem = base_name.substr(0, dot);
  std::string name(stem);
  name += extension;
  return name;
}

}  // namespace tw
