// The details pane at the side of the files: details of the selection (a large art, the name,
// a Share button, the fact rows and a Properties button), or its contents in preview mode
// (contents.hpp). Its width edge and preview divider are the keyboard faces of its sizes.
// Sections that read facts of their own (drive facts, media metadata) fill their row lists in
// the background (pane_rows.cpp); the media section (media.cpp) fills the preview area.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "tw-app/icons/art_image.hpp"
#include "tw-app/resizer_control/resizer_control.hpp"
#include "tw-app/menu_item/menu_item.hpp"
#include "tw-core/settings/model/sub_records.hpp"
#include "tw-app/window/details_pane/details_request.hpp"
#include "tw-app/window/details_pane/pane_details.hpp"

G_BEGIN_DECLS
#define TW_TYPE_DETAILS_PANE (tw_details_pane_get_type())
G_DECLARE_FINAL_TYPE(TwDetailsPane, tw_details_pane, TW, DETAILS_PANE, GtkWidget)
typedef struct _TwFileItem TwFileItem;
G_END_DECLS

typedef struct _TwMenuPopover TwMenuPopover;

namespace tw {

// The pane's options menu: follow the pointer, one check per detail row, condensed dates and
// playing media at once; each entry runs "win.details-pane-option" with its key.
[[nodiscard]] std::vector<MenuItem> details_pane_options_menu(const DetailsPaneOptions& options);
// The options with one flipped: the three switches by their keys, any other key a detail row
// that is shown again (every occurrence dropped) or hidden (appended).
[[nodiscard]] DetailsPaneOptions toggle_details_pane_option(DetailsPaneOptions options, std::string_view key);

struct Preferences;

inline constexpr int kDetailsPaneWidthCap = 1600;
// The widest the pane may be: 300 less than the room for side parts (180 when that room is below
// 481), never above 1,600; 1,600 while the window has no width.
[[nodiscard]] int details_pane_max_for(int window_width, int side_part_room);

class DetailsPane {
 public:
  static TwResizerControl* resizer(TwDetailsPane* pane);
  static void set_preview_mode(TwDetailsPane* pane, bool preview);
  static bool preview_mode(TwDetailsPane* pane);

  // The one way the pane's width is asked for (at least 180): while the user's width is in
  // force the pane may shrink to 180 and wants `width`; otherwise it asks for `width` itself.
  static void set_requested_width(TwDetailsPane* pane, int width);
  // The width the user dragged or keyed the pane's edge to; none follows the window.
  [[nodiscard]] static std::optional<int> user_width(TwDetailsPane* pane);
  [[nodiscard]] static std::optional<int> wanted_width(TwDetailsPane* pane);
  // The width edge (width_edge.cpp). The widest the pane may be in its window (1,600 outside
  // one), and the width it has now: the width it wants, else its width request, else its width.
  [[nodiscard]] static int max_width(TwDetailsPane* pane);
  [[nodiscard]] static int current_width(TwDetailsPane* pane);
  // Clamps and applies a width the user chose (the window asks the pane's width again); false
  // when it was the width already.
  static bool set_user_width(TwDetailsPane* pane, int width);
  // Back to the width that follows the window; a chosen or stored width is cleared.
  static void reset_width(TwDetailsPane* pane);
  static void save_width(TwDetailsPane* pane);
  // The stored "detailsPaneWidth", each time the window applies its preferences.
  static void apply_width_preference(TwDetailsPane* pane, bool present, int value);
  static void apply_width_limits(TwDetailsPane* pane);
  // Home resets, End goes to the widest, Left widens and Right narrows (10 pixels, 40 with
  // Shift); true when the key was used.
  static bool width_key_pressed(TwDetailsPane* pane, guint keyval, bool shift);
  static void drop_width_timer(TwDetailsPane* pane);
  // A point of the edge in the coordinates of the pane's root window.
  [[nodiscard]] static std::optional<graphene_point_t> point_in_window(TwDetailsPane* pane, double x, double y);
  static void install_width_edge(TwDetailsPane* pane);
  // The edge shows in a browser window, now or once the parts are made.
  static void show_width_edge(TwDetailsPane* pane);
  static void set_options_menu_off(TwDetailsPane* pane, bool off);
  // Switching the menu off also pops down an open options menu.
  static void set_options_menu_enabled(TwDetailsPane* pane, bool enabled);
  [[nodiscard]] static bool options_menu_off(TwDetailsPane* pane);
  // The options the menu shows while the pane is in no browser window (a window's own
  // preferences are shown in one).
  static void set_options(TwDetailsPane* pane, DetailsPaneOptions options);
  // The options in force: inside a browser window the window's preferences, or a change made
  // there that the pane shows ahead of them.
  [[nodiscard]] static DetailsPaneOptions options(TwDetailsPane* pane);
  // A change made in this window: shown at once, whatever its save does; `options_saved`
  // tells that one save begun for it has returned.
  static void show_own_options(TwDetailsPane* pane, DetailsPaneOptions options);
  static void own_options_saved(TwDetailsPane* pane);
  // The stored options changed: the pane goes back to them, unless a save of its own is still
  // on its way (that one is the newer change).
  static void follow_stored_options(TwDetailsPane* pane);
  // Fills "details-options-menu" from the options and pops it up at the point.
  static TwMenuPopover* popup_options_menu(TwDetailsPane* pane, double x, double y);

  struct Parts {
    TwArtImage* preview;
    TwArtImage* small_art;
    GtkLabel* title;  // the name
    GtkGrid* rows;    // name and value of each fact
    GtkWidget* hint;
    GtkWidget* hint_glyph;
    GtkButton* share_button;
    GtkWidget* share_glyph;
    GtkButton* properties_button;
    GtkWidget* properties_glyph;
    GtkStack* pages;
    GtkScrolledWindow* scroller;
    GtkOverlay* preview_room;
    GtkCenterBox* preview_area;
    TwResizerControl* preview_handle;
    GtkWidget* title_row;
    GtkLabel* details_heading;
    TwResizerControl* width_handle;
  };
  [[nodiscard]] static Parts parts(TwDetailsPane* pane);
  // Shows what the request describes; the pane keeps the last request.
  static void show(TwDetailsPane* pane, DetailsRequest request);
  [[nodiscard]] static const DetailsRequest* shown_request(TwDetailsPane* pane);
  // Shows the kept request again when it describes the address (its folder or one of its
  // items) after that item's picture changed; true when it did.
  static bool refresh_address(TwDetailsPane* pane, std::string_view address);
  // Applies a record: arts, name, buttons, rows and the background sections, then the
  // contents (preview mode) or the media section (details mode).
  static void show_details(TwDetailsPane* pane, const DetailsSummary& details);
  // The visibility of the parts for the mode and the last record's flags.
  static void update_layout(TwDetailsPane* pane);
  // The share action's state: the Share button shows only while sharing is possible.
  static void set_share_enabled(TwDetailsPane* pane, bool enabled);
  // No file contents in preview mode (the window's preference).
  static void set_contents_suppressed(TwDetailsPane* pane, bool suppressed);
  // Options on or off as a whole; true when that changed (the window then refreshes the pane).
  static bool set_options_enabled(TwDetailsPane* pane, bool enabled);
  // One entry of the options menu: ignored while the options are off; inside a browser window
  // it runs the window's "details-pane-option".
  static void toggle_option(TwDetailsPane* pane, std::string_view name);
  // The item under the pointer while the options are on and follow the pointer; borrowed.
  [[nodiscard]] static TwFileItem* hovered_item(TwDetailsPane* pane);
  // Stores the item under the pointer; true when it changed.
  static bool set_hovered_item(TwDetailsPane* pane, TwFileItem* item);
  // Follow-hover over a folder view: the item under the point (none for a leave), for a view of
  // the window's active pane. True when the pane was refreshed.
  static bool show_hovered_item(TwDetailsPane* pane, GtkWidget* view, std::optional<graphene_point_t> point);
  [[nodiscard]] static const char* pane_label(TwDetailsPane* pane);

  // Rows: the grid is rebuilt from the item's rows, the drive rows, the metadata rows (keys not
  // seen yet) and the media section's extra rows (likewise).
  static void add_row(TwDetailsPane* pane, std::string_view key, std::string_view name, std::string_view value);
  static void rebuild_rows(TwDetailsPane* pane);
  static void set_extra_row(TwDetailsPane* pane, std::string_view key, std::string_view value);
  [[nodiscard]] static std::uint64_t drive_generation(TwDetailsPane* pane);
  [[nodiscard]] static std::uint64_t metadata_generation(TwDetailsPane* pane);
  [[nodiscard]] static const std::optional<MetadataKey>& metadata_key(TwDetailsPane* pane);
  // Replaces the drive or metadata rows when the generation is still current; true when it was.
  static bool accept_drive_rows(TwDetailsPane* pane, std::uint64_t generation, std::vector<DetailsRow> rows);
  static bool accept_metadata_rows(TwDetailsPane* pane, std::uint64_t generation, std::vector<DetailsRow> rows);

  // How the metadata of a key is read: the reader calls `done` on the main loop with the rows
  // (none on failure), and returns a stop that ends a running read. Set once by the media side.
  using MetadataDone = std::function<void(std::vector<DetailsRow>)>;
  using MetadataReader = std::function<std::function<void()>(const MetadataKey&, MetadataDone)>;
  static void set_metadata_reader(MetadataReader reader);
  // The media section (media.cpp): the target shown or loading, loaded 90 ms after it changed
  // while the pane is visible; every change ends the running load and player.
  static void set_media_target(TwDetailsPane* pane, std::optional<MediaTarget> target);
  [[nodiscard]] static const std::optional<MediaTarget>& media_target(TwDetailsPane* pane);
  static void cancel_media_load(TwDetailsPane* pane);
  // Loads the target again when it is that item (its picture changed); true when it did.
  static bool refresh_media_for(TwDetailsPane* pane, std::string_view uri);
  static void layout_media_picture(TwDetailsPane* pane, GtkPicture* picture);
  // Decodes the picture again when the area grew taller, shorter or wider than it was made for.
  static void relayout_media(TwDetailsPane* pane);
  // Puts a widget in place of the large art (none puts the art back).
  static void set_centre_widget(TwDetailsPane* pane, GtkWidget* widget);
  // Drops the player while the media generation is still `generation`.
  static void release_player(TwDetailsPane* pane, std::uint64_t generation);
  [[nodiscard]] static GtkMediaStream* player(TwDetailsPane* pane);
  [[nodiscard]] static std::uint64_t media_generation(TwDetailsPane* pane);
  // The preview divider (preview_divider.cpp): the preview height the user chose, within 96 ..
  // the pane's bound; none lets the preview take its natural height.
  [[nodiscard]] static std::optional<int> chosen_height(TwDetailsPane* pane);
  [[nodiscard]] static int current_preview_height(TwDetailsPane* pane);
  static void apply_preview_height(TwDetailsPane* pane);
  static void update_divider_value(TwDetailsPane* pane);
  static void save_preview_height(TwDetailsPane* pane);
  static void reset_preview_height(TwDetailsPane* pane);
  // Home resets, End goes to the highest, Up and Down step 10 pixels (40 with Shift).
  static bool divider_key_pressed(TwDetailsPane* pane, guint keyval, bool shift);
  // The stored "detailsPreviewHeight", each time the window applies its preferences.
  static void apply_height_preference(TwDetailsPane* pane, std::optional<double> value);
  static void queue_preview_relayout(TwDetailsPane* pane);
  // A point of the divider as the pane's vertical coordinate.
  [[nodiscard]] static std::optional<double> divider_point(TwDetailsPane* pane, double x, double y);
  static void install_divider_controllers(TwDetailsPane* pane);
  // How many picture decodes the section started.
  [[nodiscard]] static unsigned media_decodes(TwDetailsPane* pane);
  // How often the pane's width request was applied (a repeated request applies nothing).
  [[nodiscard]] static unsigned width_applications(TwDetailsPane* pane);
};

// The stored width and preview height, each time the window applies its preferences.
void apply_details_size_preferences(TwDetailsPane* pane, const Preferences& prefs);

}  // namespace tw
