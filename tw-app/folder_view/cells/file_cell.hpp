// TwFileCell: the one widget that draws an item in every list and grid view (the details
// name column, icons at every size, List, Tiles and Content), laid out once per kind and
// rebound to any item by the view's factory.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tw-app/folder_view/cells/cell_owners.hpp"
#include "tw-app/folder_view/cells/item_lines.hpp"
#include "tw-core/entry/entry.hpp"

G_BEGIN_DECLS
#define TW_TYPE_FILE_CELL (tw_file_cell_get_type())
G_DECLARE_FINAL_TYPE(TwFileCell, tw_file_cell, TW, FILE_CELL, GtkBox)
typedef struct _TwFolderPicture TwFolderPicture;
typedef struct _TwFolderContents TwFolderContents;
typedef struct _TwGroupSlot TwGroupSlot;
G_END_DECLS

namespace tw {

enum class CellKind : std::uint8_t { DetailsRow = 0, Icon = 1, Compact = 2, SmallIcon = 3, Tile = 4, Content = 5 };

// Connects setup, bind and unbind of file cells of one kind and icon size to the factory.
void connect_file_cell_factory(GtkSignalListItemFactory* factory, CellKind kind, std::uint32_t icon_size,
                               std::shared_ptr<CellOwners> owners, PositionMap map);

// Byte ranges of the marked words in the lower-cased name, merged; none when lower-casing
// changes the name's length.
[[nodiscard]] std::vector<std::pair<std::uint32_t, std::uint32_t>> name_marks(
    std::string_view shown, const std::vector<std::string>& words);
// The tags a cell shows: none while colour tags are off or the item's are unknown.
[[nodiscard]] ColourTags shown_colour_tags(bool known, ColourTags tags);
void update_tag_dots(GtkWidget* dots, bool known, ColourTags tags);

namespace file_cell {

[[nodiscard]] CellKind kind(TwFileCell* cell);
[[nodiscard]] GtkLabel* name_label(TwFileCell* cell);
[[nodiscard]] GtkWidget* icon_image(TwFileCell* cell);
[[nodiscard]] GtkOverlay* icon_overlay(TwFileCell* cell);
// The picture, check box and tag dots are made on first use: these accessors make them, the
// `_if_made` ones give null before.
[[nodiscard]] GtkPicture* picture(TwFileCell* cell);
[[nodiscard]] GtkPicture* picture_if_made(TwFileCell* cell);
[[nodiscard]] GtkCheckButton* check_box(TwFileCell* cell);
[[nodiscard]] GtkWidget* check_box_if_made(TwFileCell* cell);
// The box carries "waits-for-ctrl" while the window's check boxes wait for Ctrl.
void show_check_waiting(TwFileCell* cell, bool waiting);
[[nodiscard]] GtkWidget* tag_dots(TwFileCell* cell);
[[nodiscard]] GtkWidget* folder_expander(TwFileCell* cell);
void set_folder_expander(TwFileCell* cell, GtkWidget* expander);
// Icon cells only (null elsewhere); made on first use like the picture.
[[nodiscard]] TwFolderPicture* folder_picture(TwFileCell* cell);
[[nodiscard]] TwFolderPicture* folder_picture_if_made(TwFileCell* cell);
[[nodiscard]] bool holds_folder_picture(TwFileCell* cell);
// Icons of 48 pixels and more, and tiles (null elsewhere); made on first use.
[[nodiscard]] TwFolderContents* folder_contents(TwFileCell* cell);
[[nodiscard]] TwFolderContents* folder_contents_if_made(TwFileCell* cell);
[[nodiscard]] bool holds_folder_contents(TwFileCell* cell);
[[nodiscard]] std::uint32_t icon_size(TwFileCell* cell);
[[nodiscard]] Ref<TwFileItem> bound_item(TwFileCell* cell);
// The tile and content lines (empty for other kinds).
[[nodiscard]] const ItemLines& item_lines(TwFileCell* cell);
[[nodiscard]] GtkListItem* list_item(TwFileCell* cell);  // borrowed, may be null
void set_checks_take_clicks(TwFileCell* cell, bool take);

void show_name(TwFileCell* cell, std::string_view shown, const std::vector<std::string>& words);
void begin_inline_rename(TwFileCell* cell, GtkWidget* editor);
void end_inline_rename(TwFileCell* cell);
[[nodiscard]] GtkWidget* rename_editor(TwFileCell* cell);
// The widget standing for the name (the overflow name around the label when there is one).
[[nodiscard]] GtkWidget* cell_name_host(TwFileCell* cell);
[[nodiscard]] GtkWidget* cell_name_box(TwFileCell* cell);

// Heading-row mode: the header box (null before the cell showed a slot), its title, and a new
// allocation of a heading that spans its row (after the columns changed).
[[nodiscard]] GtkWidget* heading_header(TwFileCell* cell);
[[nodiscard]] GtkLabel* heading_title(TwFileCell* cell);
void reallocate_heading_span(TwFileCell* cell);

// The heading slot of the heading cell that holds the widget (or whose list row it is), if any.
[[nodiscard]] TwGroupSlot* heading_slot_at(GtkWidget* widget);

// The icon loader's state on the cell.
struct IconState {
  std::uint32_t bind_serial = 0;
  std::uint32_t reveal_serial = 0;
  Ref<GCancellable> running;
  std::shared_ptr<bool> picture_shown;
};
[[nodiscard]] IconState& icon_state(TwFileCell* cell);
[[nodiscard]] bool badge_capable(TwFileCell* cell);

}  // namespace file_cell

// The accessible description of an item: its type for folders, then its pop-up lines.
[[nodiscard]] std::string item_accessible_description(TwFileItem* item);

}  // namespace tw
