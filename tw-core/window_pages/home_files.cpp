/*
 * Answers the home page's questions about files from plain values: names, widths, times and paths.
 * A filter is an enum value that indexes two parallel tables, one of ids and one of labels, and a
 * name is tested against it by extension or by a guessed content type. The recent list is filtered
 * by age, then sorted, then cut, in that order. Paths are compared by component rather than by
 * character.
 */
#include "tw-core/window_pages/home_files.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <array>
#include <climits>

#include "tw-core/i18n/catalogue.hpp"

namespace tw {
namespace {

// Both tables are indexed by the HomeFilter value, and parse_home_filter casts an index back to
// it, so their order must stay that of the enumerators.
constexpr std::array<std::string_view, 7> kIds{"all",    "documents", "spreadsheets", "presentations",
                                               "images", "videos",    "pdf"};
constexpr std::array<const char*, 7> kLabels{
    mark_translatable("All File Types"), mark_translatable("Documents"), mark_translatable("Spreadsheets"),
    mark_translatable("Presentations"),  mark_translatable("Images"),    mark_translatable("Videos"),
    mark_translatable("PDF")};

// The text after the last dot, lowered; none for no dot, a leading dot only or a trailing one.
std::optional<std::string> extension_of(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return std::nullopt;
  std::string ext(name.substr(dot + 1));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

// The guess has only the name to go on, as no file data is passed. The view borrows from one of
// the two GLib strings, so the comparison has to come before they are freed.
bool guessed_type_starts(std::string_view name, std::string_view prefix) {
  const std::string text(name);
  gchar* type = g_content_type_guess(text.c_str(), nullptr, 0, nullptr);
  if (type == nullptr) return false;
  gchar* mime = g_content_type_get_mime_type(type);
  const std::string_view shown = mime != nullptr ? mime : type;
  const bool match = shown.starts_with(prefix);
  g_free(mime);
  g_free(type);
  return match;
}

template <std::size_t N>
bool one_of(const std::string& ext, const std::array<std::string_view, N>& list) {
  return std::ranges::find(list, ext) != list.end();
}

bool is_separator(char c) { return c == '/'; }

// The path's components, empty ones (doubled or trailing slashes) left out.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  // An end at the text's size makes the next start one larger, which ends the loop. "/a//b/" gives
  // "a" and "b".
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !is_separator(path[end])) ++end;
    if (end > start) out.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace

std::optional<HomeFilter> parse_home_filter(std::string_view text) {
  for (std::size_t i = 0; i < kIds.size(); ++i)
    if (kIds[i] == text) return static_cast<HomeFilter>(i);
  return std::nullopt;
}

std::string_view home_filter_id(HomeFilter filter) { return kIds[static_cast<std::size_t>(filter)]; }

const char* home_filter_label(HomeFilter filter) { return kLabels[static_cast<std::size_t>(filter)]; }

bool file_kind_matches(HomeFilter filter, std::string_view name) {
  if (filter == HomeFilter::All) return true;
  const std::optional<std::string> ext = extension_of(name);
  // A name without an extension fails every filter but All, before any type is guessed.
  if (!ext) return false;
  switch (filter) {
    case HomeFilter::Documents: return one_of(*ext, std::array<std::string_view, 4>{"doc", "docx", "odt", "rtf"});
    case HomeFilter::Spreadsheets: return one_of(*ext, std::array<std::string_view, 4>{"xls", "xlsx", "ods", "csv"});
    case HomeFilter::Presentations: return one_of(*ext, std::array<std::string_view, 3>{"ppt", "pptx", "odp"});
    case HomeFilter::Images: return guessed_type_starts(name, "image/");
    case HomeFilter::Videos: return guessed_type_starts(name, "video/");
    case HomeFilter::Pdf: return *ext == "pdf";
    case HomeFilter::All: break;
  }
  return true;
}

HomeColumnWidths fit_home_list_columns(int width) {
  const long long w = width;
  const long long room = w - 102;
  // 102 is kept back from the columns, and the full widths add up to 1082, so they apply from a
  // width of 1184.
  if (room > 1081) return {484, 298, 300};
  // 700 is the 102 kept back plus the fixed 298 and 300. The name column alone shrinks here, from
  // 483 at width 1183 to 140 at 840.
  if (w - 700 >= 140) return {static_cast<int>(w - 700), 298, 300};
  // The name stays at 140 and the other two share the rest as 298 to 300. Width 700 leaves 458,
  // split into 228 and 230. With the floor of 320, neither falls below 90 and the widths stop
  // shrinking at 422.
  const long long rest = std::max<long long>(room, 320) - 140;
  const long long date = std::max<long long>(90, rest * 298 / 598);
  return {140, static_cast<int>(date), static_cast<int>(std::max<long long>(90, rest - date))};
}

int home_tiles_columns(int width) {
  const long long columns = (static_cast<long long>(width) - 8) / 284;
  return static_cast<int>(std::clamp<long long>(columns, 1, 32));
}

std::vector<RecentFile> choose_recent_files(std::vector<RecentFile> files, bool remember,
                                            std::optional<std::uint32_t> max_age_days, std::int64_t now) {
  if (!remember) return {};
  if (max_age_days) {
    const std::int64_t limit = static_cast<std::int64_t>(*max_age_days) * 86400;
    std::erase_if(files, [&](const RecentFile& file) {
      if (file.modified <= 0) return true;
      // A file exactly at the limit stays. With no maximum age, files of unknown time are kept too
      // and sort to the end.
      const std::int64_t age = file.modified > now ? 0 : now - file.modified;
      return age > limit;
    });
  }
  std::ranges::stable_sort(files, [](const RecentFile& a, const RecentFile& b) { return a.modified > b.modified; });
  if (files.size() > kHomeRecentLimit) files.resize(kHomeRecentLimit);
  return files;
}

std::optional<std::string> home_row_location(std::string_view parent_path, std::string_view home_path) {
  const std::vector<std::string_view> parent = components(parent_path);
  const std::vector<std::string_view> home = components(home_path);
  // The second test treats "/home/u/" and "/home/u" as the same folder.
  if (parent_path == home_path || parent == home) return std::nullopt;
  // Whole components keep "/home/u2" from counting as inside "/home/u". An empty home list, as "/"
  // gives, would otherwise be a prefix of every path, and the size test keeps std::equal within
  // the parent's components.
  if (!home.empty() && parent.size() > home.size() && std::equal(home.begin(), home.end(), parent.begin())) {
    std::string relative;
    for (std::size_t i = home.size(); i < parent.size(); ++i) {
      if (!relative.empty()) relative += '/';
      relative += parent[i];
    }
    return relative;
  }
  return std::string(parent_path);
}

}  // namespace tw
