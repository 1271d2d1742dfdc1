// The frame the settings categories are built from: a group is a heading over a framed list,
// a row has a title, a description, search keywords, an optional note line and one control.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>

#include "tw-app/settings_page/info_bubble.hpp"

namespace tw {

class SettingRow {
 public:
  // Texts are given translated. The keywords are matched by the page's search with the title
  // and the description.
  static GtkListBoxRow* create(const std::string& title, const std::string& description, const std::string& keywords);
  // The control at the row's end (a switch, a button, a drop-down ...).
  static void set_control(GtkListBoxRow* row, GtkWidget* control);
  // The ⓘ button after the title opens the text; a further text becomes a further paragraph.
  static void set_info(GtkListBoxRow* row, const std::string& text);
  [[nodiscard]] static std::optional<InfoBubble> info(GtkListBoxRow* row);
  // The note line under the row's description; shown only when not empty.
  static void set_optional_label(GtkListBoxRow* row, const std::string& text);
  [[nodiscard]] static std::string optional_label(GtkListBoxRow* row);
  [[nodiscard]] static std::string title(GtkListBoxRow* row);
  // Title, description and keywords, folded, for the page's filter.
  [[nodiscard]] static bool matches(GtkListBoxRow* row, const std::string& folded_words);
};

class SettingsGroup {
 public:
  // A group box with its heading; rows go into its list.
  static GtkWidget* create(const std::string& heading);
  static void append(GtkWidget* group, GtkListBoxRow* row);
  [[nodiscard]] static GtkListBox* list(GtkWidget* group);
  // Shows only the rows matching every word of the text (all with an empty text); hides the
  // group when none does.
  static void filter(GtkWidget* group, const std::string& text);
};

}  // namespace tw
