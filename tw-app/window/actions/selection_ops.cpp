/*
 * Reads and changes a GtkSelectionModel by position, and answers small questions about address
 * lists and name cells. A wildcard pattern is trimmed, compiled and turned into a bitset of
 * positions, which select_exactly then applies in one call. Nothing is kept between calls, and
 * positions hold only while the model's rows stay as they are.
 */
#include "tw-app/window/actions/selection_ops.hpp"

#include <algorithm>

#include "tw-app/folder_view/cells/file_cell.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/wildcard/wildcard.hpp"

namespace tw {
namespace {

guint item_count(GtkSelectionModel* model) { return g_list_model_get_n_items(G_LIST_MODEL(model)); }

}  // namespace

// Returns a view into the caller's text, which therefore has to outlive it. " *.pdf " becomes
// "*.pdf", and text of white space alone becomes empty.
std::string_view trim_pattern(std::string_view text) {
  const auto space_at = [&](const char* p) { return g_unichar_isspace(g_utf8_get_char(p)); };
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  // The stepping functions below need valid UTF-8, so other text is returned untrimmed.
  if (!g_utf8_validate(begin, static_cast<gssize>(text.size()), nullptr)) return text;
  while (begin < end && space_at(begin)) begin = g_utf8_next_char(begin);
  while (end > begin) {
    // Steps back by a whole character, because white space outside ASCII takes several bytes.
    const char* last = g_utf8_find_prev_char(begin, end);
    if (last == nullptr || !space_at(last)) break;
    end = last;
  }
  return {begin, static_cast<std::size_t>(end - begin)};
}

void apply_select_mode(GtkSelectionModel* model, SelectMode mode) {
  switch (mode) {
    case SelectMode::All:
      gtk_selection_model_select_all(model);
      return;
    case SelectMode::None:
      gtk_selection_model_unselect_all(model);
      return;
    case SelectMode::Invert: {
      const guint n = item_count(model);
      if (n == 0) return;
      // Starts from all rows and takes away the selected ones: of five rows with 1 and 3 selected,
      // 0, 2 and 4 remain.
      GtkBitset* inverted = gtk_bitset_new_range(0, n);
      GtkBitset* selected = gtk_selection_model_get_selection(model);
      gtk_bitset_subtract(inverted, selected);
      select_exactly(model, inverted);
      gtk_bitset_unref(selected);
      gtk_bitset_unref(inverted);
      return;
    }
  }
}

GtkBitset* matching_positions(std::string_view pattern, guint count, const NameAt& name_at) {
  GtkBitset* out = gtk_bitset_new_empty();
  pattern = trim_pattern(pattern);
  // Tested after trimming, so a pattern of blanks also gives the empty set.
  if (pattern.empty()) return out;
  const WildcardPattern compiled(pattern);
  for (guint i = 0; i < count; ++i) {
    // The name is used up before the next call, which lets a callback return a view into one
    // reused buffer.
    const auto name = name_at(i);
    if (name && compiled.matches(*name)) gtk_bitset_add(out, i);
  }
  return out;
}

void select_exactly(GtkSelectionModel* model, const GtkBitset* positions) {
  const guint n = item_count(model);
  GtkBitset* mask = gtk_bitset_new_range(0, n);
  // The mask names the rows that may change. As it covers all of them, rows outside the given set
  // are unselected: with five rows and {1, 3}, rows 0, 2 and 4 are cleared. The cast is needed
  // because the C function takes a non-const pointer.
  gtk_selection_model_set_selection(model, const_cast<GtkBitset*>(positions), mask);
  gtk_bitset_unref(mask);
}

// Order and duplicates in the list do not matter, as the bitset holds each position once.
void select_exactly(GtkSelectionModel* model, const std::vector<guint>& positions) {
  GtkBitset* set = gtk_bitset_new_empty();
  for (guint p : positions) gtk_bitset_add(set, p);
  select_exactly(model, set);
  gtk_bitset_unref(set);
}

std::vector<guint> selected_positions(GtkSelectionModel* model) {
  std::vector<guint> out;
  GtkBitset* set = gtk_selection_model_get_selection(model);
  out.reserve(gtk_bitset_get_size(set));
  GtkBitsetIter iter;
  guint position = 0;
  for (bool ok = gtk_bitset_iter_init_first(&iter, set, &position); ok; ok = gtk_bitset_iter_next(&iter, &position))
    out.push_back(position);
  gtk_bitset_unref(set);
  return out;
}

bool contains_position(guint position, const std::vector<guint>& positions) {
  return std::ranges::find(positions, position) != positions.end();
}

// With 2 and 5 selected, position 5 gives {5, true} and position 7 gives {2, true}. With nothing
// selected, 7 gives {7, false}.
MenuAnchor menu_anchor_position(const std::vector<guint>& selected, guint position, bool counts) {
  if (counts && contains_position(position, selected)) return {position, true};
  if (!selected.empty()) return {selected.front(), true};
  return {position, false};
}

std::optional<std::string> local_path_of(std::string_view address) {
  if (!address.starts_with("file:")) return std::nullopt;
  // The view need not end in a null byte, so it is copied into a string for the C call.
  Ref<GFile> file = adopt(g_file_new_for_uri(std::string(address).c_str()));
  char* path = g_file_get_path(file.get());
  if (path == nullptr) return std::nullopt;
  std::string out(path);
  g_free(path);
  return out;
}

std::optional<std::string> parent_of_first(const std::vector<std::string>& addresses) {
  for (const std::string& address : addresses)
    if (auto parent = parent_location(address)) return parent;
  return std::nullopt;
}

std::optional<std::vector<ZipLocation>> all_zip_locations(const std::vector<std::string>& addresses) {
  std::vector<ZipLocation> out;
  for (const std::string& address : addresses) {
    auto parsed = parse_zip_location(address);
    // A parse that fails and an address that is no archive place both end the whole result. An
    // empty input gives an empty list, not none.
    if (!parsed || !*parsed) return std::nullopt;
    out.push_back(std::move(**parsed));
  }
  return out;
}

std::vector<std::string> without_device_locations(std::vector<std::string> addresses) {
  std::erase_if(addresses, [](const std::string& a) { return is_device_location(a); });
  return addresses;
}

// Answers false whenever the text cannot be measured, as with another kind of cell or a label that
// is unmapped or has no width.
bool point_past_name_text(GtkWidget* cell, double x, double y) {
  if (cell == nullptr || !TW_IS_FILE_CELL(cell)) return false;
  GtkLabel* label = file_cell::name_label(TW_FILE_CELL(cell));
  if (label == nullptr || !gtk_widget_get_mapped(GTK_WIDGET(label)) || gtk_widget_get_width(GTK_WIDGET(label)) <= 0)
    return false;
  graphene_point_t at = GRAPHENE_POINT_INIT(float(x), float(y)), in_label;
  if (!gtk_widget_compute_point(cell, GTK_WIDGET(label), &at, &in_label)) return false;
  int offset_x = 0, offset_y = 0;
  gtk_label_get_layout_offsets(label, &offset_x, &offset_y);
  PangoRectangle logical;
  pango_layout_get_pixel_extents(gtk_label_get_layout(label), nullptr, &logical);
  // Both sides are in label coordinates. With an offset of 4 and a text width of 60, x = 65 is
  // past the text and x = 64 is not.
  return in_label.x > offset_x + logical.width;
}

}  // namespace tw
