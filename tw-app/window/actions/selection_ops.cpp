#include "tw-app/window/actions/selection_ops.hpp"

#include "tw-core/wildcard/wildcard.hpp"

namespace tw {
namespace {

guint item_count(GtkSelectionModel* model) { return g_list_model_get_n_items(G_LIST_MODEL(model)); }

}  // namespace

std::string_view trim_pattern(std::string_view text) {
  const auto space_at = [&](const char* p) { return g_unichar_isspace(g_utf8_get_char(p)); };
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  if (!g_utf8_validate(begin, static_cast<gssize>(text.size()), nullptr)) return text;
  while (begin < end && space_at(begin)) begin = g_utf8_next_char(begin);
  while (end > begin) {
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
  if (pattern.empty()) return out;
  const WildcardPattern compiled(pattern);
  for (guint i = 0; i < count; ++i) {
    const auto name = name_at(i);
    if (name && compiled.matches(*name)) gtk_bitset_add(out, i);
  }
  return out;
}

void select_exactly(GtkSelectionModel* model, const GtkBitset* positions) {
  const guint n = item_count(model);
  GtkBitset* mask = gtk_bitset_new_range(0, n);
  gtk_selection_model_set_selection(model, const_cast<GtkBitset*>(positions), mask);
  gtk_bitset_unref(mask);
}

}  // namespace tw
