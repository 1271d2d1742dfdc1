/*
 * Turns names, locations and network places into packed art codes and lays the user's own icon
 * choices over the codes of items. Choices come in as text, are parsed once into a table, and are
 * then looked up for an item by name suffix and, failing that, by the kind key of its art.
 * Locations take another path: a fixed sequence of tests in which the first match decides, so the
 * order of the tests is part of the result. The choice table and the known-folder table belong to
 * the thread that set them, while the generation counter is shared by the whole process.
 */
#include "tw-app/icons/file_icons.hpp"

#include <glib.h>

#include <charconv>

#include "tw-app/icons/art_image.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/page_kind.hpp"
#include "tw-core/network/network_places.hpp"
#include "tw-core/network/network_tree.hpp"
#include "tw-core/settings/model/preferences.hpp"

namespace tw {
namespace {

struct Overrides {
  std::map<std::string, FileIconOverride> table;
};

// A thread that has not set any choices sees an empty table, and its lookups then leave each art
// as it is.
Overrides& overrides() {
  thread_local Overrides o;
  return o;
}

std::vector<std::pair<std::string, StandardFolderKind>>& known_folders() {
  thread_local std::vector<std::pair<std::string, StandardFolderKind>> table;
  return table;
}

std::string_view without_trailing_slash(std::string_view text) {
  if (text.ends_with('/')) text.remove_suffix(1);
  return text;
}

std::uint32_t& generation() {
  static std::uint32_t g = 0;  // read and raised on the main thread
  return g;
}

// The switch has no default; a value outside the enumerators falls out of it and gets the document
// art.
std::uint32_t built_in_art(FileIconChoice::BuiltIn icon) {
  using Icon = FileIconChoice::BuiltIn;
  const auto file = [](FileArtKind kind) { return art_code(ArtKind::FileArt, std::uint8_t(kind)); };
  switch (icon) {
    case Icon::Folder: return art_code(ArtKind::PlainFolder);
    case Icon::ZipFolder: return art_code(ArtKind::ZipFolder);
    case Icon::ZipDocument: return art_code(ArtKind::ArchiveFile);
    case Icon::Document: return file(FileArtKind::Document);
    case Icon::Text: return file(FileArtKind::Text);
    case Icon::Spreadsheet: return file(FileArtKind::Spreadsheet);
    case Icon::Image: return file(FileArtKind::Image);
    case Icon::Video: return file(FileArtKind::Video);
    case Icon::Audio: return file(FileArtKind::Audio);
    case Icon::Code: return file(FileArtKind::Code);
  }
  return file(FileArtKind::Document);
}

// The stored choice: a built-in icon's name, a picture address, or (from the program's own
// callers) an art code; none for anything else.
std::optional<FileIconOverride> parse_override(const std::string& value) {
  std::uint32_t code = 0;
  const char* end = value.data() + value.size();
  auto [at, error] = std::from_chars(value.data(), end, code);
  // The number must fill the whole text and fit the three bytes of an art code. "269" is 13 + (1
  // << 8), a FileArt with 1 in its second byte; "269x" stops before the end and is tried as a name
  // or picture instead.
  if (!value.empty() && error == std::errc() && at == end && code < (1u << 24)) return code;
  const auto choice = FileIconChoice::parse(value);
  if (!choice) return std::nullopt;
  if (choice->built_in) return built_in_art(*choice->built_in);
  return choice->picture;
}

bool is_folder_art(std::uint32_t art) {
  const auto kind = ArtKind(art & 0xff);
  return kind == ArtKind::PlainFolder || kind == ArtKind::KnownFolderArt;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = g_ascii_tolower(c);
  return out;
}

// The pointer leads into this thread's table and dies when set_file_icon_overrides replaces it, so
// callers copy the value out at once. Folder arts skip the suffix pass: a folder called "old.log"
// does not take the choice for ".log".
const FileIconOverride* find_override(std::string_view name, std::uint32_t art) {
  const std::optional<std::string_view> kind = file_icon_kind_key(art);
  if (!kind) return nullptr;
  const auto& table = overrides().table;
  if (!is_folder_art(art)) {
    // Suffix keys first, in ascending byte order: ".gz" wins over ".tar.gz".
    const std::string lowered = lower(name);
    // Only the name was lowered, so a suffix key matches only if it is stored in lower case.
    for (const auto& [key, value] : table)
      if (key.starts_with('.') && lowered.size() >= key.size() && std::string_view(lowered).ends_with(key))
        return &value;
  }
  auto it = table.find(std::string(*kind));
  return it != table.end() ? &it->second : nullptr;
}

}  // namespace

// The new table is built aside and compared first, so setting the same choices again does not
// raise the generation. A value that does not parse gets no entry, and its key behaves as if
// nothing were chosen.
void set_file_icon_overrides(const std::map<std::string, std::string>& choices) {
  std::map<std::string, FileIconOverride> table;
  for (const auto& [key, value] : choices)
    if (auto parsed = parse_override(value)) table.emplace(key, std::move(*parsed));
  if (table == overrides().table) return;
  overrides().table = std::move(table);
  bump_file_icon_generation();
}

std::uint32_t file_icon_generation() { return generation(); }
void bump_file_icon_generation() { ++generation(); }

// The views point at string literals and stay valid without an owner. Scripts share the "code"
// key, and file kinds not listed share "document".
std::optional<std::string_view> file_icon_kind_key(std::uint32_t art) {
  switch (ArtKind(art & 0xff)) {
    case ArtKind::PlainFolder:
    case ArtKind::KnownFolderArt: return "folder";
    case ArtKind::ZipFolder: return "zip";
    case ArtKind::FileArt: break;
    default: return std::nullopt;
  }
  switch (FileArtKind((art >> 8) & 0xff)) {
    case FileArtKind::Text: return "text";
    case FileArtKind::Spreadsheet: return "spreadsheet";
    case FileArtKind::Image: return "image";
    case FileArtKind::Video: return "video";
    case FileArtKind::Audio: return "audio";
    case FileArtKind::Code:
    case FileArtKind::Script: return "code";
    default: return "document";
  }
}

// The replacement is final and is not looked up again: if documents are set to the zip folder
// icon, a separate choice for "zip" does not apply to them.
std::uint32_t apply_file_icon_override(std::string_view name, std::uint32_t art) {
  const FileIconOverride* found = find_override(name, art);
  if (found == nullptr) return art;
  if (const auto* code = std::get_if<std::uint32_t>(found)) return *code;
  return art;
}

// Returns a copy, so the result outlives a later change of the table.
std::optional<FileIconOverride> item_file_icon_override(const Entry& entry, std::uint32_t art) {
  if (entry.is_virtual) return std::nullopt;
  const FileIconOverride* found = find_override(entry.name, art);
  if (found == nullptr) return std::nullopt;
  return *found;
}

void set_known_folder_table(std::vector<std::pair<std::string, StandardFolderKind>> table) {
  known_folders() = std::move(table);
}

std::optional<StandardFolderKind> known_folder_of(std::string_view location) {
  const std::string_view wanted = without_trailing_slash(location);
  for (const auto& [text, kind] : known_folders())
    if (without_trailing_slash(text) == wanted) return kind;
  return std::nullopt;
}

std::uint32_t art_for_name(std::string_view name) {
  // Lowering the name makes "A.ZIP" a zip folder too.
  const std::uint32_t art = lower(name).ends_with(".zip")
                                ? art_code(ArtKind::ZipFolder)
                                : art_code(ArtKind::FileArt, std::uint8_t(file_art_kind(name, std::nullopt)));
  return apply_file_icon_override(name, art);
}

namespace {

std::string_view without_slash(std::string_view text) {
  if (text.ends_with('/')) text.remove_suffix(1);
  return text;
}

std::uint32_t program_icon(std::uint8_t code) { return art_code(ArtKind::ProgramIcon, code); }

}  // namespace

// Both addresses must yield a share key before they are compared, so a record whose address does
// not read is passed over. The first matching record wins.
std::uint32_t network_address_art(std::string_view address, std::span<const NetworkPlaceRecord> places) {
  constexpr std::uint8_t kShareTarget = 8;
  // An address that does not read is no place of the window's.
  if (smb_share_key(address))
    for (const NetworkPlaceRecord& place : places)
      if (smb_share_key(place.address) && same_network_place(place.address, address))
        return place_art(place.kind != NetworkPlaceKind::Server, place.title, !place.connected);
  return art_code(ArtKind::NetworkTile, 0, kShareTarget);
}

// Program icons carry their number in the second byte and tinted arts in the third, so changing a
// page's kind means moving its number as well.
std::uint32_t location_art(std::string_view address, const LocationArtFacts& facts) {
  switch (classify_location_text(address)) {
    case PageKind::Home: return program_icon(87);
    case PageKind::Gallery: return art_code(ArtKind::TintedHome, 0, 89);
    case PageKind::ThisPc: return art_code(ArtKind::TintedThisPc, 0, 95);
    case PageKind::Network: return program_icon(108);
    case PageKind::RecycleBin: return program_icon(kRecycleBinIcon);
    case PageKind::Recent: return program_icon(86);
    case PageKind::RecentLocations: return program_icon(49);
    case PageKind::Settings: return program_icon(130);
    case PageKind::Folder: break;
  }
  // Stands in for missing names, and must live as long as the reference below.
  const Environment none;
  const Environment& names = facts.names != nullptr ? *facts.names : none;
  if (address.starts_with("file:") && without_slash(address) == without_slash(home_address(names)))
    return program_icon(87);
  const bool on_network = is_network_location(names, address);
  // Templates and Public look like any folder.
  // The table holds local folders by their paths.
  std::string place(address);
  if (address.starts_with("file:"))
    if (gchar* path = g_filename_from_uri(place.c_str(), nullptr, nullptr)) {
      place = path;
      g_free(path);
    }
  // The bound 5 is the last index of kKnownGlyphs, so the two must change together. Kind 2 gives
  // TintedKnownFolder with 2 in the second byte and 65 in the third; higher kinds go on to the
  // tests below.
  if (const auto kind = known_folder_of(place); kind && std::uint8_t(*kind) <= 5) {
    const auto known = std::uint8_t(*kind);
    if (on_network) return art_code(ArtKind::NetworkTile, 0, known);
    static constexpr std::uint8_t kKnownGlyphs[] = {58, 23, 65, 89, 104, 147};
    return art_code(ArtKind::TintedKnownFolder, known, kKnownGlyphs[known]);
  }
  if (is_device_location(address)) return program_icon(116);
  if (address == "file://" || address == "file:///") return art_code(ArtKind::PlainDrive);
  // Only the root itself matches; folders inside the drive go on to the later tests.
  for (const std::string& root : facts.drive_roots)
    if (without_slash(root) == without_slash(address)) return program_icon(82);
  if (address.size() >= 7 && address.starts_with("tw-zip:")) return art_code(ArtKind::ZipFolder);
  if (on_network) return network_address_art(address, facts.places);
  return art_code(ArtKind::PlainFolder);
}

// The connection goes in the second byte and the place in the third, the layout that the other
// NetworkTile codes here follow.
std::uint32_t place_art(bool network_place, std::string_view name, bool not_connected) {
  const NetworkArt art = network_place_art(network_place, name, not_connected);
  return art_code(ArtKind::NetworkTile, std::uint8_t(art.connection), art.place);
}

}  // namespace tw
