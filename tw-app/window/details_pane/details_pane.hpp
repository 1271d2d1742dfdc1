// The details pane at the right of the files: details of the selection, or its preview in
// preview mode (text, rich text and pictures, contents.hpp). Its resize control is the
// keyboard face of its divider.
// Hook: the least form the window needs; its own subsystem grows it here (PDF and document
// pages, media and metadata sections, preview height, width edge). Built here: the
// construction, the width request, and the details page: the title, the icon, the facts and a
// drive's space.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string_view>
#include <vector>

#include "tw-app/icons/art_image.hpp"
#include "tw-app/resizer_control/resizer_control.hpp"
#include "tw-app/window/menu_item.hpp"
#include "tw-core/settings/model/sub_records.hpp"
#include "tw-app/window/details_pane/details_request.hpp"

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

class DetailsPane {
 public:
  static TwResizerControl* resizer(TwDetailsPane* pane);
  static void set_preview_mode(TwDetailsPane* pane, bool preview);
  static bool preview_mode(TwDetailsPane* pane);

  // The one way the pane's width is asked for (at least 180): while the user's width is in
  // force the pane may shrink to 180 and wants `width`; otherwise it asks for `width` itself.
  static void set_requested_width(TwDetailsPane* pane, int width);
  // The width the user dragged or keyed the pane's edge to; none follows the window.
  static void set_user_width(TwDetailsPane* pane, std::optional<int> width);
  [[nodiscard]] static std::optional<int> user_width(TwDetailsPane* pane);
  [[nodiscard]] static std::optional<int> wanted_width(TwDetailsPane* pane);
  static void set_options_menu_off(TwDetailsPane* pane, bool off);
  // Switching the menu off also pops down an open options menu.
  static void set_options_menu_enabled(TwDetailsPane* pane, bool enabled);
  [[nodiscard]] static bool options_menu_off(TwDetailsPane* pane);
  // The options the menu shows while the pane is in no browser window (a window's own
  // preferences are shown in one).
  static void set_options(TwDetailsPane* pane, DetailsPaneOptions options);
  // Fills "details-options-menu" from the options and pops it up at the point.
  static TwMenuPopover* popup_options_menu(TwDetailsPane* pane, double x, double y);

  struct Parts {
    TwArtImage* preview;
    TwArtImage* small_art;
    GtkLabel* title;
    GtkLabel* names;  // the names of several drives
    GtkGrid* rows;    // label and value of each fact
    GtkWidget* hint;
    GtkWidget* hint_glyph;
    GtkButton* share_button;
    GtkWidget* share_glyph;
    GtkButton* properties_button;
    GtkWidget* properties_glyph;
  };
  [[nodiscard]] static Parts parts(TwDetailsPane* pane);
  // Shows what the request describes; the pane keeps the last request.
  static void show(TwDetailsPane* pane, DetailsRequest request);
  [[nodiscard]] static const DetailsRequest* shown_request(TwDetailsPane* pane);
  // Shows the kept request again when it describes the address (its folder or one of its
  // items) after that item's picture changed; true when it did.
  static bool refresh_address(TwDetailsPane* pane, std::string_view address);
  // The item under the pointer while the pane is open and follows the pointer (never yet).
  [[nodiscard]] static TwFileItem* hovered_item(TwDetailsPane* pane);
  // How often the pane's width request was applied (a repeated request applies nothing).
  [[nodiscard]] static unsigned width_applications(TwDetailsPane* pane);
};

}  // namespace tw
