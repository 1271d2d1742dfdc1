/*
 * Maps small integer icon codes to the names a GTK icon theme can look up, and decides whether a
 * code shows the program's own drawing or a glyph from the user's set. One fixed table, indexed by
 * code, feeds the lookups, the counts and the name builders. For a code and a size, glyph_source
 * builds the glyph name that would fit and returns it when set_user_glyph_names has listed it,
 * else the table's resource name. The set and the cache of built names are kept per thread.
 * add_builtin_icons_to_theme registers the compiled bundle and lists it on the display's theme, so
 * that the resource names resolve there.
 */
#include "tw-app/icons/app_icons.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <utility>

#include "tw-app/theme/accent_clip.hpp"
#include "tw-app/theme/skin.hpp"

// Declared outside the namespace with C linkage, so that the linker looks for the plain C symbol;
// register_once is the one caller here.
extern "C" void tw_icons_register_resource(void);

namespace tw {
namespace {

// One code's names. The row's position in kIcons is its code, so the row stores no number.
struct IconRow {
  const char* resource;
  const char* key;  // an alias's own glyph key name, or null
  // Null when the code has no glyph; Glyph::info then gives nothing and the icon keeps its default
  // name whatever the user's set holds.
  const char* glyph;
  // 0 in the rows whose glyph is null.
  char32_t code_point;
};

// The order is the contract: other code uses these positions as bare numbers, such as 61 and 119
// in glyph_design_size or 76 and 82 in the art pictures, so a row put in the middle would shift
// every later code. Rows 8 to 21 are aliases that reuse another row's resource and, but for their
// own key, may differ in glyph too. Too many rows fail to compile, but too few would leave
// trailing rows with a null resource, which the lookups would then compare with a string.
constexpr std::array<IconRow, kAppIconCount> kIcons{{
    {"tw-add-20-symbolic", nullptr, "Add", 0xE710},  // 0
    {"tw-add-network-location-24-symbolic", nullptr, nullptr, 0},  // 1
    {"tw-apps-20-symbolic", nullptr, "AllApps", 0xE71D},  // 2
    {"tw-apps-list-detail-20-symbolic", nullptr, "Tiles", 0xECA5},  // 3
    {"tw-arrow-autofit-height-20-symbolic", nullptr, nullptr, 0},  // 4
    {"tw-arrow-clockwise-20-symbolic", nullptr, "Refresh", 0xE72C},  // 5
    {"tw-arrow-counterclockwise-20-symbolic", nullptr, "UpdateRestore", 0xE777},  // 6
    {"tw-arrow-down-20-symbolic", nullptr, "Down", 0xE74B},  // 7
    {"tw-arrow-counterclockwise-20-symbolic", "tw-rotate-left-20-symbolic", "RotateMapLeft", 0xE80D},  // 8
    {"tw-arrow-clockwise-20-symbolic", "tw-rotate-right-20-symbolic", "RotateMapRight", 0xE80C},  // 9
    {"tw-image-20-symbolic", "tw-set-as-background-20-symbolic", "Picture", 0xE8B9},  // 10
    {"tw-link-20-symbolic", "tw-copy-as-path-20-symbolic", "CopyTo", 0xE62F},  // 11
    {"tw-apps-20-symbolic", "tw-open-with-20-symbolic", "OpenWith", 0xE7AC},  // 12
    {"tw-window-new-20-symbolic", "tw-open-in-new-window-20-symbolic", "OpenInNewWindow", 0xE8A7},  // 13
    {"tw-pin-off-20-symbolic", "tw-unpin-16-symbolic", "Unpin", 0xE77A},  // 14
    {"tw-expand-up-right-20-symbolic", "tw-show-more-options-20-symbolic", "ShowMoreOptions", 0xE93A},  // 15
    {"tw-desktop-16-symbolic", "tw-view-large-20-symbolic", nullptr, 0},  // 16
    {"tw-desktop-20-symbolic", "tw-view-extra-large-20-symbolic", nullptr, 0},  // 17
    {"tw-desktop-20-symbolic", "tw-view-medium-20-symbolic", "TVMonitor", 0xE7F4},  // 18
    {"tw-grid-20-symbolic", "tw-view-small-20-symbolic", "ViewAll", 0xE8A9},  // 19
    {"tw-folder-zip-20-symbolic", "tw-extract-all-20-symbolic", "ZipFolder", 0xF012},  // 20
    {"tw-window-new-20-symbolic", "tw-open-in-new-tab-20-symbolic", nullptr, 0},  // 21
    {"tw-arrow-eject-20-symbolic", nullptr, "Eject", 0xF847},  // 22
    {"tw-arrow-download-20-symbolic", nullptr, "Download", 0xE896},  // 23
    {"tw-downloads-20-color", nullptr, nullptr, 0},  // 24
    {"tw-arrow-left-20-symbolic", nullptr, "Back", 0xE72B},  // 25
    {"tw-arrow-redo-20-symbolic", nullptr, "Redo", 0xE7A6},  // 26
    {"tw-arrow-reset-20-symbolic", nullptr, nullptr, 0},  // 27
    {"tw-arrow-right-20-symbolic", nullptr, "Forward", 0xE72A},  // 28
    {"tw-arrow-sort-20-symbolic", nullptr, "Sort", 0xE8CB},  // 29
    {"tw-arrow-swap-20-symbolic", nullptr, nullptr, 0},  // 30
    {"tw-arrow-undo-20-symbolic", nullptr, "Undo", 0xE7A7},  // 31
    {"tw-arrow-up-20-symbolic", nullptr, "Up", 0xE74A},  // 32
    {"tw-bluetooth-20-symbolic", nullptr, "Bluetooth", 0xE702},  // 33
    {"tw-braces-20-symbolic", nullptr, nullptr, 0},  // 34
    {"tw-checkbox-checked-20-symbolic", nullptr, "CheckboxComposite", 0xE73A},  // 35
    {"tw-checkmark-20-symbolic", nullptr, "CheckMark", 0xE73E},  // 36
    {"tw-chevron-down-20-symbolic", nullptr, "ChevronDown", 0xE70D},  // 37
    {"tw-chevron-double-left-16-symbolic", nullptr, nullptr, 0},  // 38
    {"tw-chevron-double-right-16-symbolic", nullptr, nullptr, 0},  // 39
    {"tw-chevron-down-16-symbolic", nullptr, "ChevronDown", 0xE70D},  // 40
    {"tw-caret-down-12-filled-symbolic", nullptr, nullptr, 0},  // 41
    {"tw-caret-up-12-filled-symbolic", nullptr, nullptr, 0},  // 42
    {"tw-chevron-left-16-symbolic", nullptr, "ChevronLeft", 0xE76B},  // 43
    {"tw-chevron-right-16-symbolic", nullptr, "ChevronRight", 0xE76C},  // 44
    {"tw-chevron-up-16-symbolic", nullptr, "ChevronUp", 0xE70E},  // 45
    {"tw-circle-small-20-filled-symbolic", nullptr, "RadioBullet", 0xE915},  // 46
    {"tw-branch-20-symbolic", nullptr, nullptr, 0},  // 47
    {"tw-clipboard-paste-20-symbolic", nullptr, "Paste", 0xE77F},  // 48
    {"tw-clock-20-symbolic", nullptr, "Clock", 0xE917},  // 49
    {"tw-cloud-20-symbolic", nullptr, "Cloud", 0xE753},  // 50
    {"tw-code-20-color", nullptr, nullptr, 0},  // 51
    {"tw-code-24-color", nullptr, nullptr, 0},  // 52
    {"tw-content-view-20-symbolic", nullptr, nullptr, 0},  // 53
    {"tw-copy-20-symbolic", nullptr, "Copy", 0xE8C8},  // 54
    {"tw-cut-20-symbolic", nullptr, "Cut", 0xE8C6},  // 55
    {"tw-delete-20-symbolic", nullptr, "Delete", 0xE74D},  // 56
    {"tw-delete-dismiss-20-symbolic", nullptr, nullptr, 0},  // 57
    {"tw-desktop-20-symbolic", nullptr, "TVMonitor", 0xE7F4},  // 58
    {"tw-desktop-20-color", nullptr, nullptr, 0},  // 59
    {"tw-disconnect-network-drive-24-symbolic", nullptr, nullptr, 0},  // 60
    {"tw-dismiss-20-symbolic", nullptr, "Cancel", 0xE711},  // 61
    {"tw-dismiss-16-symbolic", nullptr, "Cancel", 0xE711},  // 62
    {"tw-dismiss-circle-16-filled-symbolic", nullptr, nullptr, 0},  // 63
    {"tw-dismiss-circle-32-color", nullptr, nullptr, 0},  // 64
    {"tw-document-20-symbolic", nullptr, "Document", 0xE8A5},  // 65
    {"tw-document-add-20-symbolic", nullptr, nullptr, 0},  // 66
    {"tw-document-20-color", nullptr, nullptr, 0},  // 67
    {"tw-document-32-color", nullptr, nullptr, 0},  // 68
    {"tw-document-48-color", nullptr, nullptr, 0},  // 69
    {"tw-document-copy-20-symbolic", nullptr, nullptr, 0},  // 70
    {"tw-document-text-20-symbolic", nullptr, nullptr, 0},  // 71
    {"tw-document-text-20-color", nullptr, nullptr, 0},  // 72
    {"tw-document-text-32-color", nullptr, nullptr, 0},  // 73
    {"tw-document-text-48-color", nullptr, nullptr, 0},  // 74
    {"tw-eye-20-symbolic", nullptr, "View", 0xE890},  // 75
    {"tw-file-folder-flat", nullptr, nullptr, 0},  // 76
    {"tw-folder-20-symbolic", nullptr, "Folder", 0xE8B7},  // 77
    {"tw-folder-add-20-symbolic", nullptr, "NewFolder", 0xE8F4},  // 78
    {"tw-filter-20-symbolic", nullptr, "Filter", 0xE71C},  // 79
    {"tw-folder-zip-20-symbolic", nullptr, "ZipFolder", 0xF012},  // 80
    {"tw-grid-20-symbolic", nullptr, "ViewAll", 0xE8A9},  // 81
    {"tw-hard-drive-20-symbolic", nullptr, "HardDrive", 0xEDA2},  // 82
    {"tw-headphones-20-color", nullptr, nullptr, 0},  // 83
    {"tw-headphones-32-color", nullptr, nullptr, 0},  // 84
    {"tw-headphones-48-color", nullptr, nullptr, 0},  // 85
    {"tw-history-20-symbolic", nullptr, "History", 0xE81C},  // 86
    {"tw-home-20-symbolic", nullptr, "Home", 0xE80F},  // 87
    {"tw-home-20-color", nullptr, nullptr, 0},  // 88
    {"tw-image-20-symbolic", nullptr, "Picture", 0xE8B9},  // 89
    {"tw-image-20-color", nullptr, nullptr, 0},  // 90
    {"tw-image-32-color", nullptr, nullptr, 0},  // 91
    {"tw-image-48-color", nullptr, nullptr, 0},  // 92
    {"tw-info-20-symbolic", nullptr, "Info", 0xE946},  // 93
    {"tw-invert-selection-24-symbolic", nullptr, nullptr, 0},  // 94
    {"tw-laptop-20-symbolic", nullptr, "DeviceLaptopNoPic", 0xE7F8},  // 95
    {"tw-laptop-20-color", nullptr, nullptr, 0},  // 96
    {"tw-globe-desktop-20-symbolic", nullptr, "Network", 0xE968},  // 97
    {"tw-link-20-symbolic", nullptr, "Link", 0xE71B},  // 98
    {"tw-mail-20-color", nullptr, nullptr, 0},  // 99
    {"tw-map-network-drive-24-symbolic", nullptr, "MapDrive", 0xE8CE},  // 100
    {"tw-markdown-20-symbolic", nullptr, nullptr, 0},  // 101
    {"tw-maximize-20-symbolic", nullptr, "ChromeMaximize", 0xE922},  // 102
    {"tw-more-horizontal-20-symbolic", nullptr, "More", 0xE712},  // 103
    {"tw-music-note-2-20-symbolic", nullptr, "MusicInfo", 0xE90B},  // 104
    {"tw-music-20-color", nullptr, nullptr, 0},  // 105
    {"tw-open-20-symbolic", nullptr, "OpenFile", 0xE8E5},  // 106
    {"tw-options-24-symbolic", nullptr, nullptr, 0},  // 107
    {"tw-organization-20-symbolic", nullptr, "Network", 0xE968},  // 108
    {"tw-network-20-color", nullptr, nullptr, 0},  // 109
    {"tw-paint-brush-20-symbolic", nullptr, "Personalize", 0xE771},  // 110
    {"tw-panel-left-20-symbolic", nullptr, "DockLeft", 0xE90C},  // 111
    {"tw-panel-right-20-symbolic", nullptr, nullptr, 0},  // 112
    {"tw-panel-right-20-filled-symbolic", nullptr, nullptr, 0},  // 113
    {"tw-panel-right-gallery-20-symbolic", nullptr, "PreviewLink", 0xE8A1},  // 114
    {"tw-pause-16-symbolic", nullptr, "Pause", 0xE769},  // 115
    {"tw-phone-20-symbolic", nullptr, "CellPhone", 0xE8EA},  // 116
    {"tw-play-16-symbolic", nullptr, "Play", 0xE768},  // 117
    {"tw-pin-16-symbolic", nullptr, "Pin", 0xE718},  // 118
    {"tw-pin-16-filled-symbolic", nullptr, "PinnedFill", 0xE842},  // 119
    {"tw-rectangle-landscape-20-symbolic", nullptr, nullptr, 0},  // 120
    {"tw-rename-20-symbolic", nullptr, "Rename", 0xE8AC},  // 121
    {"tw-search-20-symbolic", nullptr, "Search", 0xE721},  // 122
    {"tw-search-settings-20-symbolic", nullptr, nullptr, 0},  // 123
    {"tw-tag-20-symbolic", nullptr, "Tag", 0xE8EC},  // 124
    {"tw-select-all-24-symbolic", nullptr, "SelectAll", 0xE8B3},  // 125
    {"tw-select-all-off-20-symbolic", nullptr, nullptr, 0},  // 126
    {"tw-select-all-on-20-symbolic", nullptr, nullptr, 0},  // 127
    {"tw-select-none-24-symbolic", nullptr, "ClearSelection", 0xE8E6},  // 128
    {"tw-server-20-symbolic", nullptr, nullptr, 0},  // 129
    {"tw-settings-20-symbolic", nullptr, "Settings", 0xE713},  // 130
    {"tw-share-20-symbolic", nullptr, "Share", 0xE72D},  // 131
    {"tw-shield-lock-20-symbolic", nullptr, "Shield", 0xEA18},  // 132
    {"tw-square-multiple-20-symbolic", nullptr, "ChromeRestore", 0xE923},  // 133
    {"tw-star-20-symbolic", nullptr, "FavoriteStar", 0xE734},  // 134
    {"tw-star-20-filled-symbolic", nullptr, "FavoriteStarFill", 0xE735},  // 135
    {"tw-subtract-20-symbolic", nullptr, "ChromeMinimize", 0xE921},  // 136
    {"tw-table-20-symbolic", nullptr, nullptr, 0},  // 137
    {"tw-table-20-color", nullptr, nullptr, 0},  // 138
    {"tw-table-32-color", nullptr, nullptr, 0},  // 139
    {"tw-table-48-color", nullptr, nullptr, 0},  // 140
    {"tw-text-bullet-list-ltr-20-symbolic", nullptr, "BulletedList", 0xE8FD},  // 141
    {"tw-text-description-ltr-20-symbolic", nullptr, nullptr, 0},  // 142
    {"tw-desktop-16-symbolic", nullptr, nullptr, 0},  // 143
    {"tw-expand-up-right-20-symbolic", nullptr, "ShowMoreOptions", 0xE93A},  // 144
    {"tw-pin-off-20-symbolic", nullptr, "Unpin", 0xE77A},  // 145
    {"tw-text-column-two-20-symbolic", nullptr, "List", 0xEA37},  // 146
    {"tw-video-20-symbolic", nullptr, "Video", 0xE714},  // 147
    {"tw-video-20-color", nullptr, nullptr, 0},  // 148
    {"tw-video-32-color", nullptr, nullptr, 0},  // 149
    {"tw-video-48-color", nullptr, nullptr, 0},  // 150
    {"tw-warning-32-color", nullptr, nullptr, 0},  // 151
    {"tw-weather-moon-20-symbolic", nullptr, "QuietHours", 0xE708},  // 152
    {"tw-weather-sunny-20-symbolic", nullptr, "Brightness", 0xE706},  // 153
    {"tw-window-console-20-symbolic", nullptr, "CommandPrompt", 0xE756},  // 154
    {"tw-window-multiple-20-symbolic", nullptr, "TaskView", 0xE7C4},  // 155
    {"tw-window-new-20-symbolic", nullptr, "NewWindow", 0xE78B},  // 156
    {"tw-wrench-20-symbolic", nullptr, "Repair", 0xE90F},  // 157
}};

// The table is indexed without a bounds check, so a code from a caller has to pass this first.
bool valid(int code) { return code >= 0 && code < kAppIconCount; }

// Filled at compile time with the codes outside 8 to 21: code 7 lands at index 7 and code 22 at
// index 8, 144 entries in all. The 14 in the array size is the number of aliases and has to change
// together with the test in the loop. Codes fit a byte because the highest is 157.
constexpr std::array<std::uint8_t, kAppIconCount - 14> kGlyphIconCodes = [] {
  std::array<std::uint8_t, kAppIconCount - 14> codes{};
  std::size_t n = 0;
  for (int code = 0; code < kAppIconCount; ++code)
    if (code < 8 || code > 21) codes[n++] = std::uint8_t(code);
  return codes;
}();

// The result is a view into the caller's text, not a copy, and lives no longer than that text
// does.
std::string_view without_prefix(std::string_view name, std::string_view prefix) {
  return name.starts_with(prefix) ? name.substr(prefix.size()) : name;
}

// The user's glyph names, and a memo of the names already worked out from a code and a size.
struct GlyphState {
  std::set<std::string> names;
  // Holds the name that would be wanted whether or not the set has it; the set itself is asked at
  // each lookup.
  std::map<std::pair<int, int>, std::string> built;  // (code, size) -> wanted name
};

// Each thread gets its own state, so names set on one thread are not seen by lookups on another.
GlyphState& glyphs() {
  thread_local GlyphState state;
  return state;
}

}  // namespace

// The pointer is to static text, so a caller may keep it for the life of the program.
const char* AppIcon::name(int code) { return valid(code) ? kIcons[code].resource : ""; }

// For code 8 this is "tw-rotate-left-20-symbolic", while name(8) is
// "tw-arrow-counterclockwise-20-symbolic". An alias can thus have a glyph file of its own while it
// shares the drawing.
const char* AppIcon::glyph_key_name(int code) {
  if (!valid(code)) return "";
  return kIcons[code].key != nullptr ? kIcons[code].key : kIcons[code].resource;
}

// Scans from code 0, so a resource shared with an alias can give the alias: "tw-image-20-symbolic"
// gives 10, not 89. Use code_of_glyph_key to tell the two apart.
std::optional<int> AppIcon::code_of(std::string_view name) {
  for (int code = 0; code < kAppIconCount; ++code)
    if (name == kIcons[code].resource) return code;
  return std::nullopt;
}

// Compares the alias's own key where there is one, so "tw-image-20-symbolic" gives 89 here, as
// code 10 answers to "tw-set-as-background-20-symbolic".
std::optional<int> AppIcon::code_of_glyph_key(std::string_view key_name) {
  for (int code = 0; code < kAppIconCount; ++code)
    if (key_name == glyph_key_name(code)) return code;
  return std::nullopt;
}

// Empty both for a code out of range and for a valid code without a glyph; callers can't tell
// these apart.
std::optional<GlyphInfo> Glyph::info(int code) {
  if (!valid(code) || kIcons[code].glyph == nullptr) return std::nullopt;
  return GlyphInfo{kIcons[code].glyph, kIcons[code].code_point};
}

std::span<const std::uint8_t> glyph_icon_codes() { return kGlyphIconCodes; }

// Counts table rows, aliases included, so a glyph used by two codes counts twice.
int glyph_code_count() {
  return int(std::ranges::count_if(kIcons, [](const IconRow& row) { return row.glyph != nullptr; }));
}

// The pixel size at which a glyph is drawn inside a box of `size` pixels. Sizes 17 to 24 start
// from 16 and other sizes from themselves; the switch then sets exceptions for single codes. A
// result below `size` makes sized_glyph_key ask for a glyph file made for that box.
int glyph_design_size(int code, int size) {
  const int s = size;
  // One entry for each size from 12 to 16, and 8 for any other size. Code 43 gives 11 at 12, 13 at
  // 16 and 8 at 20.
  auto by_small = [s](std::array<int, 5> sizes) { return s >= 12 && s <= 16 ? sizes[std::size_t(s - 12)] : 8; };
  int design = s >= 17 && s <= 24 ? 16 : s;
  switch (code) {
    case 5: case 25: case 28: case 32:
      if (s == 16) design = 12;
      break;
    case 38: case 39: case 43: case 44: design = by_small({11, 11, 8, 8, 13}); break;
    case 37: design = 8; break;
    case 40: case 45: design = by_small({12, 11, 8, 8, 13}); break;
    // At 12 to 15 these are drawn at 10; at 16 they fill the box, and at 20 they get the common
    // 16.
    case 61: case 102: case 133: case 136:
      if (s <= 15) design = 10;
      break;
    // Fills its box at 20, so it takes the plain glyph there instead of a sized one.
    case 103:
      if (s == 20) design = 20;
      break;
    case 119:
      if (s == 14) design = 10;
      break;
    case 122:
      if (s == 15) design = 13;
      break;
    default: break;
  }
  // The exceptions can exceed a small box: code 61 at size 8 has a design of 10 and is cut to 8.
  return std::min(design, s);
}

// Code 8 gives "tw-win-rotate-left-20-symbolic": the "tw-" prefix is replaced, not doubled.
std::string glyph_key(int code) {
  return "tw-win-" + std::string(without_prefix(AppIcon::glyph_key_name(code), "tw-"));
}

// Code 61 at 16 gives "tw-win-dismiss-20-box16-symbolic". The 20 belongs to the key's own name;
// the box number is the requested size.
std::string glyph_key_for_size(int code, int size) {
  std::string_view key = without_prefix(AppIcon::glyph_key_name(code), "tw-");
  // The suffix has to move behind the box number, because GTK takes an icon for symbolic, and
  // recolours it, by how its name ends.
  if (key.ends_with("-symbolic")) key.remove_suffix(std::string_view("-symbolic").size());
  return "tw-win-" + std::string(key) + "-box" + std::to_string(size) + "-symbolic";
}

namespace {

// A code's glyph at a pixel size: a glyph of its own where the size is drawn differently, else
// the plain glyph.
std::string sized_glyph_key(int code, int size, const GlyphInfo& own) {
  // The replacement code point isn't part of the name; it only forces the sized name below, even
  // where the glyph would fill its box.
  char32_t used = own.code_point;
  if (code == 61 && size < 16) used = 0xE8BB;  // the small dismiss cross
  if (code == 0 && size > 16) used = 0xECC8;   // the larger add
  // Code 61 at 12 is sized. Code 103 at 20 fills its box with its own code point and stays plain.
  // Code 0 at 28 has a replaced code point but is above 24, so it stays plain too.
  const bool sized = size >= 9 && size <= 24 && (used != own.code_point || glyph_design_size(code, size) < size);
  return sized ? glyph_key_for_size(code, size) : glyph_key(code);
}

}  // namespace

// Builds the wanted name on the first request for a code and size, remembers it, and returns it
// only if the user's set holds it. There is no second try: when the sized name is absent, the
// plain glyph isn't looked for and the default is returned.
std::string user_glyph_icon_name(int code, int size, std::string_view default_name) {
  const std::optional<GlyphInfo> own = Glyph::info(code);
  GlyphState& state = glyphs();
  // Leaves before the cache is touched, so codes without a glyph add no entries, and `own` holds a
  // value wherever it is read below.
  if (!own || state.names.empty()) return std::string(default_name);
  // One map search serves both cases: a new entry starts as an empty string and is filled at once,
  // an old one is used as it stands.
  auto [at, fresh] = state.built.try_emplace({code, size});
  if (fresh) at->second = size == 0 ? glyph_key(code) : sized_glyph_key(code, size, *own);
  return state.names.contains(at->second) ? at->second : std::string(default_name);
}

// A code out of range gives an empty string, as its default name is empty and it has no glyph.
std::string glyph_source(int code, int size) { return user_glyph_icon_name(code, size, AppIcon::name(code)); }

// Replaces the whole set and starts the cache afresh. Widgets already on screen aren't touched
// here; they show the new names once they are drawn again.
void set_user_glyph_names(std::set<std::string> names) {
  glyphs().names = std::move(names);
  glyphs().built.clear();
}

// Refers to this thread's live set, so its contents change with the next set_user_glyph_names;
// copy it to keep an old state.
const std::set<std::string>& user_glyph_names() { return glyphs().names; }

// Tests the "-box16" name even for codes whose lookup at 16 would take the plain name, so the
// result measures the set's coverage, not what is shown at 16.
int count_available_glyphs() {
  const std::set<std::string>& names = glyphs().names;
  auto has = [&names](int code) { return Glyph::info(code) && names.contains(glyph_key_for_size(code, 16)); };
  int found = 0;
  for (std::uint8_t code : glyph_icon_codes()) found += has(code) ? 1 : 0;
  // The aliases are missing from glyph_icon_codes, so they are counted here; the two loops visit
  // each code once.
  for (int code = 8; code <= 21; ++code) found += has(code) ? 1 : 0;
  return found;
}

namespace {
// True for the one call that registered the bundle.
bool register_once() {
  // Shared by all threads, unlike the glyph names. A thread that arrives during the registration
  // waits for it to end and gets false.
  static std::once_flag once;
  bool now = false;
  std::call_once(once, [&now] {
    tw_icons_register_resource();
    now = true;
  });
  return now;
}
}  // namespace

// Once this has run, add_builtin_icons_to_theme no longer counts as the registering call and
// doesn't set the theme's paths again.
void register_icon_bundle() { (void)register_once(); }

namespace {
// Key of a mark on the theme object: present means the bundle was found or put there since the
// last change.
constexpr const char* kBundleChecked = "tw-bundle-checked";

void forget_bundle_check(GObject* theme) { g_object_set_data(theme, kBundleChecked, nullptr); }

// Until the theme's paths or its icons change, the bundle stays listed on it.
void remember_bundle_check(GtkIconTheme* theme) {
  GObject* object = G_OBJECT(theme);
  // Connects the two handlers once per theme. Without this second mark, each check after a change
  // would connect another pair.
  if (g_object_get_data(object, "tw-bundle-watched") == nullptr) {
    auto forget = +[](GObject* changed, GParamSpec*, gpointer) { forget_bundle_check(changed); };
    g_signal_connect(theme, "notify::resource-path", G_CALLBACK(forget), nullptr);
    // Needs a handler of its own, because "changed" passes no GParamSpec and the arguments would
    // not line up.
    g_signal_connect(theme, "changed", G_CALLBACK(+[](GtkIconTheme* changed, gpointer) {
                       forget_bundle_check(G_OBJECT(changed));
                     }), nullptr);
    g_object_set_data(object, "tw-bundle-watched", GINT_TO_POINTER(1));
  }
  g_object_set_data(object, kBundleChecked, GINT_TO_POINTER(1));
}
}  // namespace

// Cheap to call before every image: after the first pass, the mark on the theme ends it early. The
// order matters: the bundle is registered before its path is listed, and the mark is set last,
// after the steps that change the theme and could clear it.
void add_builtin_icons_to_theme(GdkDisplay* display) {
  const bool registered_now = register_once();
  GtkIconTheme* theme = gtk_icon_theme_get_for_display(display);
  if (theme == nullptr) return;
  // Every glyph image asks: read the theme's paths once, and again only after they change.
  if (!registered_now && g_object_get_data(G_OBJECT(theme), kBundleChecked) != nullptr) return;
  if (!icon_resource_folder_listed(theme, kIconBundlePath)) {
    gtk_icon_theme_add_resource_path(theme, kIconBundlePath);
  } else if (registered_now) {
    // The theme may have looked at the path while it was still empty: make it look again.
    char** paths = gtk_icon_theme_get_resource_path(theme);
    // Setting the same list is enough; the array from the getter is ours and is freed afterwards.
    gtk_icon_theme_set_resource_path(theme, paths);
    g_strfreev(paths);
  }
  // The tint colours go with the icons they colour, once per display.
  if (g_object_get_data(G_OBJECT(display), "tw-tint-rules") == nullptr) {
    GtkCssProvider* tints = gtk_css_provider_new();
    gtk_css_provider_load_from_string(tints, tint_stylesheet().c_str());
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(tints), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The display's data takes over our reference and frees it with the display; the same entry
    // tells later calls that the rules are loaded.
    g_object_set_data_full(G_OBJECT(display), "tw-tint-rules", tints, g_object_unref);
  }
  remember_bundle_check(theme);
}

}  // namespace tw
