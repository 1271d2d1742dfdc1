// The details pane's own state, shared by its files (not for other modules).
#pragma once

#include <glib.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tw-app/window/details_pane/details_pane.hpp"
#include "tw-core/base/gobject.hpp"

typedef struct _TwPlayerStream TwPlayerStream;

namespace tw {

struct DetailsPaneState {
  // The template's parts are made when the pane is first shown or asked for them; until then
  // the setters only keep their state.
  bool parts_made = false;
  // A request told before the parts were made, drawn when they are.
  bool request_unshown = false;
  // Mode and the last record's flags.
  bool preview_mode = false;
  bool show_small_art = true;
  bool show_hint = false;
  bool offer_share = false;
  bool show_properties_button = true;
  bool share_enabled = false;
  bool contents_suppressed = false;
  std::string pane_label;
  // Options.
  DetailsPaneOptions options;
  // In a browser window: the pane shows `options`, a change of its own, ahead of the stored
  // preferences, while its saves are on their way and until the stored options change.
  bool options_held = false;
  int options_saves = 0;
  bool options_off = false;
  Ref<TwFileItem> hovered_item;
  // Width (width_edge.cpp).
  std::optional<int> user_width;
  std::optional<int> wanted_width;
  std::optional<int> stored_width;
  std::optional<int> submitted_width;
  bool width_write_pending = false;
  bool width_drag_active = false;
  bool width_click_hold = false;
  bool width_edge_shown = false;
  double width_start_x = 0;
  int width_start = 0;
  guint width_save_timer = 0;
  unsigned width_applications = 0;
  // What was shown last.
  std::optional<DetailsRequest> request;
  // Rows and their sections.
  std::vector<DetailsRow> item_rows;
  std::optional<std::string> drive_key;
  std::vector<DetailsRow> drive_rows;
  std::uint64_t drive_generation = 0;
  std::optional<MetadataKey> metadata_key;
  std::vector<DetailsRow> media_detail_rows;
  guint metadata_timer = 0;
  std::uint64_t metadata_generation = 0;
  std::function<void()> stop_metadata_read;
  std::vector<std::pair<std::string, std::string>> extra_rows;
  guint refresh_idle = 0;
  // A widget shown in place of the large art (the stack of several arts, or the media's).
  GtkWidget* preview_widget = nullptr;
  // The media section (media.cpp).
  std::optional<MediaTarget> media_target;
  std::uint64_t media_generation = 0;
  guint media_timer = 0;
  Ref<GCancellable> media_cancellable;
  Ref<TwPlayerStream> player;
  int picture_loaded_height = 0;
  int picture_loaded_width = 0;
  bool suppress_autoplay = false;
  unsigned media_decodes = 0;
  // Preview height (preview_divider.cpp).
  std::optional<int> chosen_height;
  std::optional<int> stored_height;
  std::optional<int> submitted_height;
  bool height_write_pending = false;
  bool height_drag_active = false;
  bool height_click_hold = false;
  double height_start_y = 0;
  int height_start = 0;
  guint height_save_timer = 0;
  guint relayout_idle = 0;
};

DetailsPaneState& pane_state(TwDetailsPane* pane);
// Starts the sections for a record's keys (drive facts at once, metadata 250 ms later while
// the pane is visible).
void update_pane_sections(TwDetailsPane* pane, const DetailsSummary& details);
// Stops every background reading of the sections and their timers.
void stop_pane_sections(TwDetailsPane* pane);
// Removes the divider's save timer and relayout idle (the pane goes away).
void drop_divider_sources(TwDetailsPane* pane);
// The drag (points in the handle's coordinates) and double click of a handle; the gestures
// are claimed before the hooks run.
struct HandleGestures {
  void (*begin)(TwDetailsPane*, double x, double y) = nullptr;
  void (*update)(TwDetailsPane*, double x, double y) = nullptr;
  void (*end)(TwDetailsPane*) = nullptr;
  void (*double_click)(TwDetailsPane*) = nullptr;
};
void install_handle_gestures(TwDetailsPane* pane, GtkWidget* handle, HandleGestures gestures);
// The keys of a handle, the limits it shows when it takes the focus, and the relayout of the
// preview when the page width changes (the width edge and the preview divider).
using HandleKeys = bool (*)(TwDetailsPane*, guint, bool);
void install_handle_keys(TwDetailsPane* pane, GtkWidget* handle, HandleKeys keys, void (*entered)(TwDetailsPane*));
// Ends the media section's load and player (the pane goes away).
void stop_media_section(TwDetailsPane* pane);
// The options in force: the window's preferences inside a browser window.
[[nodiscard]] DetailsPaneOptions pane_options(TwDetailsPane* pane);
[[nodiscard]] bool pane_options_off(TwDetailsPane* pane);

}  // namespace tw
