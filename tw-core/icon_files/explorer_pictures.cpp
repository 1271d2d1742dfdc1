/*
 * Maps icon codes, commands and places to picture names, finds SVG files in a folder and rewrites
 * such an SVG to a requested size. The lookups walk constant tables and return views of their
 * literals; explorer_picture_names runs the same lookups over fixed codes and rows to list names.
 * The folder scan and reframe_explorer_svg are independent of the tables and report unusable input
 * as an empty or missing result, not as an error.
 */
#include "tw-core/icon_files/explorer_pictures.hpp"

#include <glib.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <format>
#include <utility>

namespace tw {
namespace {

// Takes ASCII white space only and accepts bytes above 0x7F, which std::isspace may not be given
// as negative chars.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

bool valid_utf8(std::string_view text) { return g_utf8_validate_len(text.data(), text.size(), nullptr); }

// Changes ASCII letters only, so the bytes of multi-byte UTF-8 characters stay intact.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// Searched from the top by code. Each code stands once, but a picture may serve several codes, as
// "windows.properties" does for 93 and 157.
constexpr std::pair<int, std::string_view> kIconPictures[] = {
    {0, "windows.newitem"},
    {1, "windows.addnetworklocation"},
    {3, "windows.iconsize.tile"},
    {4, "windows.compactmode"},
    {5, "windows.refresh"},
    {6, "windows.recyclebin.restoreitems"},
    {8, "windows.rotate270"},
    {9, "windows.rotate90"},
    {10, "windows.setdesktopwallpaper"},
    {11, "windows.copyaspath"},
    {12, "windows.openwith"},
    {13, "windows.opennewwindow"},
    {14, "windows.unpinfromhome"},
    {15, "expandtoclassic"},
    {16, "windows.iconsize.large"},
    {17, "windows.iconsize.extralarge"},
    {18, "windows.iconsize.medium"},
    {19, "windows.iconsize.smallicon"},
    {20, "windows.compressedfile.extract"},
    {21, "windows.opennewtab"},
    {22, "windows.eject"},
    {26, "windows.redo"},
    {29, "SortBy"},
    {31, "windows.undo"},
    {35, "windows.selectioncheckboxes"},
    {48, "windows.paste"},
    {53, "windows.iconsize.content"},
    {54, "windows.copy"},
    {55, "windows.cut"},
    {56, "windows.ribbondelete"},
    {57, "windows.recyclebin.empty"},
    {60, "windows.disconnectnetworkdrive"},
    {61, "windows.close"},
    {62, "windows.searchclosetab"},
    {75, "windows.showhiddenfiles"},
    {78, "newfolder"},
    {79, "windows.ribbonfiltercommand"},
    {80, "Windows.Zip.Action"},
    {81, "View"},
    {93, "windows.properties"},
    {94, "windows.invertselection"},
    {98, "link"},
    {100, "windows.mapnetworkdrive"},
    {107, "windows.folderoptions"},
    {111, "windows.navpane"},
    {112, "windows.previewpane"},
    {114, "windows.readingpane"},
    {118, "windows.pintohome"},
    {121, "windows.rename"},
    {123, "SearchAdvancedOptions"},
    {125, "windows.selectall"},
    {128, "windows.selectnone"},
    {131, "Windows.ModernShare"},
    {134, "windows.pintohomefile"},
    {141, "windows.groupbycolumn"},
    {142, "windows.iconsize.details"},
    {146, "windows.iconsize.list"},
    {154, "windows.powershell.run"},
    {157, "windows.properties"},
};

// None of these codes is in kIconPictures, so a code names either an icon picture or a place
// picture.
constexpr std::pair<int, std::string_view> kPlacePictures[] = {
    {58, "addressbar.desktop"}, {87, "addressbar.home"}, {89, "addressbar.gallery"}, {97, "addressbar.network"}};

struct CommandPicture {
  std::string_view action;
  int code;  // -1: any code
  std::string_view picture;
};
// The first matching row wins, so a row with a certain code must stand above the -1 row of the
// same action: "toggle-sidebar-section" gives "windows.expand" for 44 and "windows.collapse" for
// any other code. "open" has no -1 row and matches with 77 alone.
constexpr CommandPicture kCommandPictures[] = {
    {"open", 77, "windows.openfolder"},
    {"go-to", 77, "windows.openfolder"},
    {"expand-group", -1, "windows.expand"},
    {"collapse-group", -1, "windows.collapse"},
    {"expand-all-groups", -1, "windows.expandall"},
    {"collapse-all-groups", -1, "windows.collapseall"},
    {"toggle-sidebar-section", 44, "windows.expand"},
    {"toggle-sidebar-section", -1, "windows.collapse"},
    {"open-file-location", -1, "windows.openwith"},
    {"open-file-location-of", -1, "windows.openwith"},
    {"file-name-extensions", -1, "windows.showfileextensions"},
    {"mount-disk-image", -1, "windows.mount"},
    {"format-drive", -1, "windows.diskformat"},
    {"open-as-administrator", -1, "RunAsAdmin"},
    {"restore-all-items", -1, "windows.recyclebin.restoreall"},
    {"open-window", -1, "windows.opennewwindow"},
    {"open-with", 2, "windows.openwith"},
    {"sort", -1, "windows.sortbycolumn"},
    {"show-sort-menu", -1, "windows.sortbycolumn"},
};

// The (action, icon code) rows that the names list walks.
constexpr std::pair<std::string_view, int> kCommandRows[] = {
    {"collapse-group", 44},        {"expand-group", 40},        {"collapse-all-groups", 44},
    {"expand-all-groups", 40},     {"toggle-sidebar-section", 44}, {"toggle-sidebar-section", 40},
    {"open", 77},                  {"go-to", 77},               {"open-file-location", 77},
    {"open-file-location-of", 77}, {"file-name-extensions", 65}, {"mount-disk-image", 82},
    {"format-drive", 82},          {"open-as-administrator", 132}, {"restore-all-items", 6},
    {"open-with", 2},              {"open-window", 156},        {"sort", 29},
    {"show-sort-menu", 29},
};

// Removes one attribute wherever it stands as a word of the root tag's attribute text.
void remove_attribute(std::string& attrs, std::string_view name) {
  std::size_t from = 0;
  while (true) {
    const std::size_t at = attrs.find(name, from);
    if (at == std::string::npos) return;
    const std::size_t after = at + name.size();
    // The name must follow white space and be followed by white space or "=". This keeps
    // "stroke-width" when "width" is removed, and the "x" at the end of "viewBox" when "x" is.
    const bool starts = at > 0 && is_space(attrs[at - 1]);
    const bool ends = after < attrs.size() && (is_space(attrs[after]) || attrs[after] == '=');
    if (!starts || !ends) {
      from = at + 1;
      continue;
    }
    std::size_t i = after;
    while (i < attrs.size() && is_space(attrs[i])) ++i;
    if (i >= attrs.size() || attrs[i] != '=') {
      from = after;  // a bare word stays
      continue;
    }
    ++i;
    while (i < attrs.size() && is_space(attrs[i])) ++i;
    if (i >= attrs.size() || (attrs[i] != '"' && attrs[i] != '\'')) {
      // A value without an opening or closing quote has no clear end, so everything from the name
      // on is dropped.
      attrs.erase(at);
      return;
    }
    const std::size_t close = attrs.find(attrs[i], i + 1);
    if (close == std::string::npos) {
      attrs.erase(at);
      return;
    }
    attrs.erase(at, close + 1 - at);
    // The text after the attribute has moved to at, so the search resumes there.
    from = at;
  }
}

// Adding 0.0 turns -0.0 into 0.0, which prints as "0" instead of "-0"; reframe_explorer_svg gets
// -0.0 as its offset when size equals base.
std::string number(double value) { return std::format("{}", value + 0.0); }

}  // namespace

// Keys are file names without their extension, in lower case: "Copy.svg" is stored under "copy".
// When two names differ only in case, the one visited last stays, and directory order is
// unspecified. A folder that cannot be opened gives an empty result.
ExplorerPictureFolder scan_explorer_picture_folder(const std::string& folder) {
  ExplorerPictureFolder out;
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  if (error) return out;
  for (const std::filesystem::directory_entry& entry : it) {
    const std::string name = entry.path().filename().string();
    if (name.size() <= 3 || !valid_utf8(name)) continue;
    if (!name.ends_with(".svg") && !name.ends_with(".SVG")) continue;
    // A file called just ".svg" would have an empty key.
    if (name.size() == 4) continue;
    out[lower(std::string_view(name).substr(0, name.size() - 4))] = (std::filesystem::path(folder) / name).string();
  }
  return out;
}

std::optional<std::string_view> explorer_picture_for_icon(int code) {
  for (const auto& [c, picture] : kIconPictures)
    if (c == code) return picture;
  return std::nullopt;
}

std::optional<std::string_view> explorer_picture_for_command(std::string_view action, int code) {
  for (const CommandPicture& row : kCommandPictures)
    if (row.action == action && (row.code == -1 || row.code == code)) return row.picture;
  return std::nullopt;
}

std::optional<std::string_view> explorer_picture_for_place(int code) {
  for (const auto& [c, picture] : kPlacePictures)
    if (c == code) return picture;
  return std::nullopt;
}

std::vector<std::string> explorer_picture_names() {
  std::vector<std::string> out;
  auto add_code = [&](int code) {
    if (auto picture = explorer_picture_for_icon(code)) out.emplace_back(*picture);
    if (auto place = explorer_picture_for_place(code)) out.emplace_back(*place);
  };
  for (int code = 0; code <= 7; ++code) add_code(code);
  // Codes 8 to 21 are passed over, so "windows.rotate90" is not listed although
  // explorer_picture_for_icon knows it. The list may repeat a name: "open" and "go-to" both add
  // "windows.openfolder".
  for (int code = 22; code <= 157; ++code) add_code(code);
  for (const auto& [action, code] : kCommandRows)
    if (auto picture = explorer_picture_for_command(action, code)) out.emplace_back(*picture);
  return out;
}

// Wraps the picture in an outer svg of pixel_size whose viewBox sets the margin around a 16-unit
// square. Apart from byte order marks, white space and an XML declaration, nothing may precede
// "<svg"; a leading comment or doctype gives nothing.
std::optional<std::string> reframe_explorer_svg(std::string_view text, int size, int base, int pixel_size) {
  while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  text = trim(text);
  if (text.size() < 4) return std::nullopt;
  if (text.starts_with("<?xml")) {
    const std::size_t end = text.find("?>");
    if (end == std::string_view::npos) return std::nullopt;
    text.remove_prefix(end + 2);
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    if (text.size() < 4) return std::nullopt;
  }
  if (!text.starts_with("<svg") || !text.ends_with("</svg>")) return std::nullopt;
  const std::size_t close = text.find('>');
  if (close == std::string_view::npos) return std::nullopt;
  std::string attrs(text.substr(4, close - 4));
  // The inner tag gets its own position and size below, and a repeated attribute would make the
  // XML malformed. Its viewBox stays, so the drawing still scales into the square.
  for (std::string_view name : {"width", "height", "x", "y"}) remove_attribute(attrs, name);
  // For size 24 and base 16 the view is 24 units and the offset -4, giving the viewBox "-4 -4 24
  // 24" with the picture centred in it. The lower limit of 1 prevents division by zero and an
  // empty view.
  const double view = 16.0 * std::max(size, 1) / std::max(base, 1);
  const double offset = -(view - 16.0) / 2.0;
  const std::string box = std::format("{} {} {} {}", number(offset), number(offset), number(view), number(view));
  // The tail starts at the ">" of the root tag and ends with its "</svg>", so the last "</svg>"
  // closes the outer element. Braces in the picture's own text are harmless because arguments are
  // not parsed as format fields.
  return std::format(R"(<svg xmlns="http://www.w3.org/2000/svg" width="{0}" height="{0}" viewBox="{1}">)"
                     R"(<svg x="0" y="0" width="16" height="16"{2}{3}</svg>)",
                     pixel_size, box, attrs, text.substr(close));
}

}  // namespace tw
