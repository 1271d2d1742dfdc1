/*
 * Answers Up and Down itself in two cases: the first arrow after a details listing, and plain rows
 * of an icon or tile grid. The two target functions hold the arithmetic and touch no widget; the
 * two key handlers check the view, the modifiers and the focus, ask them for a target, then scroll
 * there with focus and selection. The grid handler also writes the column it kept to the window's
 * pane input state, where its next call reads it back.
 */
#include "tw-app/window/folder_pane/item_view_keys.hpp"

#include <algorithm>

#include "tw-app/folder_view/grid/grid_mode.hpp"
#include "tw-app/folder_view/grid/icon_view.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/folder_pane/pane_input.hpp"
#include "tw-app/window/folder_pane/type_to_select.hpp"

namespace tw {

namespace {

// True means Down, false Up, and none is a key that is neither, so callers must test the optional
// before they read the direction.
std::optional<bool> vertical_arrow(guint keyval) {
  switch (keyval) {
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up: return false;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down: return true;
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<guint> first_arrow_target(guint from, guint count, bool down) {
  if (count == 0) return std::nullopt;
  if (down) return std::min(from + 1, count - 1);
  return from > 0 ? from - 1 : 0;
}

// With 10 items in 4 columns, Down from 6 (row 1, column 2) aims at 10, is clamped to 9 and still
// reports column 2; Up from 9 with 2 kept then returns to 6, not to 5.
std::optional<GridColumnMove> plain_grid_target(guint p, guint count, guint columns,
                                                std::optional<std::uint32_t> kept, bool down) {
  const guint c = std::max(columns, 1u);
  if (count == 0 || p >= count) return std::nullopt;
  const guint row = p / c;
  const std::uint32_t column = kept.value_or(p % c);
  if (down) {
    if ((count - 1) / c <= row) return std::nullopt;
    return GridColumnMove{std::min(count - 1, c * (row + 1) + column), column};
  }
  if (p < c) return std::nullopt;
  return GridColumnMove{c * (row - 1) + column, column};
}

bool first_arrow_after_listing(TwFolderPane* pane, GtkWidget* view, guint pending,
                               guint keyval, GdkModifierType modifiers) {
  const std::optional<bool> down = vertical_arrow(keyval);
  if (!down || (modifiers & (GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK)) != 0) return false;
  FolderPane& folder = FolderPane::of(pane);
  if (!GTK_IS_COLUMN_VIEW(view) || !folder.selected_positions().empty() || folder.focused_position() != pending)
    return false;
  const std::optional<guint> target = first_arrow_target(pending, folder.item_count(), *down);
  if (!target) return false;
  folder.scroll_to_position(*target, kScrollFocus | kScrollSelect);
  return true;
}

bool plain_grid_key_pressed(BrowserWindow& window, TwFolderPane* pane, GtkWidget* view, guint keyval,
                            GdkModifierType modifiers) {
  const std::optional<bool> down = vertical_arrow(keyval);
  if (!down || reduce_modifiers(modifiers) != 0) return false;
  TwIconView* icons = FolderPaneWidget::icon_view(pane);
  if (icons == nullptr || view != GTK_WIDGET(IconView::grid(icons)) || IconView::grouped(icons) != nullptr) return false;
  const GridMode::Kind kind = IconView::mode(icons).kind;
  if (kind != GridMode::Kind::Icons && kind != GridMode::Kind::Tiles) return false;
  FolderPane& folder = FolderPane::of(pane);
  const std::optional<guint> focused = folder.focused_position();
  if (!focused) return false;
  GridColumn& remembered = pane_input_state(window).grid_column;
  // The kept column counts while the focus is still where the last move left it; after a click or
  // another key the column comes from the position itself.
  const std::optional<std::uint32_t> kept =
      remembered.active && remembered.at == *focused ? std::optional(remembered.column) : std::nullopt;
  const std::optional<GridColumnMove> move =
      plain_grid_target(*focused, folder.item_count(), gtk_grid_view_get_max_columns(IconView::grid(icons)), kept, *down);
  if (move) {
    cancel_type_to_select(window);
    remembered = GridColumn{true, move->column, move->target};
    folder.scroll_to_position(move->target, kScrollFocus | kScrollSelect);
  }
  return true;
}

}  // namespace tw
