// The Details tab of a file: its facts and media metadata as a Property / Value list in titled
// groups. The media details are read once, in the helper process, after the tab was first shown.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tw-app/player/media_details_reader.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/media/media_details.hpp"
#include "tw-core/properties/item_facts.hpp"

namespace tw {

struct DetailsTab : std::enable_shared_from_this<DetailsTab> {
  Environment titles;
  GtkBox* page = nullptr;
  GtkListBox* list = nullptr;
  MediaHelperSlot helper_slot = std::make_shared<MediaHelperCell>();
  std::optional<ItemFacts> facts;
  std::optional<MediaDetails> media;
  std::vector<std::pair<GtkListBoxRow*, std::string>> copy_texts;
  std::optional<MediaKind> kind;
  bool shown = false;
  bool read_started = false;

  void show_item(const ItemFacts& item);
  // Starts the media read once the tab was shown, facts are in and the item is media.
  void start_media_details_read();
  void refresh_details_list();
  // Ends a running helper (the window closes).
  void stop_helper();
};

[[nodiscard]] std::shared_ptr<DetailsTab> build_details_tab(Environment titles);
// The first selectable row named `name`, or null.
[[nodiscard]] GtkListBoxRow* find_details_row(GtkListBox* list, std::string_view name);
// Focuses the row's value label with its whole text selected; a star row is left alone.
void select_row_value(GtkListBoxRow* row);
// The tooltip rule of value labels: longer than 32 characters.
[[nodiscard]] bool details_value_needs_tooltip(std::string_view text);

}  // namespace tw
