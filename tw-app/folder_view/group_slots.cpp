/*
 * Lays groups of items out as one flat run of slots and answers questions about that layout. The
 * constructor fixes where each heading falls; slot() reads an index back into its kind, and
 * slot_of_item() goes the other way. Row and page moves are built on both: they turn a target into
 * a row, walk the rows, and pick an item near the wanted column. The prefix searches at the end
 * work on item positions instead and use the layout only to pass over collapsed groups.
 */
#include "tw-app/folder_view/group_slots.hpp"

#include <glib.h>

#include <algorithm>

#include "tw-app/folder_view/model.hpp"

namespace tw {

namespace {

std::string composed_lower(std::string_view text) {
  // Plain ASCII is its own composed form: lower-casing it needs no allocation by GLib.
  if (std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out(text);
    for (char& c : out) c = g_ascii_tolower(c);
    return out;
  }
  // Composing first makes a letter followed by a combining accent equal to its single-character
  // form. GLib returns null for text that is not valid UTF-8, and such text is then compared
  // unchanged, case included.
  char* nfc = g_utf8_normalize(text.data(), static_cast<gssize>(text.size()), G_NORMALIZE_DEFAULT_COMPOSE);
  if (nfc == nullptr) return std::string(text);
  char* down = g_utf8_strdown(nfc, -1);
  std::string out(down);
  g_free(down);
  g_free(nfc);
  return out;
}

}  // namespace

GroupSlots::GroupSlots(std::vector<SlotGroup> groups, std::uint32_t columns, std::uint32_t heading_span,
                       bool flows_horizontally)
    : groups_(std::move(groups)), columns_(columns), heading_span_(heading_span), flows_horizontally_(flows_horizontally) {
  // g_error ends the program, so the divisions by columns_ here and in the row functions never
  // meet zero.
  if (columns_ == 0) g_error("a grouped grid has at least one column");
  std::uint64_t running = 0;
  for (const SlotGroup& g : groups_) {
    heading_slots_.push_back(static_cast<std::uint32_t>(running));
    const std::uint64_t shown = g.collapsed ? 0 : g.end - g.start;
    // Rounds heading and items up to whole rows. With 4 columns, a heading span of 4 and 5 items,
    // (4 + 5 + 3) / 4 = 3 rows, so the next heading is at slot 12. A collapsed group keeps only
    // its heading's row. Each group needs start <= end, or the unsigned count wraps.
    running += columns_ * ((heading_span_ + shown + columns_ - 1) / columns_);
  }
  total_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(running, UINT32_MAX));
}

SlotKind GroupSlots::slot(std::uint32_t index) const {
  if (index >= total_ || heading_slots_.empty()) return SlotPastEnd{};
  // The group is the last one whose heading slot is not past the index. In the layout of 5 items
  // above, index 8 gives k = 4, the fifth item, and index 9 gives k = 5, a filler.
  auto it = std::upper_bound(heading_slots_.begin(), heading_slots_.end(), index);
  const auto group = static_cast<std::uint32_t>(std::distance(heading_slots_.begin(), it) - 1);
  const std::uint32_t offset = index - heading_slots_[group];
  if (offset == 0) return SlotHeading{group};
  if (offset < heading_span_) return SlotHeadingFiller{group};
  const SlotGroup& g = groups_[group];
  const std::uint32_t k = offset - heading_span_;
  if (!g.collapsed && k < g.end - g.start) return SlotItem{g.start + k};
  return SlotFiller{group};
}

// A filler is known by its group's key and its distance from the heading, so it stays the same
// filler when groups before it grow or shrink.
std::optional<std::pair<std::string, std::uint32_t>> GroupSlots::filler_identity(std::uint32_t index) const {
  SlotKind kind = slot(index);
  if (const auto* f = std::get_if<SlotFiller>(&kind)) return std::pair{groups_[f->group].key, index - heading_slots_[f->group]};
  if (const auto* h = std::get_if<SlotHeadingFiller>(&kind))
    return std::pair{groups_[h->group].key, index - heading_slots_[h->group]};
  return std::nullopt;
}

bool GroupSlots::same_slot(const GroupSlots& o, const GroupSlots& n, std::optional<ItemsChange> change,
                           std::uint32_t a, std::uint32_t b) {
  const SlotKind x = o.slot(a);
  const SlotKind y = n.slot(b);
  // Equal variant indexes are what let the std::get calls on y below succeed without a test.
  if (x.index() != y.index() || std::holds_alternative<SlotPastEnd>(x)) return false;
  if (const auto* h = std::get_if<SlotHeading>(&x)) return o.groups_[h->group].key == n.groups_[std::get<SlotHeading>(y).group].key;
  if (const auto* i = std::get_if<SlotItem>(&x)) {
    // An item is followed through the change by position. With 2 removed and 5 added at position
    // 10, old item 15 matches new item 18, item 11 matches nothing, and item 9 stays 9. Signed
    // 64-bit arithmetic allows for a net removal.
    std::int64_t carried = i->position;
    if (change) {
      if (i->position >= change->position && i->position < change->position + change->removed) return false;
      if (i->position >= change->position + change->removed)
        carried += static_cast<std::int64_t>(change->added) - static_cast<std::int64_t>(change->removed);
    }
    return carried == std::get<SlotItem>(y).position;
  }
  return o.filler_identity(a) == n.filler_identity(b);
}

std::optional<std::uint32_t> GroupSlots::group_of_position(std::uint32_t position) const {
  // Needs the groups sorted by start. Where an empty group shares its start with the next one, the
  // later group is taken, which is the one that can hold the position.
  auto it = std::upper_bound(groups_.begin(), groups_.end(), position,
                             [](std::uint32_t p, const SlotGroup& g) { return p < g.start; });
  if (it == groups_.begin()) return std::nullopt;
  --it;
  if (position >= it->end) return std::nullopt;
  return static_cast<std::uint32_t>(std::distance(groups_.begin(), it));
}

std::optional<std::uint32_t> GroupSlots::slot_of_item(std::uint32_t position) const {
  auto group = group_of_position(position);
  if (!group || groups_[*group].collapsed) return std::nullopt;
  // The inverse of slot(): skip to the group's heading, then past its span, then to the item's
  // place in the group. A collapsed group's items have no slot.
  return position + heading_slots_[*group] + heading_span_ - groups_[*group].start;
}

bool GroupSlots::position_is_shown(std::uint32_t position) const {
  auto group = group_of_position(position);
  return group && !groups_[*group].collapsed;
}

std::optional<std::uint32_t> GroupSlots::row_of(const SlotTarget& target) const {
  // The heading's group number is used unchecked and must belong to this layout.
  if (const auto* h = std::get_if<SlotHeading>(&target)) return heading_slots_[h->group] / columns_;
  if (const auto* i = std::get_if<SlotItem>(&target)) {
    auto s = slot_of_item(i->position);
    if (!s) return std::nullopt;
    return *s / columns_;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> GroupSlots::column_of(std::uint32_t position) const {
  auto s = slot_of_item(position);
  if (!s) return std::nullopt;
  return *s % columns_;
}

std::optional<std::uint32_t> GroupSlots::item_in_row(std::uint32_t row, std::uint32_t column) const {
  const std::uint32_t first = row * columns_;
  // Searches leftwards, so a short last row gives its last item: with one item in a row of 4,
  // column 3 passes three fillers and lands on column 0. The signed counter lets the loop end
  // below zero.
  for (std::int64_t c = std::min(column, columns_ - 1); c >= 0; --c) {
    SlotKind kind = slot(first + static_cast<std::uint32_t>(c));
    if (const auto* i = std::get_if<SlotItem>(&kind)) return i->position;
  }
  // A heading sharing the line leaves the item after it as the nearest one.
  if ((heading_span_ == 1 || flows_horizontally_) && columns_ > 1)
    for (std::uint32_t c = column + 1; c < columns_; ++c) {
      SlotKind kind = slot(first + c);
      if (const auto* i = std::get_if<SlotItem>(&kind)) return i->position;
    }
  return std::nullopt;
}

SlotTarget GroupSlots::step_rows(std::uint32_t row, std::uint32_t column, bool down, bool headings) const {
  // The total is made of whole rows, so this division loses nothing.
  const std::uint32_t rows = total_ / columns_;
  std::int64_t r = static_cast<std::int64_t>(row);
  while (true) {
    r += down ? 1 : -1;
    if (r < 0 || r >= rows) return std::monostate{};
    // A heading always begins a row, so looking at the first slot is enough. When headings are not
    // wanted, the row is still searched, since items may share it; rows without any item are
    // passed over.
    SlotKind first = slot(static_cast<std::uint32_t>(r) * columns_);
    if (const auto* h = std::get_if<SlotHeading>(&first); h != nullptr && headings) return *h;
    if (auto item = item_in_row(static_cast<std::uint32_t>(r), column)) return SlotItem{*item};
  }
}

SlotTarget GroupSlots::move_vertically(const SlotTarget& from, std::uint32_t column, bool down) const {
  auto row = row_of(from);
  if (!row) return std::monostate{};
  return step_rows(*row, column, down, true);
}

// Goes up as well when down is false, and steps over headings to the next row that has an item.
std::optional<std::uint32_t> GroupSlots::item_below(std::uint32_t position, std::uint32_t column, bool down) const {
  auto row = row_of(SlotItem{position});
  if (!row) return std::nullopt;
  SlotTarget t = step_rows(*row, column, down, false);
  if (const auto* i = std::get_if<SlotItem>(&t)) return i->position;
  return std::nullopt;
}

SlotTarget GroupSlots::page_move(const SlotTarget& from, std::uint32_t column, bool down, const RowMetrics& m) const {
  auto start = row_of(from);
  if (!start) return std::monostate{};
  auto step = [&](const SlotTarget& t) -> SlotTarget {
    // Only a step that starts on a heading may end on another heading; once an item is reached,
    // the walk stays on items.
    if (std::holds_alternative<SlotHeading>(t)) return move_vertically(t, column, down);
    if (const auto* i = std::get_if<SlotItem>(&t)) {
      if (auto below = item_below(i->position, column, down)) return SlotItem{*below};
    }
    return std::monostate{};
  };
  // The first step is taken without measuring, so a page smaller than one row still moves the
  // focus.
  SlotTarget accepted = step(from);
  if (std::holds_alternative<std::monostate>(accepted)) return accepted;
  while (true) {
    SlotTarget candidate = step(accepted);
    if (std::holds_alternative<std::monostate>(candidate)) return accepted;
    const std::uint32_t to = *row_of(candidate);
    double height = 0;
    // Adds up the rows after the start, up to and including the candidate's, with the headings
    // passed on the way. For a page of 300, item rows of 100 and heading rows of 40, two item rows
    // and a heading make 240 and fit; a third item row makes 340, so the previous candidate
    // stands.
    const std::uint32_t lo = down ? *start + 1 : to;
    const std::uint32_t hi = down ? to : *start - 1;
    for (std::uint32_t r = lo; r <= hi; ++r)
      height += std::holds_alternative<SlotHeading>(slot(r * columns_)) ? m.heading_row_height : m.item_row_height;
    if (height > m.page_height) return accepted;
    accepted = candidate;
  }
}

std::optional<std::uint32_t> grid_cross_step(const GroupSlots& layout, std::uint32_t position, std::uint32_t column,
                                             bool forward) {
  // Lines are stored as rows whichever way the grid flows, so crossing them is the same walk.
  return layout.item_below(position, column, forward);
}

namespace {

// One walk for both searches: upward from the start, wrapping once; `matches` tests a position.
template <typename Matches>
std::optional<std::uint32_t> prefix_walk(const GroupSlots* groups, std::uint32_t count,
                                         std::optional<std::uint32_t> current, bool from_current, Matches matches) {
  if (count == 0) return std::nullopt;
  std::uint32_t start = 0;
  // With 5 positions and current 3, the order is 4, 0, 1, 2, 3, so the current item is tried last
  // and can be found again. With from_current it is tried first. A missing or out-of-range current
  // starts at 0.
  if (current && *current < count) start = from_current ? *current : (*current + 1) % count;
  // Two runs rather than a modulo per position: start to the end, then the top to the start.
  for (const auto& [from, to] : {std::pair{start, count}, std::pair{0u, start}})
    for (std::uint32_t p = from; p < to; ++p) {
      // Null groups mean that no position is hidden.
      if (groups != nullptr && !groups->position_is_shown(p)) continue;
      if (matches(p)) return p;
    }
  return std::nullopt;
}

}  // namespace

std::string prefix_key(std::string_view text) { return composed_lower(text); }

std::optional<std::uint32_t> find_item_by_prefix(const GroupSlots* groups, const FolderModel& model,
                                                 std::string_view prefix, std::optional<std::uint32_t> current,
                                                 bool from_current) {
  // An empty prefix would match every name, so it finds nothing instead.
  if (prefix.empty()) return std::nullopt;
  const std::string wanted = composed_lower(prefix);
  const auto count = static_cast<std::uint32_t>(g_list_model_get_n_items(model.shown()));
  return prefix_walk(groups, count, current, from_current, [&](std::uint32_t p) {
    auto name = model.name_at(p);
    return name && composed_lower(*name).starts_with(wanted);
  });
}

std::optional<std::uint32_t> find_item_by_prefix(const GroupSlots* groups,
                                                 const std::vector<std::optional<std::string>>& keys,
                                                 std::string_view prefix, std::optional<std::uint32_t> current,
                                                 bool from_current) {
  if (prefix.empty()) return std::nullopt;
  const std::string wanted = composed_lower(prefix);
  const char first = wanted.front();
  // Keys are indexed by item position, the same numbering the groups use, and must come from
  // prefix_key, or they will not compare with the folded prefix.
  return prefix_walk(groups, static_cast<std::uint32_t>(keys.size()), current, from_current, [&](std::uint32_t p) {
    const std::optional<std::string>& key = keys[p];
    // Most keys differ at their first byte: test it before the whole prefix.
    return key && !key->empty() && key->front() == first && key->starts_with(wanted);
  });
}

}  // namespace tw
