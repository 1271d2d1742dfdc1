// The home page's files section: the Recent and Favorites lists with their column header, one
// row per file, the window's file-kind filter and the empty texts, the Recent list read from the
// desktop's recent files and the Favorites rows' access dates.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "tw-core/base/gobject.hpp"
#include "tw-core/window_pages/home_files.hpp"

namespace tw {

enum class HomeList : std::uint8_t { Recent = 0, Favorites = 1 };

// Shared by the rows of one list.
struct HomeListLayout {
  std::string home_folder;  // a path
  Ref<GtkSizeGroup> name, date, location;
  int row_height = 36;
  bool show_extensions = false;
};
[[nodiscard]] HomeListLayout home_list_layout(GtkWidget* landing);
// The file kind the window's "home-filter" state names; All for anything else.
[[nodiscard]] HomeFilter home_filter_of(GtkWidget* widget);

struct HomeFile {
  std::string name;
  std::string uri;
  std::int64_t time = 0;  // seconds since the epoch; 0: none
};

// The row of one file; a floating child whose widget name is the address.
[[nodiscard]] GtkFlowBoxChild* home_file_row(const HomeFile& file, bool is_favorite, bool is_recent,
                                             const HomeListLayout& layout);
// Empties the section box and fills it with the header and rows of the files the filter admits,
// or with its empty text.
void fill_home_files_list(GtkBox* landing, GtkBox* section, const std::vector<HomeFile>& files, HomeList mode,
                          const std::vector<std::string>& favorites);
// The Favorites list at once, its dates queried when it is first shown.
void build_home_favorites(GtkBox* landing, GtkBox* section, const std::vector<std::string>& favorites);
// Reads the desktop's recent files and fills the Recent box with the newest; a read that a newer
// one of the same box overtook is dropped.
void load_home_recent(GtkBox* landing, GtkBox* section, std::vector<std::string> favorites);
// The most date queries of Favorites lists that were open at once in this process.
[[nodiscard]] std::size_t home_date_queries_peak();
// Reads the box's Recent list again after 300 ms; every call has its own wait.
void schedule_home_recent_reload(GtkBox* landing);

}  // namespace tw
