// The views' secondary press (the selection fits the press before the context menu opens) and
// middle click (the item under the pointer opens in a new tab).
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

typedef struct _TwDetailsView TwDetailsView;
typedef struct _TwGroupSlot TwGroupSlot;

namespace tw {

class CellOwners;
class FolderModel;

// The heading of the heading row that holds the widget (a heading-row filler gives its group's
// heading, a trailing filler none), if any.
[[nodiscard]] TwGroupSlot* heading_slot_at_widget(GtkWidget* widget);
// A heading selects its group; an item is selected alone unless it is already selected;
// empty space, fillers and the gap beside a cell unselect all.
void select_for_context_menu(GtkWidget* view, double x, double y, const CellOwners& owners, FolderModel& model);
// The address of the item under the point, for opening.
[[nodiscard]] std::optional<std::string> open_target_at_point(GtkWidget* view, double x, double y,
                                                              const CellOwners& owners, FolderModel& model);
// The window's rule for what a middle click opens (the address under the point, or none); the
// item's own address when no rule is set.
using MiddleClickTarget = std::function<std::optional<std::string>(GtkWidget* view, double x, double y)>;
void set_middle_click_target(GtkWidget* view, MiddleClickTarget target);
// A middle-button click (pressed and released without being stopped or cancelled) runs `run`
// with the widget, the modifier state and the release point.
using MiddleClick = std::function<void(GtkWidget* widget, GdkModifierType state, double x, double y)>;
void install_middle_click(GtkWidget* widget, MiddleClick run);
// A middle click opens the address in a background tab, or in a front tab with Shift held.
void install_middle_click_open(GtkWidget* widget, std::string address);
// Adds both gestures to the view; the middle click activates "win.open-tab" with Shift held,
// else "win.open-tab-background", with the item's address.
void install_pointer_triggers(GtkWidget* view, std::shared_ptr<CellOwners> owners, FolderModel& model);
// A secondary click on the details header pops up the column menu there.
void install_column_menu_trigger(TwDetailsView* view);
void popup_column_menu(TwDetailsView* view, GtkWidget* header, double x, double y);

}  // namespace tw
