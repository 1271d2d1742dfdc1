// One entry of the Settings category list: the accent bar of the chosen category, the
// category's coloured glyph and its name.
#pragma once

#include <gtk/gtk.h>

#include <vector>

#include "tw-app/settings_page/settings_target.hpp"

G_BEGIN_DECLS
#define TW_TYPE_CATEGORY_ROW (tw_category_row_get_type())
G_DECLARE_FINAL_TYPE(TwCategoryRow, tw_category_row, TW, CATEGORY_ROW, GtkListBoxRow)
G_END_DECLS

namespace tw {

class CategoryRow {
 public:
  [[nodiscard]] static TwCategoryRow* create(SettingsCategory category);
  [[nodiscard]] static SettingsCategory category(TwCategoryRow* row);
  // The English name of the category, translated where it is shown.
  [[nodiscard]] static const char* name(SettingsCategory category);
  // The matches of the row's category for the current settings search.
  [[nodiscard]] static std::size_t matches(TwCategoryRow* row);
  static void set_matches(TwCategoryRow* row, std::size_t matches);
};

// The category rows among `first` and its following siblings, in order.
[[nodiscard]] std::vector<TwCategoryRow*> category_rows(GtkWidget* first);

}  // namespace tw
