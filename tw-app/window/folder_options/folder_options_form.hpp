// The rows of the Folder Options window: each shows one preference (a check box or a pair of
// choice buttons) and remembers the value it last showed, so that Apply writes only the rows
// the user changed, and a change made elsewhere reaches only the rows left alone.
#pragma once

#include <gtk/gtk.h>

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/settings/model/preferences.hpp"

namespace tw {

enum class OptionPage : std::uint8_t { General = 0, View = 1, Search = 2 };
enum class OptionRowKind : std::uint8_t { Check, Choice };

// A titled group of the window's pages: a 32-pixel glyph beside a column that takes the rows;
// gives the group and the column.
std::pair<GtkWidget*, GtkBox*> options_group(std::string_view title, std::string_view glyph);

using OptionGetter = bool (*)(const Preferences&);
using OptionSetter = void (*)(PreferencesPatch&, const Preferences&, bool);

// What a row shows: the check box text, or the two choices in the order shown, the first
// standing for `first_is_true`.
struct OptionRowSpec {
  OptionRowKind kind = OptionRowKind::Check;
  const char* text = nullptr;      // check box text, or the heading of a pair off General
  const char* first = nullptr;     // choice pair only
  const char* second = nullptr;    // choice pair only
  bool first_is_true = false;
  OptionGetter get = nullptr;
  OptionSetter set = nullptr;
};

struct OptionRow {
  GtkCheckButton* false_button = nullptr;  // none for a check box
  GtkCheckButton* true_button = nullptr;
  OptionGetter get = nullptr;
  OptionSetter set = nullptr;
  bool remembered = false;
  OptionPage page = OptionPage::General;

  [[nodiscard]] bool state() const { return gtk_check_button_get_active(true_button) != FALSE; }
  void show(bool value) const;
};

// None stands for Home.
using StartFolderChoice = std::optional<std::string>;
// Home, This PC, then the stored start folder when it is neither.
[[nodiscard]] std::vector<StartFolderChoice> start_folder_choices(const std::optional<std::string>& stored);
// The first choice equal to the stored value (the first Home for none), else 0.
[[nodiscard]] guint start_folder_position(const std::vector<StartFolderChoice>& choices,
                                          const std::optional<std::string>& stored);

// The hidden-places list with `address` removed (one trailing "/" ignored on either side), and
// appended again when the place is to be hidden. Starts from the patch's list when it has one.
void toggle_hidden_sidebar_place(PreferencesPatch& patch, const Preferences& prefs, std::string_view address,
                                 bool shown);
[[nodiscard]] bool sidebar_place_shown(const Preferences& prefs, std::string_view address);

class FolderOptionsForm : public std::enable_shared_from_this<FolderOptionsForm> {
 public:
  // Builds every row of the three pages (below the View page's folder views group).
  static std::shared_ptr<FolderOptionsForm> build(std::array<GtkBox*, 3> pages, const Preferences& prefs);

  OptionRow add_row(const OptionRowSpec& spec, const Preferences& prefs, OptionPage page, GtkBox* box);

  [[nodiscard]] bool has_changes() const;
  // The changed fields, or none; the rows remember what they now show.
  [[nodiscard]] std::optional<PreferencesPatch> collect_patch(const Preferences& prefs);
  // What collect_patch took in, so that a failed write can give the changes back to the rows.
  struct Remembered {
    std::vector<bool> rows;
    guint chosen = 0;
  };
  [[nodiscard]] Remembered remembered() const;
  void restore_remembered(const Remembered& before);
  // After a change made elsewhere: rows the user has not changed follow it.
  void refresh(const Preferences& prefs);
  void update_privacy_rows(bool more_navigation_pane_items);
  // The page's rows at the built-in defaults (still to be applied).
  void restore_page_defaults(OptionPage page);
  // Calls `changed` whenever a row or the drop-down changes.
  void watch_changes(std::function<void()> changed);

  [[nodiscard]] const std::vector<OptionRow>& rows() const { return rows_; }
  [[nodiscard]] GtkDropDown* drop_down() const { return drop_down_; }
  [[nodiscard]] GtkButton* clear_button() const { return clear_button_; }
  [[nodiscard]] const std::vector<StartFolderChoice>& choices() const { return choices_; }

 private:
  void set_choices(std::vector<StartFolderChoice> choices);

  std::vector<OptionRow> rows_;
  std::size_t privacy_begin_ = 0;
  std::size_t privacy_end_ = 0;
  GtkDropDown* drop_down_ = nullptr;
  std::vector<StartFolderChoice> choices_;
  guint chosen_ = 0;
  GtkButton* clear_button_ = nullptr;
};

}  // namespace tw
