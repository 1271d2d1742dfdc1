// TwGroupedSelection: the list and selection model of a grouped view. It wraps the pane's
// selection model, lays the items out in groups under headings (every group on a new line)
// and translates selections between slots and items. TwGroupSlot stands at the slots that
// show no item.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

#include "tw-app/folder_view/group_slots.hpp"
#include "tw-app/folder_view/item.hpp"

G_BEGIN_DECLS
#define TW_TYPE_GROUPED_SELECTION (tw_grouped_selection_get_type())
G_DECLARE_FINAL_TYPE(TwGroupedSelection, tw_grouped_selection, TW, GROUPED_SELECTION, GObject)
#define TW_TYPE_GROUP_SLOT (tw_group_slot_get_type())
G_DECLARE_FINAL_TYPE(TwGroupSlot, tw_group_slot, TW, GROUP_SLOT, GObject)
G_END_DECLS

namespace tw {

using GroupTitles = std::function<std::optional<std::string>(TwFileItem*)>;
using CollapsedGroups = std::shared_ptr<std::unordered_set<std::string>>;

class GroupedSelection {
 public:
  [[nodiscard]] static TwGroupedSelection* create(GtkSelectionModel* items, GroupTitles titles,
                                                  CollapsedGroups collapsed, std::uint32_t columns,
                                                  bool inline_headings);
  // Lays the items out again now (for a new column count or grouping).
  static void lay_out(TwGroupedSelection* model, std::uint32_t columns);
  [[nodiscard]] static std::optional<GroupSlots> groups(TwGroupedSelection* model);
  [[nodiscard]] static std::optional<std::uint32_t> slot_of_item(TwGroupedSelection* model, std::uint32_t item);
  [[nodiscard]] static std::optional<std::uint32_t> item_at_slot(TwGroupedSelection* model, std::uint32_t slot);
  static void select_in_group(TwGroupedSelection* model, std::uint32_t group, bool additive, bool extend);
  // Keyboard range selection: the items from a to b (either order) that lie in expanded groups.
  static void select_item_range(TwGroupedSelection* model, std::uint32_t a, std::uint32_t b, bool unselect_rest);
  // The group's heading slot (borrowed), or null beyond the last group.
  [[nodiscard]] static TwGroupSlot* heading_slot(TwGroupedSelection* model, std::uint32_t group);
  static void set_collapsed(TwGroupedSelection* model, const std::string& key, bool collapsed);
  static void set_all_collapsed(TwGroupedSelection* model, bool collapsed);
  [[nodiscard]] static bool inline_headings(TwGroupedSelection* model);
  [[nodiscard]] static std::optional<std::uint32_t> anchor(TwGroupedSelection* model);
  static void set_anchor(TwGroupedSelection* model, std::optional<std::uint32_t> anchor);
};

namespace group_slot {
enum class Kind : std::uint8_t { Heading, HeadingRowFiller, TrailingFiller };
[[nodiscard]] Kind kind(TwGroupSlot* slot);
[[nodiscard]] const std::string& key(TwGroupSlot* slot);
[[nodiscard]] std::optional<std::uint32_t> group_index(TwGroupSlot* slot);
// The grouped selection that made the slot, while it lives (borrowed).
[[nodiscard]] TwGroupedSelection* model(TwGroupSlot* slot);
// The heading of the slot's heading row: the slot itself for a heading, its group's heading for a
// heading-row filler; null for a trailing filler or when the model or group is gone (borrowed).
[[nodiscard]] TwGroupSlot* heading(TwGroupSlot* slot);
// Collapses or expands the slot's group (headings only; not with inline headings).
void set_collapsed(TwGroupSlot* slot, bool collapsed);
// The heading row's shared pointer and focus marks (the heading and its fillers together).
void set_hovered(TwGroupSlot* slot, bool hovered);
void set_focused(TwGroupSlot* slot, bool focused);
[[nodiscard]] bool hovered(TwGroupSlot* slot);
}  // namespace group_slot

}  // namespace tw
