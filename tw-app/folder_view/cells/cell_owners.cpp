/*
 * Connects widgets to the items they show, in both directions, and pushes pane-wide settings to
 * the cells. Cells are registered with a list item or a slot, and lookups read the current item
 * through that owner, so rebinding a cell needs no new registration. Pointer lookups climb from a
 * widget to an entry and then to an item position; searches by position walk the entries instead.
 * Setters store the new state first and then go over the live cells. The address map points into
 * the entry deque, so entries may be erased only together with a rebuild of that map.
 */
#include "tw-app/folder_view/cells/cell_owners.hpp"

#include "tw-app/folder_view/cells/type_badge.hpp"

#include "tw-app/thumbnails/cache_index.hpp"

#include <algorithm>

#include "tw-app/folder_view/cells/cell_icon.hpp"
#include "tw-app/folder_view/cells/file_cell.hpp"

namespace tw {

// GTK ignores adding a class already there or removing one that is absent, so refreshes can call
// this repeatedly.
void widget_set_css_class(GtkWidget* widget, const char* css_class, bool on) {
  if (on)
    gtk_widget_add_css_class(widget, css_class);
  else
    gtk_widget_remove_css_class(widget, css_class);
}

// The search starts at the parent, so the cell's own CSS name does not count. Gives null for a
// cell outside any row, such as one not yet in the tree.
GtkWidget* enclosing_list_row(GtkWidget* cell) {
  for (GtkWidget* w = gtk_widget_get_parent(cell); w != nullptr; w = gtk_widget_get_parent(w)) {
    std::string_view name = gtk_widget_get_css_name(w);
    if (name == "row" || name == "child") return w;
  }
  return nullptr;
}

// Usually the whole row counts as the item. In the three grid styles named below, a cell directly
// inside its grid child is its own box, so the space around it within the child counts as beside
// the item.
GtkWidget* row_box_of_cell(GtkWidget* cell) {
  GtkWidget* row = enclosing_list_row(cell);
  if (row == nullptr) return nullptr;
  if (row == gtk_widget_get_parent(cell)) {
    GtkWidget* grid = gtk_widget_get_parent(row);
    if (grid != nullptr && GTK_IS_GRID_VIEW(grid) &&
        (gtk_widget_has_css_class(grid, "icon-groups") || gtk_widget_has_css_class(grid, "tiles") ||
         gtk_widget_has_css_class(grid, "content")))
      return cell;
  }
  return row;
}

// Reads the item from the owner at call time. None when the owner is gone, when nothing is bound,
// or when the list item holds something other than a file item.
std::optional<std::pair<std::uint32_t, Ref<TwFileItem>>> OwnerEntry::bound_item() const {
  if (is_slot) {
    std::shared_ptr<CellSlot> s = slot.lock();
    if (!s || !s->item) return std::nullopt;
    return std::pair{s->position, s->item};
  }
  Ref<GtkListItem> li = list_item.lock();
  if (!li) return std::nullopt;
  guint position = gtk_list_item_get_position(li.get());
  if (position == GTK_INVALID_LIST_POSITION) return std::nullopt;
  gpointer item = gtk_list_item_get_item(li.get());
  if (item == nullptr || !TW_IS_FILE_ITEM(item)) return std::nullopt;
  return std::pair{std::uint32_t(position), share(TW_FILE_ITEM(item))};
}

// With a single heading at list position 0, a view's map would turn list position 3 into item 2.
// The map may also return none for a position that is no item.
std::optional<std::uint32_t> OwnerEntry::item_position() const {
  auto bound = bound_item();
  if (!bound) return std::nullopt;
  if (position_map) return (*position_map)(bound->first);
  return bound->first;
}

// An unbound cell is still live, since it may be bound again; only the death of the cell or of its
// owner makes the entry dead.
bool OwnerEntry::live() const {
  if (!cell.lock()) return false;
  return is_slot ? !slot.expired() : bool(list_item.lock());
}

namespace {
// Every folder view's owners on this thread, for what redraws them all.
thread_local std::vector<std::weak_ptr<CellOwners>> live_owners;
}  // namespace

// Only panes made here join the list that refresh_live_folder_views walks. Expired panes are
// dropped on the way, which keeps that list from growing.
std::shared_ptr<CellOwners> CellOwners::create() {
  type_badge::follow_icon_sources();
  auto owners = std::make_shared<CellOwners>();
  std::erase_if(live_owners, [](const std::weak_ptr<CellOwners>& w) { return w.expired(); });
  live_owners.push_back(owners);
  return owners;
}

// The panes are locked into a separate list first, so a pane created or released during a refresh
// can neither disturb the loop nor die in the middle of it.
void CellOwners::refresh_live_folder_views() {
  std::vector<std::shared_ptr<CellOwners>> alive;
  for (const std::weak_ptr<CellOwners>& w : live_owners)
    if (auto owners = w.lock()) alive.push_back(std::move(owners));
  for (const auto& owners : alive) owners->refresh_icons();
}

// The threshold follows the last survivor count: 300 survivors put the next pruning at 600
// entries, 100 survivors at the minimum of 256. That spreads the cost of a full sweep over many
// registrations. Pruning invalidates any OwnerEntry pointer given out earlier, so those must not
// be kept across a registration.
void CellOwners::prune_when_due() {
  std::size_t threshold = std::max<std::size_t>(256, alive_after_pruning_ * 2);
  if (owners_.size() >= threshold) {
    std::erase_if(owners_, [](const OwnerEntry& e) { return !e.live(); });
    alive_after_pruning_ = owners_.size();
    // The erase moved the entries; later ones of an address come last and win.
    by_cell_.clear();
    // Walking in registration order lets a newer entry overwrite an older one of the same address.
    for (const OwnerEntry& e : owners_) by_cell_[e.cell_address] = &e;
  }
}

// Pruning comes first, because it rebuilds the address map and moves entries. Appending to a deque
// leaves existing elements in place, so the pointers in the map stay valid afterwards.
void CellOwners::register_cell(GtkWidget* cell, GtkListItem* list_item, PositionMap map) {
  prune_when_due();
  by_cell_[cell] = &owners_.emplace_back(list_item, cell, std::move(map));
}

// The entry keeps the slot weakly: once the caller lets go of it, the cell shows no item and the
// entry can be pruned.
void CellOwners::register_slot(GtkWidget* cell, const std::shared_ptr<CellSlot>& slot) {
  prune_when_due();
  by_cell_[cell] = &owners_.emplace_back(cell, slot);
}

void CellOwners::add_detail_row(GtkColumnViewRow* row) {
  // An address may come back for a new row after the old one died: the entry follows it.
  auto [at, added] = detail_rows_.try_emplace(row, row);
  if (!added && at->second.lock().get() != row) at->second = WeakObject<GtkColumnViewRow>(row);
}

const OwnerEntry* CellOwners::entry_of_cell(GtkWidget* cell) const {
  if (cell == nullptr) return nullptr;
  // A cell registers once, so an older entry of its address belonged to a cell now gone.
  const auto at = by_cell_.find(cell);
  // An equal address is not enough, as a new widget may reuse that of a dead one. The weak
  // reference gives null after the registered cell dies, so such a widget is not mistaken for it.
  if (at == by_cell_.end() || at->second->cell.lock().get() != cell) return nullptr;
  return at->second;
}

// Also looks down two levels, first children only, so that a wrapper around a cell resolves to it.
const OwnerEntry* CellOwners::entry_of_widget(GtkWidget* widget) const {
  GtkWidget* first = widget != nullptr ? gtk_widget_get_first_child(widget) : nullptr;
  GtkWidget* second = first != nullptr ? gtk_widget_get_first_child(first) : nullptr;
  for (GtkWidget* candidate : {widget, first, second})
    if (const OwnerEntry* e = entry_of_cell(candidate)) return e;
  return nullptr;
}

// Climbs until the list widget itself. An entry without a position does not end the climb; the
// next ancestor is tried.
std::optional<std::pair<Ref<GtkWidget>, std::uint32_t>> CellOwners::cell_at_widget(GtkWidget* widget) const {
  for (GtkWidget* w = widget; w != nullptr && !GTK_IS_LIST_BASE(w); w = gtk_widget_get_parent(w)) {
    if (const OwnerEntry* e = entry_of_widget(w))
      if (auto p = e->item_position())
        if (Ref<GtkWidget> cell = e->cell.lock()) return std::pair{std::move(cell), *p};
  }
  return std::nullopt;
}

std::optional<std::uint32_t> CellOwners::item_at_widget(GtkWidget* widget) const {
  for (GtkWidget* w = widget; w != nullptr && !GTK_IS_LIST_BASE(w); w = gtk_widget_get_parent(w)) {
    if (const OwnerEntry* e = entry_of_widget(w))
      if (auto p = e->item_position()) return p;
  }
  return std::nullopt;
}

// Finds the entry for a picked widget, then tells whether the pick landed on the item's box or
// beside it. If no widget from the pick up to the view leads to a cell, the search goes down from
// the enclosing row instead.
std::pair<const OwnerEntry*, CellOwners::PickHit> CellOwners::resolve_pick(GtkWidget* view, GtkWidget* picked) const {
  std::vector<GtkWidget*> chain;
  for (GtkWidget* w = picked; w != nullptr && w != view; w = gtk_widget_get_parent(w)) chain.push_back(w);
  const OwnerEntry* found = nullptr;
  for (GtkWidget* w : chain)
    if ((found = entry_of_widget(w)) != nullptr) break;
  if (found == nullptr) {
    GtkWidget* slot = nullptr;
    // The row is the widget on the chain whose parent is the list itself.
    for (GtkWidget* w : chain) {
      GtkWidget* parent = gtk_widget_get_parent(w);
      if (parent != nullptr && GTK_IS_LIST_BASE(parent)) {
        slot = w;
        break;
      }
    }
    if (slot == nullptr) return {nullptr, PickHit::NoCell};
    std::vector<GtkWidget*> level{slot};
    // Goes down level by level, from the row's children to its great-grandchildren, and takes the
    // first registered cell in sibling order.
    for (int depth = 0; depth < 3 && found == nullptr; ++depth) {
      std::vector<GtkWidget*> next;
      for (GtkWidget* w : level)
        for (GtkWidget* c = gtk_widget_get_first_child(w); c != nullptr; c = gtk_widget_get_next_sibling(c)) next.push_back(c);
      for (GtkWidget* c : next)
        if ((found = entry_of_cell(c)) != nullptr) break;
      level = std::move(next);
    }
    if (found == nullptr) return {nullptr, PickHit::NoCell};
  }
  Ref<GtkWidget> cell = found->cell.lock();
  GtkWidget* row_box = cell ? row_box_of_cell(cell.get()) : nullptr;
  // In a row that is its own box, a pick on blank space has the row in its chain and counts as on
  // the item. In a tile grid, a pick on the child's margin has the child but not the cell in its
  // chain, so it is beside. A cell with no row box counts as on it.
  if (row_box == nullptr || std::ranges::find(chain, row_box) != chain.end()) return {found, PickHit::OnRowBox};
  return {found, PickHit::BesideCell};
}

// A pick beside the cell gives none here; position_near_pick accepts it.
std::optional<std::uint32_t> CellOwners::position_at_pick(GtkWidget* view, GtkWidget* picked) const {
  auto [entry, hit] = resolve_pick(view, picked);
  if (entry == nullptr || hit != PickHit::OnRowBox) return std::nullopt;
  return entry->item_position();
}

std::optional<std::pair<Ref<GtkWidget>, std::uint32_t>> CellOwners::cell_at_pick(GtkWidget* view,
                                                                                 GtkWidget* picked) const {
  auto [entry, hit] = resolve_pick(view, picked);
  if (entry == nullptr || hit != PickHit::OnRowBox) return std::nullopt;
  Ref<GtkWidget> cell = entry->cell.lock();
  std::optional<std::uint32_t> position = entry->item_position();
  if (!cell || !position) return std::nullopt;
  return std::pair{std::move(cell), *position};
}

std::optional<std::uint32_t> CellOwners::position_near_pick(GtkWidget* view, GtkWidget* picked) const {
  auto [entry, hit] = resolve_pick(view, picked);
  if (entry == nullptr || hit == PickHit::NoCell) return std::nullopt;
  return entry->item_position();
}

// The coordinates are those of the view. A point that picks nothing, or a cell showing no item, is
// not beside a cell.
bool CellOwners::is_beside_cell_at(GtkWidget* view, double x, double y) const {
  GtkWidget* picked = gtk_widget_pick(view, x, y, GTK_PICK_DEFAULT);
  if (picked == nullptr) return false;
  auto [entry, hit] = resolve_pick(view, picked);
  return entry != nullptr && hit == PickHit::BesideCell && entry->item_position().has_value();
}

// Only file cells inside the given view count, unlike in cell_at_position. The returned pointer
// holds no reference, so it is good only while the widget tree keeps the cell.
GtkWidget* CellOwners::cell_of_item(std::uint32_t position, GtkWidget* view) const {
  for (const OwnerEntry& e : owners_) {
    if (e.item_position() != position) continue;
    Ref<GtkWidget> cell = e.cell.lock();
    if (cell && gtk_widget_is_ancestor(cell.get(), view) && TW_IS_FILE_CELL(cell.get())) return cell.get();
  }
  return nullptr;
}

GtkWidget* CellOwners::cell_at_position(std::uint32_t position) const {
  for (const OwnerEntry& e : owners_) {
    // An empty position never equals a number, so unbound cells and headings are passed over here.
    if (e.item_position() != position) continue;
    if (Ref<GtkWidget> cell = e.cell.lock()) return cell.get();
  }
  return nullptr;
}

std::vector<std::pair<std::uint32_t, GtkWidget*>> CellOwners::rows_in(GtkWidget* container) const {
  std::vector<std::pair<std::uint32_t, GtkWidget*>> out;
  for (const OwnerEntry& e : owners_) {
    auto p = e.item_position();
    Ref<GtkWidget> cell = e.cell.lock();
    if (!p || !cell) continue;
    GtkWidget* row = row_box_of_cell(cell.get());
    if (row == nullptr || !gtk_widget_is_ancestor(row, container)) continue;
    // Several cells may show the same item, as the columns of one row can; the first registered
    // one supplies the row.
    if (std::ranges::any_of(out, [&](const auto& pair) { return pair.first == *p; })) continue;
    out.emplace_back(*p, row);
  }
  return out;
}

void CellOwners::apply_marks(GtkWidget* cell, TwFileItem* item) const {
  const Entry& entry = file_item::entry(item).entry;
  // The cut set is matched by comparable address and the dragged set by the entry's plain one, so
  // callers must fill each set in that form. Testing for an empty set first spares working out the
  // comparable address when nothing is cut.
  widget_set_css_class(cell, "cut", !cut_uris_.empty() && cut_uris_.contains(file_item::comparable_uri(item)));
  widget_set_css_class(cell, "drag-source", !dragged_uris_.empty() && dragged_uris_.contains(entry.uri));
  widget_set_css_class(cell, "hidden-item", entry.is_hidden);
}

// Covers every bound cell, not just file cells.
void CellOwners::refresh_marks() {
  for (const OwnerEntry& e : owners_) {
    Ref<GtkWidget> cell = e.cell.lock();
    if (!cell) continue;
    if (auto bound = e.bound_item()) apply_marks(cell.get(), bound->second.get());
  }
}

namespace {
bool same_set(const std::unordered_set<std::string>& a, const std::unordered_set<std::string>& b) {
  // Sets hold no duplicates, so equal sizes plus one-way containment prove equality: {a, b} and
  // {a, c} have the same size but fail at b.
  return a.size() == b.size() && std::ranges::all_of(a, [&](const std::string& s) { return b.contains(s); });
}
}  // namespace

void CellOwners::set_cut_items(std::unordered_set<std::string> uris) {
  if (same_set(cut_uris_, uris)) return;
  cut_uris_ = std::move(uris);
  refresh_marks();
}

void CellOwners::set_dragged_uris(std::unordered_set<std::string> uris) {
  if (same_set(dragged_uris_, uris)) return;
  dragged_uris_ = std::move(uris);
  refresh_marks();
}

// Moves the drop mark to the row showing the position, or clears it when inactive. If no cell
// shows that position, the old mark goes and none is set.
void CellOwners::set_drop_row(bool active, std::uint32_t position, GtkWidget* shown_by) {
  Ref<GtkWidget> old = drop_row_.lock();
  if (!active && !old) return;
  // Asked anew each time, since a recycled cell may show another item than when it was marked.
  const auto shows = [&](GtkWidget* cell) {
    const OwnerEntry* e = entry_of_cell(cell);
    return e != nullptr && e->item_position() == position;
  };
  // A drag resting on the marked row keeps it: finding the row again asks every cell.
  if (active && old)
    if (Ref<GtkWidget> marked = drop_cell_.lock();
        marked && shows(marked.get()) && enclosing_list_row(marked.get()) == old.get())
      return;
  GtkWidget* row = nullptr;
  GtkWidget* cell = nullptr;
  // The hint is used only if it really shows the position; otherwise each entry is searched.
  if (active) cell = shown_by != nullptr && shows(shown_by) ? shown_by : cell_at_position(position);
  if (cell != nullptr) row = enclosing_list_row(cell);
  // Stored before the early returns below, because another cell of the same row may have found it
  // this time, and the quick check above should start from that one.
  drop_cell_ = WeakObject<GtkWidget>(row != nullptr ? cell : nullptr);
  // The pointer moved to another cell of the marked row: the class is already there.
  if (old.get() == row && row != nullptr) return;
  if (!old && row == nullptr) return;
  if (old) gtk_widget_remove_css_class(old.get(), "file-drop-active");
  if (row != nullptr) gtk_widget_add_css_class(row, "file-drop-active");
  drop_row_ = WeakObject<GtkWidget>(row);
}

void CellOwners::set_highlight_words(std::vector<std::string> words) {
  if (words == highlight_words_) return;
  highlight_words_ = std::move(words);
  refresh_accessible_labels();
}

// Runs the function on each bound file cell, holding references to the cell and its item during
// the call. The function must not register cells, as that changes the deque being walked.
template <typename F>
void CellOwners::for_live_file_cells(F&& f) const {
  for (const OwnerEntry& e : owners_) {
    Ref<GtkWidget> cell = e.cell.lock();
    if (!cell || !TW_IS_FILE_CELL(cell.get())) continue;
    auto bound = e.bound_item();
    if (!bound) continue;
    f(e, TW_FILE_CELL(cell.get()), bound->second.get());
  }
}

void CellOwners::refresh_accessible_labels() {
  // Dead detail rows are dropped only here; between refreshes they stay in the map.
  std::erase_if(detail_rows_, [](const auto& entry) { return !entry.second.lock(); });
  for (const auto& [address, weak] : detail_rows_) {
    Ref<GtkColumnViewRow> row = weak.lock();
    if (!row) continue;
    gpointer item = gtk_column_view_row_get_item(row.get());
    if (item == nullptr || !TW_IS_FILE_ITEM(item)) continue;
    gtk_column_view_row_set_accessible_label(row.get(),
                                             file_item::shown_name(TW_FILE_ITEM(item), shows_extensions()).c_str());
  }
  for_live_file_cells([&](const OwnerEntry& e, TwFileCell* cell, TwFileItem* item) {
    // Slot cells have no list item to label, and their shown name is left alone too.
    if (e.is_slot) return;
    std::string shown = file_item::shown_name(item, shows_extensions());
    if (Ref<GtkListItem> li = e.list_item.lock()) gtk_list_item_set_accessible_label(li.get(), shown.c_str());
    file_cell::show_name(cell, shown, highlight_words_);
  });
}

// The policy is stored before the cells are bound, as the loop reads the stored one. An equal
// policy leaves running loads undisturbed.
void CellOwners::set_previews(const PreviewPolicy& policy) {
  if (policy == previews_) return;
  previews_ = policy;
  // The cache's folders are listed once, early, so that cells can tell a cached thumbnail from
  // memory; the decoder helpers start meanwhile.
  if (policy.shown) warm_thumbnail_index();
  for_live_file_cells([&](const OwnerEntry&, TwFileCell* cell, TwFileItem* item) { bind_cell_icon(cell, item, previews_); });
}

// Compares a generation number, so calling this when no choice changed costs no walk over the
// cells. The number is stored before the refresh.
void CellOwners::sync_file_icons() {
  const std::uint32_t now = file_icon_generation();
  if (now == file_icons_) return;
  file_icons_ = now;
  refresh_icons();
}

void CellOwners::refresh_icons() {
  for_live_file_cells([&](const OwnerEntry&, TwFileCell* cell, TwFileItem* item) {
    // The art goes first, so that it cannot cover a picture the bind puts in its place.
    show_item_art(TW_ART_IMAGE(file_cell::icon_image(cell)), item, int(file_cell::icon_size(cell)));
    bind_cell_icon(cell, item, previews_);
  });
}

// Compares the exact address, not the comparable form used for cut items, so the caller must pass
// it as the entry spells it.
void CellOwners::rebind_address(std::string_view uri) {
  for_live_file_cells([&](const OwnerEntry&, TwFileCell* cell, TwFileItem* item) {
    if (file_item::entry(item).entry.uri == uri) bind_cell_icon(cell, item, previews_);
  });
}

void CellOwners::set_item_checks_shown(bool shown) {
  hides_item_checks_ = !shown;
  for_live_file_cells([&](const OwnerEntry&, TwFileCell* cell, TwFileItem*) {
    // Showing asks each cell for its box; hiding touches only boxes that already exist, so none is
    // made just to be hidden.
    if (shown) gtk_widget_set_visible(GTK_WIDGET(file_cell::check_box(cell)), TRUE);
    else if (GtkWidget* check = file_cell::check_box_if_made(cell)) gtk_widget_set_visible(check, FALSE);
  });
}

void CellOwners::set_check_boxes_shown(bool shown) {
  // The field holds the opposite of the argument: shown = true with the field false means nothing
  // changed.
  if (check_boxes_wait_ == !shown) return;
  check_boxes_wait_ = !shown;
  for_live_file_cells([&](const OwnerEntry&, TwFileCell* cell, TwFileItem*) {
    file_cell::show_check_waiting(cell, check_boxes_wait_);
  });
}

void CellOwners::set_item_checks_take_clicks(bool take) {
  // Called on every Ctrl press and release: the cells are touched only on a change.
  if (item_checks_pass_clicks_ == !take) return;
  item_checks_pass_clicks_ = !take;
  for_live_file_cells([&](const OwnerEntry&, TwFileCell* cell, TwFileItem*) { file_cell::set_checks_take_clicks(cell, take); });
}

}  // namespace tw
