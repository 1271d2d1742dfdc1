// The home page's files lists without widgets: which file kinds a filter admits, which recent
// files are listed and in what order, the location a row names, and the widths its columns and
// tiles take from the pane's width.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

enum class HomeFilter : std::uint8_t { All, Documents, Spreadsheets, Presentations, Images, Videos, Pdf };

// Exactly the seven ids "all" to "pdf"; anything else is none.
[[nodiscard]] std::optional<HomeFilter> parse_home_filter(std::string_view text);
[[nodiscard]] std::string_view home_filter_id(HomeFilter filter);
// The English label, a message id.
[[nodiscard]] const char* home_filter_label(HomeFilter filter);
// Whether a file of that name passes the filter; Images and Videos guess the type from the name.
[[nodiscard]] bool file_kind_matches(HomeFilter filter, std::string_view name);

struct HomeColumnWidths {
  int name = 0;
  int date = 0;
  int location = 0;
  friend bool operator==(const HomeColumnWidths&, const HomeColumnWidths&) = default;
};
// Name, "Date accessed" and "File location" for a list header in a pane that wide.
[[nodiscard]] HomeColumnWidths fit_home_list_columns(int width);
// How many Quick access tiles fit side by side, 1 to 32.
[[nodiscard]] int home_tiles_columns(int width);

// One file of the desktop's recent files as read.
struct RecentFile {
  std::string name;
  std::string target;         // the file's own address
  std::int64_t modified = 0;  // seconds since the epoch; 0 or less: unknown
  friend bool operator==(const RecentFile&, const RecentFile&) = default;
};
inline constexpr std::size_t kHomeRecentLimit = 50;
// Those the privacy settings keep (none while nothing is remembered; with a maximum age only
// dated ones no older than it, a future time counting as now), newest first with equal times in
// reading order, at most 50.
[[nodiscard]] std::vector<RecentFile> choose_recent_files(std::vector<RecentFile> files, bool remember,
                                                          std::optional<std::uint32_t> max_age_days,
                                                          std::int64_t now);

// The location column of a file in `parent_path`: none for the home folder itself (the row
// says "Home"), the path below it for a folder inside it, else the whole path.
[[nodiscard]] std::optional<std::string> home_row_location(std::string_view parent_path, std::string_view home_path);

}  // namespace tw
