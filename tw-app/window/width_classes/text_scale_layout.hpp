// The widths that follow the text size: the sidebar's default width, the details pane's width
// and the details columns of every pane; and fitting the active pane's details columns.
#pragma once

#include <glib.h>

#include <cstdint>
#include <optional>
#include <string_view>

G_BEGIN_DECLS
typedef struct _TwFolderPane TwFolderPane;
G_END_DECLS

namespace tw {

class BrowserWindow;

// The window's text scale: the skin's effective text size, 0 for a window without a context.
[[nodiscard]] double window_text_scale(BrowserWindow& window);

// The text-size step the user chose for the look, as a factor (1 for a window without a context).
[[nodiscard]] double text_size_factor(BrowserWindow& window);

// The sidebar's first width when the window is built: the saved one, else the default of the
// text scale (which later text-size changes compare with).
[[nodiscard]] int first_sidebar_position(BrowserWindow& window, std::optional<std::int64_t> saved);

// Back to the widths of the current text scale: the sidebar at its default width, the details
// pane at its default width, and every pane's details columns at their stored widths. The
// layout reset hears of itself before its settings are written: it forgets the stored widths.
enum class StoredWidths : std::uint8_t { FromSettings, Forgotten };
void apply_text_scale_layout(BrowserWindow& window, StoredWidths widths = StoredWidths::FromSettings);

// After a change of the text size: every pane's columns follow the new scale (defaults anew,
// the user's widths in proportion), the icon grids fit their columns to the new cell sizes, the
// details pane asks its width again, and the sidebar follows when it still sits at the old
// default width.
void follow_text_size(BrowserWindow& window);

// After a change of the window's width, at the next idle moment (one pending step however many
// allocations ask): the details pane's default width follows, and the sidebar keeps within its
// room, back at the width it wants once the window is wide enough again.
void follow_window_width(BrowserWindow& window);

// Asks the details pane for the width that follows from the window's width, the text size and
// the user's width (a repeated request applies nothing).
void refit_details_width(BrowserWindow& window);

// When a pane makes its views: its details view takes the text scale and the saved column
// widths, and its icon grid the text size, so that the first listing is not laid out for 100 %.
void apply_start_column_widths(BrowserWindow& window, TwFolderPane* pane);

// The "fit-column" and "fit-all-columns" work: a column id, or "all" for every visible column
// in column order; only while the active pane lists a folder in Details. Unknown ids do nothing.
void fit_details_column(BrowserWindow& window, std::string_view column);

}  // namespace tw
