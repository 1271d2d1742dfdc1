/*
 * Decides what the drag icon says over each drop spot, and scrolls a view while the pointer rests
 * near its top or bottom edge. Each motion goes through update_drop_hint, which names the place,
 * settles the action code and hands a hint to the icon. When the default action is not yet known,
 * the hint stays hidden and finish_default_hint supplies it once the answer arrives. Both jobs
 * keep their state in one record attached to the window's widget, and end_drop_hover clears the
 * hover and stops the scrolling.
 */
#include "tw-app/window/file_drop/drop_hint.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_drop/item_drag.hpp"
#include "tw-app/window/file_drop/targets.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/recycle_bin/recycle_bin.hpp"

namespace tw {

namespace {

std::string_view as_folder(std::string_view address) {
  if (address.size() > 1 && address.ends_with('/')) address.remove_suffix(1);
  return address;
}

// One running scroll. The strong reference keeps the scroller alive until stop_autoscroll, and the
// speed cell is shared with the timer, so a new speed takes effect at the next tick.
struct AutoscrollRun {
  Ref<GtkScrolledWindow> scroller;
  std::shared_ptr<double> speed;
  guint timer = 0;
};

struct HintState {
  std::optional<DropHover> hover;
  // The default action of one folder and drop, worked out once; ByDefault while it runs.
  std::string default_folder;
  // Tells this drop from a later one over the same folder. Held weakly, so the record does not
  // prolong the drop.
  WeakObject<GdkDrop> default_drop;
  DropActionCode default_result = DropActionCode::ByDefault;
  // True with a result of ByDefault means that the question was asked and is still unanswered.
  bool has_default = false;
  std::optional<AutoscrollRun> autoscroll;
  // The last place title of this hover: a title reads the mounts, too slow for every motion.
  std::optional<std::pair<std::string, std::string>> titled;
};

constexpr const char* kHintKey = "tw-drop-hint-state";

// Makes the record at first use; the widget owns it from then on. It stays at one address, so
// references to it last as long as the widget does.
HintState& state_of(BrowserWindow& window) {
  auto* state = static_cast<HintState*>(g_object_get_data(G_OBJECT(window.widget()), kHintKey));
  if (state == nullptr) {
    state = new HintState;
    g_object_set_data_full(G_OBJECT(window.widget()), kHintKey, state, +[](gpointer p) {
      auto* s = static_cast<HintState*>(p);
      // A live timer is removed along with the record, which holds its id.
      if (s->autoscroll && s->autoscroll->timer != 0) g_source_remove(s->autoscroll->timer);
      delete s;
    });
  }
  return *state;
}

}  // namespace

// Gives the hint for a hover, or none when there is nothing to say or the default action is still
// being worked out. In that last case it also starts the question, once per folder and drop.
std::optional<DragHint> drop_hint_content(BrowserWindow& window, const DropHover& hover) {
  const DraggedItemsFacts facts = dragged_items_facts();
  const bool folder = hover.destination.kind == DropDestination::Kind::Folder;
  DropActionCode code = hover.code;
  // Items from the recycle bin are moved whatever the device, so the question is not needed.
  if (code == DropActionCode::ByDefault && folder && facts.from_recycle_bin) {
    code = DropActionCode::Move;
  } else if (code == DropActionCode::ByDefault && !folder) {
    code = DropActionCode::Copy;
  } else if (code == DropActionCode::ByDefault) {
    Ref<GdkDrop> drop = hover.drop.lock();
    if (!drop) return std::nullopt;
    HintState& state = state_of(window);
    const std::string& address = hover.destination.address;
    if (state.has_default && state.default_folder == address && state.default_drop.lock().get() == drop.get()) {
      code = state.default_result;
      // Already asked: later motions wait for the answer and do not ask again.
      if (code == DropActionCode::ByDefault) return std::nullopt;
    } else {
      // All four fields are set before asking, because finish_default_hint accepts only an answer
      // that matches them.
      state.has_default = true;
      state.default_folder = address;
      state.default_drop = WeakObject<GdkDrop>(drop.get());
      state.default_result = DropActionCode::ByDefault;
      WeakObject<GdkDrop> weak_drop(drop.get());
      default_drop_action(window, DropActionCode::ByDefault, dragged_uris(), address,
                          [weak_drop, address](BrowserWindow& w, DropActionCode answer) {
                            if (Ref<GdkDrop> d = weak_drop.lock()) finish_default_hint(w, d.get(), address, answer);
                          });
      return std::nullopt;
    }
  }
  const std::optional<DragHintKind> kind = drop_label_kind(code, hover.destination, facts);
  if (!kind) return std::nullopt;
  return DragHint{hover.place, *kind};
}

DraggedItemsFacts dragged_items_facts_of(const std::vector<std::string>& uris) {
  DraggedItemsFacts facts;
  std::optional<std::string> common;
  bool one_parent = !uris.empty();
  for (const std::string& uri : uris) {
    const std::optional<std::string> parent = parent_location(uri);
    if (!parent) {
      // An item without a parent rules out a common folder, even if the others agree.
      one_parent = false;
    } else if (!common) {
      common = std::string(as_folder(*parent));
    } else if (*common != as_folder(*parent)) {
      one_parent = false;
    }
    facts.from_recycle_bin = facts.from_recycle_bin || is_top_level_trash_item(uri);
    facts.archive_copies = facts.archive_copies || is_archive_copy(uri);
  }
  if (one_parent) facts.source_folder = common;
  return facts;
}

// Worked out once per drag and kept by its generation, since every motion asks for it.
DraggedItemsFacts dragged_items_facts() {
  struct Cache {
    std::uint64_t generation = 0;
    bool filled = false;
    DraggedItemsFacts facts;
  };
  thread_local Cache cache;
  // `filled` is needed because the cache starts at generation 0, which could equal the real one
  // before anything was worked out.
  if (!cache.filled || cache.generation != dragged_generation()) {
    cache.facts = dragged_items_facts_of(dragged_uris());
    cache.generation = dragged_generation();
    cache.filled = true;
  }
  return cache.facts;
}

// Expects a settled code. update_drop_hint turns Refuse away and drop_hint_content resolves
// ByDefault, because over a folder whatever is not Copy or Link ends as Move.
std::optional<DragHintKind> drop_label_kind(DropActionCode code, const DropDestination& destination,
                                            const DraggedItemsFacts& facts) {
  const int a = int(code);
  // Codes 0 and 1 ask with a menu, so there is no action to announce yet.
  if (a < 2) return std::nullopt;
  using Kind = DropDestination::Kind;
  switch (destination.kind) {
    case Kind::Folder:
      if (facts.from_recycle_bin) return DragHintKind::Move;
      if (code == DropActionCode::Copy) return DragHintKind::Copy;
      if (code == DropActionCode::Link) {
        // No link is announced for copies taken out of an archive.
        if (facts.archive_copies) return std::nullopt;
        return DragHintKind::Link;
      }
      // Moving items into the folder they are in does nothing worth saying.
      if (facts.source_folder && as_folder(*facts.source_folder) == as_folder(destination.address)) return std::nullopt;
      return DragHintKind::Move;
    case Kind::SidebarPlace:
      if (facts.from_recycle_bin) return DragHintKind::Move;
      if (code == DropActionCode::Copy) return DragHintKind::Copy;
      if (code == DropActionCode::Move) return DragHintKind::Move;
      if (code == DropActionCode::Link) return DragHintKind::Link;
      return std::nullopt;
    case Kind::RecycleBin:
      if (facts.from_recycle_bin) return std::nullopt;
      // The code does not matter here: ByDefault over the bin was turned into Copy by
      // drop_hint_content, and still reads as Move.
      return DragHintKind::Move;
    case Kind::QuickAccessPin:
    case Kind::Program:
    case Kind::NewTab: return std::nullopt;
  }
  return std::nullopt;
}

// Gives the name the hint uses. A sidebar entry's own name comes first, then the title of the
// folder or bin; a pin or another kind of target has none.
std::optional<std::string> drop_hint_place(BrowserWindow& window, const DropSpot& spot) {
  if (spot.pin) return std::nullopt;
  if (spot.sidebar_name) return *spot.sidebar_name;
  const DropDestination destination = drop_destination_of_spot(spot);
  std::string address;
  if (destination.kind == DropDestination::Kind::Folder) address = destination.address;
  else if (destination.kind == DropDestination::Kind::RecycleBin) address = "trash:///";
  else return std::nullopt;
  std::optional<std::pair<std::string, std::string>>& titled = state_of(window).titled;
  // Looked up again only when the address changes, so moving about within one folder costs a
  // single lookup.
  if (!titled || titled->first != address) titled.emplace(address, location_home_title(location_environment(window), address));
  return titled->second;
}

// Called with the current spot on motion. Whatever rules a hint out, such as no spot or a drag
// from another program, also hides the one now shown.
void update_drop_hint(BrowserWindow& window, const std::optional<DropSpot>& spot, GdkDrop* drop,
                      DropActionCode code) {
  HintState& state = state_of(window);
  // Only local drags have an icon of ours; the secondary button's drops always ask.
  const bool possible = drop != nullptr && gdk_drop_get_drag(drop) != nullptr && !is_own_secondary_drag(drop) &&
                        spot && code != DropActionCode::Refuse;
  std::optional<DragHint> hint;
  // Cleared first, so a late default answer finds no hover and cannot bring back a hint for a spot
  // already left.
  state.hover.reset();
  if (possible) {
    const std::optional<std::string> place = drop_hint_place(window, *spot);
    // Without a name there is neither hint nor hover.
    if (place && !place->empty()) {
      DropHover hover{*place, drop_destination_of_spot(*spot), WeakObject<GdkDrop>(drop), code};
      hint = drop_hint_content(window, hover);
      // Kept also while the default action is worked out, for its answer.
      state.hover = std::move(hover);
    }
  }
  // Called with none as well, which hides the row.
  set_drag_hint(hint);
}

void finish_default_hint(BrowserWindow& window, GdkDrop* drop, const std::string& folder, DropActionCode code) {
  HintState& state = state_of(window);
  // Drops outdated answers: if the pointer went from folder A to B while A's question ran, the
  // record names B and A's answer is ignored.
  if (!state.has_default || state.default_folder != folder || state.default_drop.lock().get() != drop) return;
  // Kept even when the pointer is elsewhere, so that returning to this folder with the same drop
  // shows the hint at once.
  state.default_result = code;
  if (!state.hover || state.hover->destination.kind != DropDestination::Kind::Folder ||
      state.hover->destination.address != folder || state.hover->code != DropActionCode::ByDefault ||
      state.hover->drop.lock().get() != drop)
    return;
  // Goes through the same path as a motion, which now finds the stored answer.
  set_drag_hint(drop_hint_content(window, *state.hover));
}

// The stored default action may stay, as it is used only for the very same drop.
void end_drop_hover(BrowserWindow& window) {
  state_of(window).hover.reset();
  // Mounts may come and go before the next hover.
  state_of(window).titled.reset();
  set_drag_hint(std::nullopt);
  stop_autoscroll(window);
}

// Speed in scroll units per tick, negative for up. It grows from 0 at the inner rim of a 40-pixel
// band to 24 at the edge: y = 30 gives -24 * 10/40 = -6, and 10 pixels above the bottom gives 24 *
// 30/40 = 18.
double autoscroll_speed(double y, double height) {
  constexpr double kBand = 40, kFull = 24;
  // At 80 or less the two bands would cover the whole height and leave no place to rest.
  if (height <= 80) return 0;
  // A pointer beyond the edge counts as on it, so the speed never passes 24.
  if (y < kBand) return -kFull * std::min(1.0, std::max(0.0, (kBand - std::max(y, 0.0)) / kBand));
  if (y > height - kBand) return kFull * std::min(1.0, std::max(0.0, (kBand - std::max(height - y, 0.0)) / kBand));
  return 0;
}

void stop_autoscroll(BrowserWindow& window) {
  HintState& state = state_of(window);
  if (!state.autoscroll) return;
  // The run holds its scroller, so its timer is live until removed here.
  if (state.autoscroll->timer != 0 && !g_source_remove(state.autoscroll->timer))
    g_error("the drop autoscroll's timer was already gone");
  // Comes after the timer is removed, since it releases the reference that keeps the scroller
  // alive for it.
  state.autoscroll.reset();
}

// Starts, adjusts or stops the scroll for a pointer at `y` in the widget's own coordinates.
// Without a given scroller, the widget itself or its nearest scrolled ancestor is used.
void autoscroll_step(BrowserWindow& window, GtkWidget* widget, double y, GtkWidget* scroller) {
  if (widget == nullptr) return;
  if (scroller == nullptr)
    scroller = GTK_IS_SCROLLED_WINDOW(widget) ? widget : gtk_widget_get_ancestor(widget, GTK_TYPE_SCROLLED_WINDOW);
  if (scroller == nullptr) return;
  const graphene_point_t point = GRAPHENE_POINT_INIT(0.f, float(y));
  graphene_point_t in_scroller;
  // The bands belong to the visible frame, so `y` is converted first; in a long list the widget's
  // own `y` may lie far beyond the scroller's height.
  if (!gtk_widget_compute_point(widget, scroller, &point, &in_scroller)) return;
  const double speed = autoscroll_speed(in_scroller.y, gtk_widget_get_height(scroller));
  HintState& state = state_of(window);
  if (std::abs(speed) < std::numeric_limits<double>::epsilon()) return stop_autoscroll(window);
  // Over the same scroller only the speed changes. Restarting the timer at each motion would keep
  // pushing the next tick away.
  if (state.autoscroll && GTK_WIDGET(state.autoscroll->scroller.get()) == scroller) {
    *state.autoscroll->speed = speed;
    return;
  }
  // The pointer is over another scroller or none was running, so an old run ends before its record
  // is overwritten.
  stop_autoscroll(window);
  auto cell = std::make_shared<double>(speed);
  // What the timer owns. Its scroller is weak because the run already holds the strong reference.
  struct Tick {
    WeakObject<GtkScrolledWindow> scroller;
    std::shared_ptr<double> speed;
  };
  auto* tick = new Tick{WeakObject<GtkScrolledWindow>(GTK_SCROLLED_WINDOW(scroller)), cell};
  // A tick every 30 ms, so full speed is about 24 / 0.03 = 800 units a second.
  const guint timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, 30,
      [](gpointer data) -> gboolean {
        auto* t = static_cast<Tick*>(data);
        Ref<GtkScrolledWindow> s = t->scroller.lock();
        if (!s) {
          g_debug("Failed to upgrade `scroller`");
          return G_SOURCE_REMOVE;
        }
        GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(s.get());
        const double lower = gtk_adjustment_get_lower(adjustment);
        // The largest value that still shows a full page: 0 to 1000 with a page of 400 stops at
        // 600. When the content is shorter than the page, the limit is `lower`, as std::clamp
        // needs its bounds in order.
        const double upper = std::max(lower, gtk_adjustment_get_upper(adjustment) - gtk_adjustment_get_page_size(adjustment));
        gtk_adjustment_set_value(adjustment, std::clamp(gtk_adjustment_get_value(adjustment) + *t->speed, lower, upper));
        return G_SOURCE_CONTINUE;
      },
      tick, [](gpointer data) { delete static_cast<Tick*>(data); });
  state.autoscroll = AutoscrollRun{Ref<GtkScrolledWindow>::share(GTK_SCROLLED_WINDOW(scroller)), cell, timer};
}

// Null while nothing scrolls. The pointer is borrowed and lasts only as long as the run.
GtkScrolledWindow* autoscroll_scroller(BrowserWindow& window) {
  const HintState& state = state_of(window);
  return state.autoscroll ? state.autoscroll->scroller.get() : nullptr;
}

// None means no run. A running scroll does not report 0, because autoscroll_step stops it at that
// speed.
std::optional<double> autoscroll_current_speed(BrowserWindow& window) {
  const HintState& state = state_of(window);
  if (!state.autoscroll) return std::nullopt;
  return *state.autoscroll->speed;
}

}  // namespace tw
