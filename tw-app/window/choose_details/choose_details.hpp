// The Choose Details dialog: which columns the active pane's details view shows, in which order,
// and a typed width for the selected one. OK applies the choice to the place the side showed
// when the dialog opened, and only there.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tw-app/folder_view/details/details_view.hpp"
#include "tw-app/window/browser_window.hpp"

typedef struct _TwDialog TwDialog;

namespace tw {

struct ChooseDetailsRow {
  std::uint32_t width = 0;  // without the column's adjustment
  DetailsColumn column = DetailsColumn::Name;
  bool shown = false;
  bool width_edited = false;
};

[[nodiscard]] bool is_location_column(DetailsColumn column);
[[nodiscard]] bool is_fixed_column(DetailsColumn column);

struct ChooseDetailsModel {
  std::vector<ChooseDetailsRow> rows;
  std::vector<std::pair<std::size_t, DetailsColumn>> kept;  // chosen but not available here
  bool name_chosen = false;
  bool updating = false;

  // Location rows right after the first Name row (at the top without one).
  void keep_location_rows();
  // The new index of the moved row, or none when nothing moved.
  std::optional<std::size_t> move_up(std::size_t index);
  std::optional<std::size_t> move_down(std::size_t index);
  std::optional<std::size_t> move_by(std::size_t index, int step);
  // Digits only; clamped to the column's bounds.
  void set_width_text(std::size_t index, std::string_view text);
  // The chosen list that OK stores.
  [[nodiscard]] std::vector<DetailsColumn> chosen_columns() const;
};

[[nodiscard]] ChooseDetailsModel choose_details_rows(const std::vector<DetailsColumn>& chosen, ColumnContext context,
                                                     const std::function<std::uint32_t(DetailsColumn)>& width_of);

struct ChooseDetailsParts {
  TwDialog* dialog = nullptr;
  GtkListBox* list = nullptr;
  GtkButton* move_up = nullptr;
  GtkButton* move_down = nullptr;
  GtkButton* show = nullptr;
  GtkButton* hide = nullptr;
  GtkEntry* width = nullptr;
  GtkButton* ok = nullptr;
  GtkButton* cancel = nullptr;
  // Finds the parts again in the dialog's widget tree; none when any is missing.
  [[nodiscard]] static std::optional<ChooseDetailsParts> find(TwDialog* dialog);
};

[[nodiscard]] ChooseDetailsParts build_choose_details_dialog(GtkWindow* parent);
void connect_choose_details(const ChooseDetailsParts& parts, std::shared_ptr<ChooseDetailsModel> model);
void fill_choose_details_list(const ChooseDetailsParts& parts, ChooseDetailsModel& model, std::optional<std::size_t> index);
void update_choose_details_controls(const ChooseDetailsParts& parts, ChooseDetailsModel& model);

// What OK applies to: the side's tab, its address and the details view's column context.
struct DetailsTarget {
  std::uint64_t tab = 0;
  std::string address;
  ColumnContext context = ColumnContext::Folder;
  bool operator==(const DetailsTarget&) const = default;
};
[[nodiscard]] std::optional<DetailsTarget> details_target(BrowserWindow& window, BrowserWindow::PaneSide side);

// The window action `choose-details`.
void open_choose_details(BrowserWindow& window);
// Widths the user typed, then the chosen list, on the side's details view.
void apply_choose_details(TwDetailsView* view, const ChooseDetailsModel& model);

}  // namespace tw
