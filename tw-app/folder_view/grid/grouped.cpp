/*
 * Wraps a GtkSelectionModel in a list of slots in which headings and padding fillers sit between
 * runs of items sharing a title. Changes of the inner model lead to do_lay_out, which reads the
 * items and titles again, builds a new layout, reuses slot objects by key and reports the slots
 * that differ. Selection stays in the inner model: the gs_ functions translate slots to item
 * positions on the way in, and the selection-changed handler translates back on the way out.
 * Layout, slot objects and filled flags are indexed by the same group number, so they have to be
 * replaced together.
 */
#include "tw-app/folder_view/grid/grouped.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "tw-app/settings_store/weak_object.hpp"

namespace {

// What one heading or filler slot shows. It sits behind a pointer because GObject allocates the
// instance as plain memory and runs no C++ constructors.
struct SlotState {
  tw::group_slot::Kind kind = tw::group_slot::Kind::Heading;
  std::string key;
  std::string text;
  bool collapsed = false;
  // For headings and their row fillers: the group is collapsed and its items are all selected.
  bool filled = false;
  bool hovered = false;  // shared by the slots of one heading row
  bool focused = false;
  bool ends_row = false;
  // Weak, because the model owns its slots; a strong reference back would be a cycle that keeps
  // both alive.
  tw::WeakObject<TwGroupedSelection> model;
};

// The slot objects of one group. After a layout heading is set, row_fillers holds one object fewer
// than the heading's slots, and trailing holds the padding that completes the group's last row.
struct GroupObjects {
  tw::Ref<TwGroupSlot> heading;
  std::vector<tw::Ref<TwGroupSlot>> row_fillers;
  std::vector<tw::Ref<TwGroupSlot>> trailing;
};

// The state of a grouped model. layout->groups(), objects and filled run in parallel, one entry
// per group, while shown is indexed by item position.
struct ModelState {
  tw::Ref<GtkSelectionModel> items;
  tw::GroupTitles titles;
  // A shared set of keys: a collapse made here is seen by whoever else holds the set, and stays
  // recorded when the group leaves the listing.
  tw::CollapsedGroups collapsed;
  std::optional<tw::GroupSlots> layout;
  std::vector<GroupObjects> objects;
  std::vector<bool> filled;
  // The inner items as of the last layout, so slots stay consistent until the next one.
  std::vector<tw::Ref<GObject>> shown;
  // Where a range selection starts, as an item position and not a slot, so a new column count does
  // not disturb it.
  std::optional<std::uint32_t> anchor;
  // The heading takes one slot instead of a whole row; groups cannot be collapsed in this form.
  bool inline_headings = false;
  tw::Connection items_changed;
  tw::Connection selection_changed;
};

}  // namespace

struct _TwGroupSlot {
  GObject parent_instance;
  SlotState* state;
};

struct _TwGroupedSelection {
  GObject parent_instance;
  ModelState* state;
};

// GObject property ids start at 1, so PROP_0 keeps index 0 of slot_props empty and the ids can
// index the array directly.
enum { PROP_0, PROP_TEXT, PROP_COLLAPSED, PROP_HOVERED, PROP_FOCUSED, PROP_FILLED, PROP_ENDS_ROW, N_PROPS };
static GParamSpec* slot_props[N_PROPS];

G_DEFINE_FINAL_TYPE(TwGroupSlot, tw_group_slot, G_TYPE_OBJECT)

static void tw_group_slot_init(TwGroupSlot* self) { self->state = new SlotState(); }
static void tw_group_slot_finalize(GObject* object) {
  delete TW_GROUP_SLOT(object)->state;
  G_OBJECT_CLASS(tw_group_slot_parent_class)->finalize(object);
}
static void tw_group_slot_get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  SlotState& s = *TW_GROUP_SLOT(object)->state;
  switch (id) {
    case PROP_TEXT: g_value_set_string(value, s.text.c_str()); break;
    case PROP_COLLAPSED: g_value_set_boolean(value, s.collapsed); break;
    case PROP_FILLED: g_value_set_boolean(value, s.filled); break;
    case PROP_HOVERED: g_value_set_boolean(value, s.hovered); break;
    case PROP_FOCUSED: g_value_set_boolean(value, s.focused); break;
    case PROP_ENDS_ROW: g_value_set_boolean(value, s.ends_row); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
  }
}
static void tw_group_slot_set_property(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
  SlotState& s = *TW_GROUP_SLOT(object)->state;
  switch (id) {
    // A null string is stored as empty text, since std::string cannot be built from null.
    case PROP_TEXT: s.text = g_value_get_string(value) ? g_value_get_string(value) : ""; break;
    case PROP_COLLAPSED: s.collapsed = g_value_get_boolean(value); break;
    case PROP_FILLED: s.filled = g_value_get_boolean(value); break;
    // Writes to these three are dropped. They describe a whole heading row, so set_slot_flag and
    // set_row_flag change them across its slots.
    case PROP_HOVERED: case PROP_FOCUSED: case PROP_ENDS_ROW: break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
  }
}
static void tw_group_slot_class_init(TwGroupSlotClass* klass) {
  GObjectClass* oc = G_OBJECT_CLASS(klass);
  oc->finalize = tw_group_slot_finalize;
  oc->get_property = tw_group_slot_get_property;
  oc->set_property = tw_group_slot_set_property;
  // With explicit notify, GObject sends no notify of its own after a property is set; bound cells
  // hear of changes from the g_object_notify_by_pspec calls in the helpers below.
  auto flags = GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | G_PARAM_EXPLICIT_NOTIFY);
  slot_props[PROP_TEXT] = g_param_spec_string("text", nullptr, nullptr, "", flags);
  slot_props[PROP_COLLAPSED] = g_param_spec_boolean("collapsed", nullptr, nullptr, FALSE, flags);
  slot_props[PROP_HOVERED] = g_param_spec_boolean("hovered", nullptr, nullptr, FALSE, flags);
  slot_props[PROP_FOCUSED] = g_param_spec_boolean("focused", nullptr, nullptr, FALSE, flags);
  slot_props[PROP_FILLED] = g_param_spec_boolean("filled", nullptr, nullptr, FALSE, flags);
  slot_props[PROP_ENDS_ROW] = g_param_spec_boolean("ends-row", nullptr, nullptr, FALSE, flags);
  g_object_class_install_properties(oc, N_PROPS, slot_props);
}

static void tw_grouped_selection_list_init(GListModelInterface* iface);
static void tw_grouped_selection_selection_init(GtkSelectionModelInterface* iface);

G_DEFINE_FINAL_TYPE_WITH_CODE(TwGroupedSelection, tw_grouped_selection, G_TYPE_OBJECT,
                              G_IMPLEMENT_INTERFACE(G_TYPE_LIST_MODEL, tw_grouped_selection_list_init)
                              G_IMPLEMENT_INTERFACE(GTK_TYPE_SELECTION_MODEL, tw_grouped_selection_selection_init))

static void tw_grouped_selection_init(TwGroupedSelection* self) { self->state = new ModelState(); }

// Ends the subscriptions to the inner model first. The state itself stays until finalize, because
// a disposed object can still be called while someone holds a reference.
static void tw_grouped_selection_dispose(GObject* object) {
  ModelState& s = *TW_GROUPED_SELECTION(object)->state;
  s.items_changed.disconnect();
  s.selection_changed.disconnect();
  G_OBJECT_CLASS(tw_grouped_selection_parent_class)->dispose(object);
}

static void tw_grouped_selection_finalize(GObject* object) {
  delete TW_GROUPED_SELECTION(object)->state;
  G_OBJECT_CLASS(tw_grouped_selection_parent_class)->finalize(object);
}

static void tw_grouped_selection_class_init(TwGroupedSelectionClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_grouped_selection_dispose;
  G_OBJECT_CLASS(klass)->finalize = tw_grouped_selection_finalize;
}

namespace tw {

namespace {

ModelState& st(TwGroupedSelection* m) { return *m->state; }

enum class SlotClass : std::uint8_t { Heading, HeadingRowFiller, Item, Filler };
// A slot resolved to its group and its place there. item counts only for Item, and offset only for
// the two filler classes, where it indexes row_fillers or trailing.
struct SlotInfo {
  SlotClass kind = SlotClass::Item;
  std::uint32_t group = 0;
  std::uint32_t item = 0;    // item position, for Item
  std::uint32_t offset = 0;  // within its run of fillers
};

// Turns a slot number into the indices the rest of the code works with; none when the layout gives
// none of the four slot kinds. The lookups, the selection functions and the layout comparison go
// through it, so they agree on what a slot means.
std::optional<SlotInfo> slot_info(const GroupSlots& layout, std::uint32_t slot) {
  SlotKind kind = layout.slot(slot);
  if (const auto* h = std::get_if<SlotHeading>(&kind)) return SlotInfo{SlotClass::Heading, h->group, 0, 0};
  if (const auto* i = std::get_if<SlotItem>(&kind)) {
    auto group = layout.group_of_position(i->position);
    return SlotInfo{SlotClass::Item, group.value_or(0), i->position, 0};
  }
  // The first filler comes right after the heading: with the heading at slot 8, slot 10 has offset
  // 10 - 8 - 1 = 1.
  if (const auto* f = std::get_if<SlotHeadingFiller>(&kind))
    return SlotInfo{SlotClass::HeadingRowFiller, f->group, 0, slot - layout.heading_slot(f->group) - 1};
  if (const auto* f = std::get_if<SlotFiller>(&kind)) {
    const SlotGroup& g = layout.groups()[f->group];
    std::uint32_t shown = g.collapsed ? 0 : g.end - g.start;
    // Trailing fillers follow the heading's span and the shown items. With the heading at slot 8,
    // a span of 4 and 5 shown items, slot 17 has offset 17 - 8 - 4 - 5 = 0. A collapsed group
    // counts no shown items.
    return SlotInfo{SlotClass::Filler, f->group, 0, slot - layout.heading_slot(f->group) - layout.heading_span() - shown};
  }
  return std::nullopt;
}

// Consecutive equal titles make one group; a title that comes back starts another.
std::vector<SlotGroup> group_runs(const std::vector<std::string>& keys, const std::unordered_set<std::string>& collapsed,
                                  bool never_collapsed) {
  // Keys A, A, B, A give A 0 to 2, B 2 to 3 and A 3 to 4, with the end exclusive. Collapsing goes
  // by key, so both A groups fold together. A group has at least one item, which later lets end -
  // 1 be taken without wrapping.
  std::vector<SlotGroup> groups;
  for (std::uint32_t p = 0; p < keys.size(); ++p) {
    if (!groups.empty() && groups.back().key == keys[p]) {
      groups.back().end = p + 1;
      continue;
    }
    // Inline headings ignore the collapsed set without changing it, so its keys still count for a
    // model that shows full heading rows.
    groups.push_back(SlotGroup{keys[p], p, p + 1, !never_collapsed && collapsed.contains(keys[p])});
  }
  return groups;
}

// Makes a slot tied to its model; the returned reference is the sole owner. Fillers pass an empty
// text but carry the group's key, by which they find their heading again.
Ref<TwGroupSlot> new_slot(TwGroupedSelection* model, group_slot::Kind kind, const std::string& key,
                          const std::string& text) {
  Ref<TwGroupSlot> slot = adopt(TW_GROUP_SLOT(g_object_new(TW_TYPE_GROUP_SLOT, nullptr)));
  SlotState& s = *slot->state;
  s.kind = kind;
  s.key = key;
  s.text = text;
  s.model = WeakObject<TwGroupedSelection>(model);
  return slot;
}

bool inner_selected(ModelState& s, std::uint32_t item) {
  return gtk_selection_model_is_selected(s.items.get(), item) != FALSE;
}

// Writes a slot property only on a real change, so that only changes notify.
void set_slot_flag(TwGroupSlot* slot, bool SlotState::*flag, int prop, bool on) {
  if (slot->state->*flag == on) return;
  slot->state->*flag = on;
  g_object_notify_by_pspec(G_OBJECT(slot), slot_props[prop]);
}

// The groups whose flag changed, ascending.
std::vector<std::uint32_t> refresh_filled(TwGroupedSelection* model) {
  // Recomputes which groups are drawn as filled: collapsed, not empty, and with every item
  // selected. An expanded group is not filled, as its items show their own selection. The slot
  // flags are written here, but selection-changed is left to the caller, who gets the list of
  // groups to report.
  ModelState& s = st(model);
  std::vector<std::uint32_t> changed;
  if (!s.layout) return changed;
  std::vector<bool> old = std::move(s.filled);
  s.filled.assign(s.layout->groups().size(), false);
  for (std::size_t g = 0; g < s.layout->groups().size(); ++g) {
    const SlotGroup& group = s.layout->groups()[g];
    bool all = group.collapsed && group.end > group.start;
    for (std::uint32_t p = group.start; all && p < group.end; ++p) all = inner_selected(s, p);
    s.filled[g] = all;
    if (g < s.objects.size()) {
      GroupObjects& o = s.objects[g];
      if (o.heading) set_slot_flag(o.heading.get(), &SlotState::filled, PROP_FILLED, all);
      for (auto& f : o.row_fillers) set_slot_flag(f.get(), &SlotState::filled, PROP_FILLED, all);
    }
    // A group without an earlier value counts as changed, so the first run reports every group.
    if (g >= old.size() || old[g] != all) changed.push_back(std::uint32_t(g));
  }
  return changed;
}

// The object a layout shows at a slot (borrowed), or null.
GObject* object_in(const GroupSlots& layout, const std::vector<GroupObjects>& objects,
                   const std::vector<tw::Ref<GObject>>& shown, std::uint32_t slot) {
  // Takes layout, objects and items as arguments, not from the model, so that do_lay_out can ask
  // the same question of the old state and of the new one and compare the pointers.
  auto info = slot_info(layout, slot);
  if (!info || info->group >= objects.size()) return nullptr;
  const GroupObjects& o = objects[info->group];
  switch (info->kind) {
    case SlotClass::Heading: return G_OBJECT(o.heading.get());
    case SlotClass::HeadingRowFiller:
      return info->offset < o.row_fillers.size() ? G_OBJECT(o.row_fillers[info->offset].get()) : nullptr;
    case SlotClass::Item: return info->item < shown.size() ? shown[info->item].get() : nullptr;
    case SlotClass::Filler:
      return info->offset < o.trailing.size() ? G_OBJECT(o.trailing[info->offset].get()) : nullptr;
  }
  return nullptr;
}

// Rebuilds everything from the inner model: titles to groups, groups to slots, slots to objects.
// The new state is complete before any list signal goes out, because listeners read the model from
// within the signal. Without notify no list or selection signal is sent, which suits create, where
// nobody listens yet.
void do_lay_out(TwGroupedSelection* model, std::uint32_t columns, bool notify) {
  ModelState& s = st(model);
  // Zero columns would divide by zero in the row arithmetic below.
  columns = std::max<std::uint32_t>(columns, 1);
  GListModel* list = G_LIST_MODEL(s.items.get());
  guint n = g_list_model_get_n_items(list);
  std::vector<std::string> keys;
  keys.reserve(n);
  std::optional<GroupSlots> old_layout = std::move(s.layout);
  std::vector<tw::Ref<GObject>> old_shown = std::move(s.shown);
  // Copied and not moved: the objects are moved out of s.objects further down, while the
  // comparison at the end still needs the old slots. The copy also keeps dropped objects alive, so
  // a new one cannot get the address of an old one and pass for it.
  std::vector<GroupObjects> old_objects = s.objects;
  s.shown.clear();
  s.shown.reserve(n);
  for (guint p = 0; p < n; ++p) {
    Ref<GObject> object = adopt(G_OBJECT(g_list_model_get_item(list, p)));
    // Items that are no file item, or have no title, get the empty key, so neighbours without a
    // title form a group together.
    std::optional<std::string> title;
    if (object && TW_IS_FILE_ITEM(object.get()) && s.titles) title = s.titles(TW_FILE_ITEM(object.get()));
    keys.push_back(title.value_or(""));
    s.shown.push_back(std::move(object));
  }
  std::uint32_t heading_slots = s.inline_headings ? 1 : columns;
  s.layout.emplace(group_runs(keys, *s.collapsed, s.inline_headings), columns, heading_slots);
  // Slot objects are kept per key, so a heading keeps its identity across layouts. Of two old
  // groups with one key the later one's objects are kept, and only one new group takes them.
  std::unordered_map<std::string, GroupObjects> by_key;
  // Only groups with a heading can be kept, since the key is read from it.
  for (GroupObjects& old : s.objects)
    if (old.heading) by_key.insert_or_assign(old.heading->state->key, std::move(old));
  std::vector<GroupObjects> objects;
  for (const SlotGroup& g : s.layout->groups()) {
    GroupObjects o;
    if (auto found = by_key.find(g.key); found != by_key.end()) {
      o = std::move(found->second);
      by_key.erase(found);
    }
    if (!o.heading) o.heading = new_slot(model, group_slot::Kind::Heading, g.key, g.key);
    // Fillers that still fit are kept, surplus ones are dropped, and added places start null and
    // are filled by the loop below.
    o.row_fillers.resize(heading_slots - 1);
    for (auto& f : o.row_fillers)
      if (!f) f = new_slot(model, group_slot::Kind::HeadingRowFiller, g.key, "");
    std::uint32_t shown = g.collapsed ? 0 : g.end - g.start;
    // Rounds the group up to whole rows. With 4 columns, 4 heading slots and 5 items: 4 * ((4 + 5
    // + 3) / 4) = 12, so 3 trailing fillers. With an inline heading: 4 * ((1 + 5 + 3) / 4) = 8, so
    // 2. This has to agree with the slot count in GroupSlots, or offsets would miss their objects.
    std::uint32_t span = columns * ((heading_slots + shown + columns - 1) / columns);
    o.trailing.resize(span - heading_slots - shown);
    for (auto& f : o.trailing)
      if (!f) f = new_slot(model, group_slot::Kind::TrailingFiller, g.key, "");
    objects.push_back(std::move(o));
  }
  s.objects = std::move(objects);
  // Written after the objects are in place, so that a cell told of a change reads the new layout.
  for (std::size_t g = 0; g < s.objects.size(); ++g) {
    // With no row fillers the heading itself ends the row; otherwise the last filler does. Kept
    // objects may have held another place before, so the flag is written on each of them.
    GroupObjects& o = s.objects[g];
    // The last slot of the heading row closes its shared box.
    set_slot_flag(o.heading.get(), &SlotState::ends_row, PROP_ENDS_ROW, o.row_fillers.empty());
    for (std::size_t i = 0; i < o.row_fillers.size(); ++i)
      set_slot_flag(o.row_fillers[i].get(), &SlotState::ends_row, PROP_ENDS_ROW, i + 1 == o.row_fillers.size());
    set_slot_flag(o.heading.get(), &SlotState::collapsed, PROP_COLLAPSED, s.layout->groups()[g].collapsed);
  }
  std::vector<std::uint32_t> refilled = refresh_filled(model);
  if (!notify) return;
  const guint total = s.layout->total();
  if (!old_layout) {
    g_list_model_items_changed(G_LIST_MODEL(model), 0, 0, total);
  } else {
    // Only the changed middle is told: unchanged slots keep their widgets.
    const guint old_total = old_layout->total();
    // Prefix and suffix together may not exceed the shorter list; otherwise one slot would be
    // counted twice and the unsigned subtractions below would wrap.
    const guint common = std::min(old_total, total);
    guint prefix = 0;
    while (prefix < common) {
      GObject* a = object_in(*old_layout, old_objects, old_shown, prefix);
      // A null object never counts as unchanged, so a slot without an object ends the common part.
      if (a == nullptr || a != object_in(*s.layout, s.objects, s.shown, prefix)) break;
      ++prefix;
    }
    guint suffix = 0;
    while (suffix < common - prefix) {
      GObject* a = object_in(*old_layout, old_objects, old_shown, old_total - 1 - suffix);
      if (a == nullptr || a != object_in(*s.layout, s.objects, s.shown, total - 1 - suffix)) break;
      ++suffix;
    }
    // With 12 old and 16 new slots, a prefix of 4 and a suffix of 3, this reports position 4, 5
    // removed and 9 added. When the two parts cover both lists nothing changed, and no signal is
    // sent.
    if (prefix + suffix != old_total || prefix + suffix != total)
      g_list_model_items_changed(G_LIST_MODEL(model), prefix, old_total - prefix - suffix, total - prefix - suffix);
  }
  // Comes after items-changed because these positions belong to the new layout, which listeners
  // know only from then on.
  for (std::uint32_t g : refilled)
    if (g < s.layout->groups().size())
      gtk_selection_model_selection_changed(GTK_SELECTION_MODEL(model), s.layout->heading_slot(g), columns);
}

// The items of the item slots in the range, plus the whole group of a heading that starts or ends
// it: a collapsed group's items are taken only through its own heading.
GtkBitset* items_in_slots(ModelState& s, guint position, guint count) {
  GtkBitset* items = gtk_bitset_new_empty();
  if (!s.layout) return items;
  // The count is cut so that position + count cannot wrap; callers may pass G_MAXUINT for "to the
  // end".
  guint end = std::min<guint>(s.layout->total(), position + std::min<guint>(count, G_MAXUINT - position));
  for (guint slot = position; slot < end; ++slot) {
    auto info = tw::slot_info(*s.layout, slot);
    if (info && info->kind == SlotClass::Item) gtk_bitset_add(items, info->item);
  }
  const guint last = count == 0 ? position : position + std::min<guint>(count - 1, G_MAXUINT - position);
  // A heading in the middle of the range adds nothing itself: the items of an expanded group are
  // reached through their own slots. For a single slot both ends are the same, and adding a group
  // twice does no harm in a bitset.
  for (guint slot : {position, last}) {
    auto info = tw::slot_info(*s.layout, slot);
    if (!info || info->kind != SlotClass::Heading) continue;
    const SlotGroup& g = s.layout->groups()[info->group];
    gtk_bitset_add_range(items, g.start, g.end - g.start);
  }
  return items;
}

}  // namespace

}  // namespace tw

using tw::st;

// Slots and items are unrelated types, so the common base is the most that can be promised.
static GType gs_get_item_type(GListModel*) { return G_TYPE_OBJECT; }
static guint gs_get_n_items(GListModel* list) {
  auto& s = st(TW_GROUPED_SELECTION(list));
  return s.layout ? s.layout->total() : 0;
}
// Returns a new reference, as GListModel requires, or null past the end. Items come from shown and
// not from the inner model, which may already have changed while this layout is still the one on
// display.
static gpointer gs_get_item(GListModel* list, guint position) {
  auto& s = st(TW_GROUPED_SELECTION(list));
  if (!s.layout) return nullptr;
  auto info = tw::slot_info(*s.layout, position);
  if (!info || info->group >= s.objects.size()) return nullptr;
  GroupObjects& o = s.objects[info->group];
  switch (info->kind) {
    case tw::SlotClass::Heading: return g_object_ref(o.heading.get());
    case tw::SlotClass::HeadingRowFiller:
      return info->offset < o.row_fillers.size() ? g_object_ref(o.row_fillers[info->offset].get()) : nullptr;
    case tw::SlotClass::Item:
      return info->item < s.shown.size() && s.shown[info->item] ? g_object_ref(s.shown[info->item].get()) : nullptr;
    case tw::SlotClass::Filler:
      return info->offset < o.trailing.size() ? g_object_ref(o.trailing[info->offset].get()) : nullptr;
  }
  return nullptr;
}

static void tw_grouped_selection_list_init(GListModelInterface* iface) {
  iface->get_item_type = gs_get_item_type;
  iface->get_n_items = gs_get_n_items;
  iface->get_item = gs_get_item;
}

// Items ask the inner model; a heading and its row fillers answer with the group's filled flag, so
// the whole heading row looks alike. Trailing fillers are never selected.
static gboolean gs_is_selected(GtkSelectionModel* model, guint position) {
  auto& s = st(TW_GROUPED_SELECTION(model));
  if (!s.layout) return FALSE;
  auto info = tw::slot_info(*s.layout, position);
  if (!info) return FALSE;
  if (info->kind == tw::SlotClass::Item) return tw::inner_selected(s, info->item);
  if (info->kind == tw::SlotClass::Heading || info->kind == tw::SlotClass::HeadingRowFiller)
    return info->group < s.filled.size() && s.filled[info->group];
  return FALSE;
}

// Checks slot by slot, since a run of items can be broken by headings and fillers. The caller owns
// the returned bitset.
static GtkBitset* gs_get_selection_in_range(GtkSelectionModel* model, guint position, guint n) {
  GtkBitset* out = gtk_bitset_new_empty();
  auto& s = st(TW_GROUPED_SELECTION(model));
  if (!s.layout) return out;
  guint end = std::min<guint>(s.layout->total(), position + std::min<guint>(n, G_MAXUINT - position));
  for (guint slot = position; slot < end; ++slot)
    if (gs_is_selected(model, slot)) gtk_bitset_add(out, slot);
  return out;
}

// Takes item slots only; a heading returns FALSE here, and its group is selected through
// select_in_group. The item becomes the anchor for later range selections.
static gboolean gs_select_item(GtkSelectionModel* model, guint position, gboolean unselect_rest) {
  auto& s = st(TW_GROUPED_SELECTION(model));
  auto info = s.layout ? tw::slot_info(*s.layout, position) : std::nullopt;
  if (!info || info->kind != tw::SlotClass::Item) return FALSE;
  s.anchor = info->item;
  return gtk_selection_model_select_item(s.items.get(), info->item, unselect_rest);
}

static gboolean gs_unselect_item(GtkSelectionModel* model, guint position) {
  auto& s = st(TW_GROUPED_SELECTION(model));
  auto info = s.layout ? tw::slot_info(*s.layout, position) : std::nullopt;
  if (!info || info->kind != tw::SlotClass::Item) return FALSE;
  s.anchor = info->item;
  return gtk_selection_model_unselect_item(s.items.get(), info->item);
}

// Adds the item positions from lo to hi (inclusive) that lie in expanded groups.
static void add_shown_items(const tw::GroupSlots& layout, GtkBitset* items, std::uint32_t lo, std::uint32_t hi) {
  for (const tw::SlotGroup& g : layout.groups()) {
    // The sum is made in 64 bits so that hi + 1 cannot wrap to 0. With groups 0 to 3, 3 to 5
    // (collapsed) and 5 to 9, end exclusive, lo 1 and hi 6 add items 1, 2, 5 and 6.
    const std::uint32_t from = std::max(lo, g.start), to = std::uint32_t(std::min<std::uint64_t>(std::uint64_t(hi) + 1, g.end));
    if (!g.collapsed && from < to) gtk_bitset_add_range(items, from, to - from);
  }
}

// Takes over items and releases it, so callers must not use the bitset afterwards. The mask says
// which items may change: the full range clears the rest, while items used as its own mask only
// adds.
static gboolean gs_set_items(ModelState& s, GtkBitset* items, bool unselect_rest) {
  gboolean ok;
  if (unselect_rest) {
    GtkBitset* mask = gtk_bitset_new_range(0, g_list_model_get_n_items(G_LIST_MODEL(s.items.get())));
    ok = gtk_selection_model_set_selection(s.items.get(), items, mask);
    gtk_bitset_unref(mask);
  } else {
    ok = gtk_selection_model_set_selection(s.items.get(), items, items);
  }
  gtk_bitset_unref(items);
  return ok;
}

// Unlike gs_select_item, range selection leaves the anchor where it is.
static gboolean gs_select_range(GtkSelectionModel* model, guint position, guint n, gboolean unselect_rest) {
  auto& s = st(TW_GROUPED_SELECTION(model));
  return gs_set_items(s, tw::items_in_slots(s, position, n), unselect_rest);
}

static gboolean gs_unselect_range(GtkSelectionModel* model, guint position, guint n) {
  auto& s = st(TW_GROUPED_SELECTION(model));
  GtkBitset* mask = tw::items_in_slots(s, position, n);
  // A range of fillers alone touches no item, so the inner model is not asked and FALSE is
  // returned.
  if (gtk_bitset_is_empty(mask)) {
    gtk_bitset_unref(mask);
    return FALSE;
  }
  GtkBitset* none = gtk_bitset_new_empty();
  gboolean ok = gtk_selection_model_set_selection(s.items.get(), none, mask);
  gtk_bitset_unref(none);
  gtk_bitset_unref(mask);
  return ok;
}

// Goes straight to the inner model, so items in collapsed groups are included though they have no
// slot of their own.
static gboolean gs_select_all(GtkSelectionModel* model) {
  return gtk_selection_model_select_all(st(TW_GROUPED_SELECTION(model)).items.get());
}
static gboolean gs_unselect_all(GtkSelectionModel* model) {
  return gtk_selection_model_unselect_all(st(TW_GROUPED_SELECTION(model)).items.get());
}

// Selected and mask in slots become the same in items; headings and fillers take no part.
static gboolean gs_set_selection(GtkSelectionModel* model, GtkBitset* selected, GtkBitset* mask) {
  auto& s = st(TW_GROUPED_SELECTION(model));
  if (!s.layout) return FALSE;
  GtkBitset* items_selected = gtk_bitset_new_empty();
  GtkBitset* items_mask = gtk_bitset_new_empty();
  GtkBitsetIter iter;
  guint slot;
  // The bitset is walked in ascending order, so the loop can stop at the first slot past the end.
  for (bool ok = gtk_bitset_iter_init_first(&iter, mask, &slot); ok && slot < s.layout->total();
       ok = gtk_bitset_iter_next(&iter, &slot)) {
    auto info = tw::slot_info(*s.layout, slot);
    if (!info || info->kind != tw::SlotClass::Item) continue;
    gtk_bitset_add(items_mask, info->item);
    // Slots in selected but outside the mask are ignored, as the GTK contract asks.
    if (gtk_bitset_contains(selected, slot)) gtk_bitset_add(items_selected, info->item);
  }
  gboolean result = gtk_selection_model_set_selection(s.items.get(), items_selected, items_mask);
  gtk_bitset_unref(items_selected);
  gtk_bitset_unref(items_mask);
  return result;
}

static void tw_grouped_selection_selection_init(GtkSelectionModelInterface* iface) {
  iface->is_selected = gs_is_selected;
  iface->get_selection_in_range = gs_get_selection_in_range;
  iface->select_item = gs_select_item;
  iface->unselect_item = gs_unselect_item;
  iface->select_range = gs_select_range;
  iface->unselect_range = gs_unselect_range;
  iface->select_all = gs_select_all;
  iface->unselect_all = gs_unselect_all;
  iface->set_selection = gs_set_selection;
}

namespace tw {

// Builds the model and lays it out before connecting, so the handlers find a finished layout.
// Items, titles and the collapsed set must be in place before do_lay_out, which reads them. The
// caller owns the returned reference.
TwGroupedSelection* GroupedSelection::create(GtkSelectionModel* items, GroupTitles titles, CollapsedGroups collapsed,
                                             std::uint32_t columns, bool inline_headings) {
  auto* model = TW_GROUPED_SELECTION(g_object_new(TW_TYPE_GROUPED_SELECTION, nullptr));
  ModelState& s = st(model);
  s.inline_headings = inline_headings;
  if (s.items) g_error("a new model has no items yet");
  s.items = share(items);
  s.titles = std::move(titles);
  // Without a shared set the model gets one of its own, so the code can use s.collapsed without a
  // null check.
  s.collapsed = collapsed ? std::move(collapsed) : std::make_shared<std::unordered_set<std::string>>();
  do_lay_out(model, columns, false);
  // The handlers hold the model weakly; a strong reference in its own connection would keep it
  // from being freed.
  auto weak = std::make_shared<WeakObject<TwGroupedSelection>>(model);
  s.items_changed = connect(items, "items-changed", [weak](GListModel*, guint position, guint removed, guint added) {
    Ref<TwGroupedSelection> m = weak->lock();
    if (!m) {
      g_debug("Failed to upgrade `model`");
      return;
    }
    // The anchor follows its item, and goes with it.
    std::optional<std::uint32_t>& anchor = st(m.get()).anchor;
    // With position 4, 2 removed and 5 added, anchor 10 becomes 10 - 2 + 5 = 13, while anchor 5
    // was among the removed items and is cleared. An insertion right at the anchor pushes it along
    // with its item.
    if (anchor && *anchor >= position) {
      if (*anchor - position < removed)
        anchor.reset();
      else
        *anchor = *anchor - removed + added;
    }
    // Laid out in the same turn, so a selection made right after the change reaches its item.
    do_lay_out(m.get(), st(m.get()).layout ? st(m.get()).layout->columns() : 1, true);
  });
  s.selection_changed = connect(items, "selection-changed", [weak](GtkSelectionModel*, guint position, guint count) {
    Ref<TwGroupedSelection> m = weak->lock();
    if (!m) {
      g_debug("Failed to upgrade `model`");
      return;
    }
    ModelState& ms = st(m.get());
    if (!ms.layout) return;
    auto* selection = GTK_SELECTION_MODEL(m.get());
    // Headings are reported on their own: a collapsed group's items have no slots, yet their
    // selection can change how its heading looks.
    for (std::uint32_t g : refresh_filled(m.get()))
      gtk_selection_model_selection_changed(selection, ms.layout->heading_slot(g), ms.layout->columns());
    // The item range becomes the slot range from its first to its last item, headings and fillers
    // between them included. A count of 0 is kept out because position + count - 1 could wrap.
    if (count > 0) {
      auto first = ms.layout->slot_of_item(position);
      auto last = ms.layout->slot_of_item(position + count - 1);
      if (first && last && *last >= *first) {
        gtk_selection_model_selection_changed(selection, *first, *last - *first + 1);
        return;
      }
    }
    // When an end of the range has no slot, the whole list is reported: more than needed, but no
    // visible change is missed.
    guint total = ms.layout->total();
    if (total > 0) gtk_selection_model_selection_changed(selection, 0, total);
  });
  return model;
}

void GroupedSelection::lay_out(TwGroupedSelection* model, std::uint32_t columns) { do_lay_out(model, columns, true); }

// Returns a copy, which later layouts do not alter.
std::optional<GroupSlots> GroupedSelection::groups(TwGroupedSelection* model) { return st(model).layout; }

std::optional<std::uint32_t> GroupedSelection::slot_of_item(TwGroupedSelection* model, std::uint32_t item) {
  return st(model).layout ? st(model).layout->slot_of_item(item) : std::nullopt;
}

std::optional<std::uint32_t> GroupedSelection::item_at_slot(TwGroupedSelection* model, std::uint32_t slot) {
  auto& s = st(model);
  auto info = s.layout ? tw::slot_info(*s.layout, slot) : std::nullopt;
  if (!info || info->kind != SlotClass::Item) return std::nullopt;
  return info->item;
}

// Selects a group as a click on its heading would: plain replaces the selection, additive adds to
// it, and extend reaches from the anchor to the group. The group's own items are taken even when
// it is collapsed.
void GroupedSelection::select_in_group(TwGroupedSelection* model, std::uint32_t group, bool additive, bool extend) {
  auto& s = st(model);
  if (!s.layout || group >= s.layout->groups().size()) return;
  const SlotGroup& g = s.layout->groups()[group];
  GtkBitset* items = gtk_bitset_new_range(g.start, g.end - g.start);
  // Items of collapsed groups between the anchor and the group stay as they are.
  if (extend && s.anchor) add_shown_items(*s.layout, items, std::min(*s.anchor, g.start), std::max(*s.anchor, g.end - 1));
  // Extending leaves the anchor alone, so repeated extensions start from the same item.
  if (!extend) s.anchor = g.start;
  // Control on a wholly selected group takes it out of the selection.
  if (additive && !extend) {
    bool all = true;
    for (std::uint32_t p = g.start; all && p < g.end; ++p) all = inner_selected(s, p);
    if (all) {
      GtkBitset* none = gtk_bitset_new_empty();
      gtk_selection_model_set_selection(s.items.get(), none, items);
      gtk_bitset_unref(none);
      gtk_bitset_unref(items);
      return;
    }
  }
  // Hands items over; gs_set_items releases the bitset.
  gs_set_items(s, items, !additive);
}

// Positions are items and may come in either order. Items in collapsed groups are left out, and
// the anchor does not move.
void GroupedSelection::select_item_range(TwGroupedSelection* model, std::uint32_t a, std::uint32_t b,
                                         bool unselect_rest) {
  auto& s = st(model);
  GtkBitset* items = gtk_bitset_new_empty();
  if (s.layout) add_shown_items(*s.layout, items, std::min(a, b), std::max(a, b));
  gs_set_items(s, items, unselect_rest);
}

// The pointer is borrowed and holds as long as the model keeps the slot, which a later layout may
// end.
TwGroupSlot* GroupedSelection::heading_slot(TwGroupedSelection* model, std::uint32_t group) {
  auto& s = st(model);
  return group < s.objects.size() ? s.objects[group].heading.get() : nullptr;
}

void GroupedSelection::set_collapsed(TwGroupedSelection* model, const std::string& key, bool collapsed) {
  auto& s = st(model);
  if (s.inline_headings) return;
  // insert and erase both change the set and tell whether anything changed, so a request for the
  // present state costs no new layout.
  if (collapsed ? !s.collapsed->insert(key).second : s.collapsed->erase(key) == 0) return;
  do_lay_out(model, s.layout ? s.layout->columns() : 1, true);
}

void GroupedSelection::set_all_collapsed(TwGroupedSelection* model, bool collapsed) {
  auto& s = st(model);
  if (s.inline_headings) return;
  // Expanding all also forgets groups that are not listed now.
  s.collapsed->clear();
  // After the clear above, just the groups of the present layout are recorded as collapsed.
  if (collapsed && s.layout)
    for (const SlotGroup& g : s.layout->groups()) s.collapsed->insert(g.key);
  do_lay_out(model, s.layout ? s.layout->columns() : 1, true);
}

bool GroupedSelection::inline_headings(TwGroupedSelection* model) { return st(model).inline_headings; }
std::optional<std::uint32_t> GroupedSelection::anchor(TwGroupedSelection* model) { return st(model).anchor; }
void GroupedSelection::set_anchor(TwGroupedSelection* model, std::optional<std::uint32_t> anchor) {
  st(model).anchor = anchor;
}

namespace group_slot {

Kind kind(TwGroupSlot* slot) { return slot->state->kind; }
const std::string& key(TwGroupSlot* slot) { return slot->state->key; }

// Looks the group up by key, because its number can shift with each layout and the slot does not
// store it. None when the model is gone or no longer has the key.
std::optional<std::uint32_t> group_index(TwGroupSlot* slot) {
  Ref<TwGroupedSelection> model = slot->state->model.lock();
  if (!model || !st(model.get()).layout) return std::nullopt;
  const auto& groups = st(model.get()).layout->groups();
  for (std::uint32_t i = 0; i < groups.size(); ++i)
    if (groups[i].key == slot->state->key) return i;
  return std::nullopt;
}

// A heading returns itself and a row filler finds the heading through the model. Trailing fillers
// belong to no heading row and give null.
TwGroupSlot* heading(TwGroupSlot* slot) {
  if (slot->state->kind == Kind::Heading) return slot;
  if (slot->state->kind != Kind::HeadingRowFiller) return nullptr;
  Ref<TwGroupedSelection> model = slot->state->model.lock();
  auto index = group_index(slot);
  return model && index ? GroupedSelection::heading_slot(model.get(), *index) : nullptr;  // the model holds it
}

TwGroupedSelection* model(TwGroupSlot* slot) {
  Ref<TwGroupedSelection> m = slot->state->model.lock();
  return m.get();  // the view that shows the slot holds the model
}

namespace {

// Sets a flag on every slot of the slot's heading row (the heading and its fillers).
void set_row_flag(TwGroupSlot* slot, bool SlotState::*flag, int prop, bool on) {
  // Starts with the slot alone, so a slot whose model is gone, or which is no longer laid out,
  // still takes the flag.
  std::vector<TwGroupSlot*> row{slot};
  // A heading marks its own row: a later group with the same key has a heading of its own.
  const bool heading = slot->state->kind == group_slot::Kind::Heading;
  if (Ref<TwGroupedSelection> model = slot->state->model.lock())
    for (GroupObjects& o : st(model.get()).objects)
      if (o.heading && (heading ? o.heading.get() == slot : o.heading->state->key == slot->state->key)) {
        // Replaces the list, slot included, with the heading and its fillers, so that the row
        // lights up as one box whichever of its slots the pointer is on.
        row = {o.heading.get()};
        for (auto& f : o.row_fillers) row.push_back(f.get());
        break;
      }
  for (TwGroupSlot* s : row) {
    if (s->state->*flag == on) continue;
    s->state->*flag = on;
    g_object_notify_by_pspec(G_OBJECT(s), slot_props[prop]);
  }
}

}  // namespace

void set_hovered(TwGroupSlot* slot, bool hovered) { set_row_flag(slot, &SlotState::hovered, PROP_HOVERED, hovered); }
void set_focused(TwGroupSlot* slot, bool focused) { set_row_flag(slot, &SlotState::focused, PROP_FOCUSED, focused); }
bool hovered(TwGroupSlot* slot) { return slot->state->hovered; }

// Works on headings alone. The flag is not written here: the model changes its set of keys and the
// new layout then sets it, which keeps the set the one source of the state.
void set_collapsed(TwGroupSlot* slot, bool collapsed) {
  if (slot->state->kind != Kind::Heading) return;
  if (Ref<TwGroupedSelection> model = slot->state->model.lock()) {
    GroupedSelection::set_collapsed(model.get(), slot->state->key, collapsed);
  }
}

}  // namespace group_slot

}  // namespace tw
