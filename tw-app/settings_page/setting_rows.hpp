// The frame the settings categories are built from: a group is a heading (or a fold button)
// over its framed rows;
// a row shows one setting's title with its ⓘ explanation, an optional status line and its
// controls, beside the texts or, when stacked, under them.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <vector>

#include "tw-app/settings_page/info_bubble.hpp"
#include "tw-app/settings_page/search_query.hpp"

G_BEGIN_DECLS
#define TW_TYPE_SETTING_ROW (tw_setting_row_get_type())
G_DECLARE_FINAL_TYPE(TwSettingRow, tw_setting_row, TW, SETTING_ROW, GtkBox)
#define TW_TYPE_SETTINGS_GROUP (tw_settings_group_get_type())
G_DECLARE_FINAL_TYPE(TwSettingsGroup, tw_settings_group, TW, SETTINGS_GROUP, GtkBox)
G_END_DECLS

namespace tw {

// English message ids, translated where they are shown or searched.
struct RowText {
  std::string title;
  std::string description;
  std::string keywords;
};

enum class ButtonStyle { Accent, Bordered, Danger };

class SettingRow {
 public:
  // The description, when there is one, is the row's first explanation in its ⓘ bubble.
  [[nodiscard]] static TwSettingRow* create(const RowText& text);
  // The description is the row's visible status line instead.
  [[nodiscard]] static TwSettingRow* create_described(const RowText& text);
  // Appends a control, tied to the row's texts for assistive technologies: a control that shows
  // its own text is described by the title and status line, any other is labelled by the title.
  static void set_control(TwSettingRow* row, GtkWidget* control, bool has_own_label = false);
  // The first text opens from the ⓘ after the title; later texts are further paragraphs.
  static void set_info(TwSettingRow* row, const std::string& text);
  [[nodiscard]] static std::optional<InfoBubble> info(TwSettingRow* row);
  // The status line under the title; shown only when not empty.
  static void set_optional_label(TwSettingRow* row, const std::string& text);
  [[nodiscard]] static std::string optional_label(TwSettingRow* row);
  // The status line itself, for texts that follow a reader's progress.
  [[nodiscard]] static GtkLabel* optional_label_widget(TwSettingRow* row);
  [[nodiscard]] static std::string title(TwSettingRow* row);
  // Controls under the texts, or beside them.
  static void set_stacked(TwSettingRow* row, bool stacked);
  // A row that always stacks its controls.
  static void keep_stacked(TwSettingRow* row);
  // Narrow windows stack every row but those holding only switches.
  static void set_narrow(TwSettingRow* row, bool narrow);
  [[nodiscard]] static GtkBox* control_slot(TwSettingRow* row);
  // Shows the row when the query finds it among its names, its controls' texts, its group's
  // text or (unless the query looks at names only) its explanations; a suppressed row stays
  // hidden. Returns whether it stays visible.
  static bool apply_search(TwSettingRow* row, const SearchQuery& query, const std::string& group_text);
  // What apply_search would find, changing nothing.
  [[nodiscard]] static MatchOutcome search_outcome(TwSettingRow* row, const SearchQuery& query,
                                                   const std::string& group_text);
  // Hidden while a preference it depends on is off; search never shows it then.
  static void set_suppressed(TwSettingRow* row, bool suppressed);
  [[nodiscard]] static bool suppressed(TwSettingRow* row);
};

// Marks a row and gives the keyboard focus to its first control that takes it.
bool jump_to_target(TwSettingRow* row);

// The name assistive technologies read for the widget, in place of its own label's text and of
// the title of the row it is set in.
void set_accessible_name(GtkWidget* widget, const std::string& name);

[[nodiscard]] GtkWidget* setting_button(const std::string& label, ButtonStyle style);
// A button that opens a sub-page: its label and a chevron.
[[nodiscard]] GtkWidget* page_link_button(const std::string& label);
[[nodiscard]] GtkWidget* setting_value_label(const std::string& text);
[[nodiscard]] GtkWidget* setting_description_label(const std::string& text, const char* style_class);

class SettingsGroup {
 public:
  // A group under its heading (hidden while the title is empty and no action is added); the
  // title arrives translated.
  [[nodiscard]] static TwSettingsGroup* create(const std::string& title);
  // A group behind a full-width fold button, closed at first.
  [[nodiscard]] static TwSettingsGroup* create_foldable(const std::string& title);
  // Appends a row (or another widget) to the rows, in page order.
  static void append(TwSettingsGroup* group, GtkWidget* child);
  static void append(TwSettingsGroup* group, TwSettingRow* row) { append(group, GTK_WIDGET(row)); }
  static void add_action(TwSettingsGroup* group, GtkWidget* action);
  // Hides the group while it holds no setting row.
  static void hide_when_empty(TwSettingsGroup* group);
  static void update_visibility(TwSettingsGroup* group);
  // Shows a foldable group open or closed without changing what the user chose.
  static void set_expanded(TwSettingsGroup* group, bool expanded);
  [[nodiscard]] static std::vector<TwSettingRow*> rows(TwSettingsGroup* group);
  static void clear_rows(TwSettingsGroup* group);
  static void set_narrow(TwSettingsGroup* group, bool narrow);
  // Shows only the rows the query finds (all with an empty query); a group without a match
  // hides, a foldable one with a match opens while the query has words. Returns how many rows
  // stay visible.
  static std::size_t apply_search(TwSettingsGroup* group, const SearchQuery& query);
  // The rows apply_search would leave visible, changing nothing but what the next apply_search
  // of each row takes as its outcome (once), so that one search matches each row once.
  [[nodiscard]] static std::size_t count_matches(TwSettingsGroup* group, const SearchQuery& query);
};

}  // namespace tw
