/*
 * Keeps a set of reasons per window to have no tooltips, and turns has-tooltip off and on again as
 * that set fills and empties. Going from empty to non-empty walks the widget tree and remembers
 * weakly which widgets were switched off; going back to empty switches just those on again. A
 * listener on GTK's tooltip window catches tooltips shown while quiet and queues another walk.
 * Pointer motion is recorded even when nothing is quiet, because a stale tooltip's anchor is the
 * last known position.
 */
#include "tw-app/window/quiet_tooltips.hpp"

#include <cmath>
#include <cstring>
#include <memory>

#include "tw-app/window/browser_window.hpp"

namespace tw {
namespace {

constexpr const char* kStateKey = "tw-quiet-tooltips";

// A weak reference that can live in a vector.
class WeakWidget {
 public:
  explicit WeakWidget(GtkWidget* widget) { g_weak_ref_init(&ref_, widget); }
  // GLib tracks a GWeakRef by its address, so this object must stay where it was made. Vectors
  // therefore hold it through a unique_ptr.
  WeakWidget(const WeakWidget&) = delete;
  WeakWidget& operator=(const WeakWidget&) = delete;
  ~WeakWidget() { g_weak_ref_clear(&ref_); }
  // A strong reference, or null when the widget is gone.
  GtkWidget* get() { return static_cast<GtkWidget*>(g_weak_ref_get(&ref_)); }

 private:
  GWeakRef ref_{};
};

struct QuietState {
  // Bits from quiet_reason_bit; zero means the tooltips are on.
  std::uint8_t reasons = 0;
  std::vector<std::unique_ptr<WeakWidget>> quieted;
  std::unique_ptr<WeakWidget> watched_tooltip;
  // Source id of the queued re-quiet job, or 0 when none waits. It keeps repeated notifications
  // down to one job.
  guint requiet_idle = 0;
  std::optional<graphene_point_t> pointer;  // last motion over the window's own surface
  std::optional<graphene_point_t> anchor;   // the pointer when a stale tooltip went down
};

// The state is made on first use, even by a plain query, and is not replaced afterwards, so the
// reference holds for the window's life and across calls between these functions.
QuietState& state_of(GtkWindow* window) {
  auto* state = static_cast<QuietState*>(g_object_get_data(G_OBJECT(window), kStateKey));
  if (state == nullptr) {
    state = new QuietState();
    g_object_set_data_full(
        G_OBJECT(window), kStateKey, state, +[](gpointer data) {
          // A re-quiet job still queued finds the window gone and ends itself.
          delete static_cast<QuietState*>(data);
        });
  }
  return *state;
}

void collect(GtkWidget* widget, std::vector<GtkWidget*>& out) {
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    // Leaves out the popover with its whole subtree, so the widgets in it keep their own setting.
    if (GTK_IS_POPOVER(child)) continue;
    if (gtk_widget_get_has_tooltip(child)) out.push_back(child);
    collect(child, out);
  }
}

// Finds only widgets whose has-tooltip is still on. A widget that never had a tooltip is thus not
// recorded, and the later restore cannot give it one.
std::vector<std::unique_ptr<WeakWidget>> silence(GtkWindow* window) {
  std::vector<std::unique_ptr<WeakWidget>> refs;
  for (GtkWidget* w : QuietTooltips::collect_tooltip_widgets(GTK_WIDGET(window))) {
    gtk_widget_set_has_tooltip(w, FALSE);
    refs.push_back(std::make_unique<WeakWidget>(w));
  }
  gtk_widget_trigger_tooltip_query(GTK_WIDGET(window));
  return refs;
}

// GTK keeps this window type out of its public headers, so it is matched by type name among the
// direct children. Null while the window has no such child.
GtkWidget* find_tooltip_window(GtkWindow* window) {
  for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(window)); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (std::strcmp(G_OBJECT_TYPE_NAME(child), "GtkTooltipWindow") == 0) return child;
  }
  return nullptr;
}

void on_tooltip_visible(GObject* tooltip, GParamSpec*, gpointer data) {
  auto* window = static_cast<GtkWindow*>(g_weak_ref_get(static_cast<GWeakRef*>(data)));
  if (window == nullptr) {
    g_debug("Failed to upgrade `window`");
    return;
  }
  QuietState& s = state_of(window);
  if (gtk_widget_get_visible(GTK_WIDGET(tooltip)) && s.reasons != 0 && s.requiet_idle == 0) {
    auto* weak = g_new0(GWeakRef, 1);
    g_weak_ref_init(weak, window);
    // The walk waits for an idle, after the emission of notify::visible has returned, rather than
    // changing tooltips from inside it.
    s.requiet_idle = g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        +[](gpointer d) -> gboolean {
          auto* w = static_cast<GtkWindow*>(g_weak_ref_get(static_cast<GWeakRef*>(d)));
          if (w == nullptr) {
            g_debug("Failed to upgrade `window`");
            return G_SOURCE_REMOVE;
          }
          // Cleared before the walk, so that a tooltip showing from here on can queue a new job.
          state_of(w).requiet_idle = 0;
          QuietTooltips::quiet_again(w);
          g_object_unref(w);
          return G_SOURCE_REMOVE;
        },
        weak,
        +[](gpointer d) {
          g_weak_ref_clear(static_cast<GWeakRef*>(d));
          g_free(d);
        });
  }
  g_object_unref(window);
}

}  // namespace

// The bits do not follow the enum's numbers: StaleTooltip is 3 but has 0x10, PopoverFocus is 4 but
// has 0x08. Shifting 1 by the enum value would swap the two.
std::uint8_t quiet_reason_bit(QuietReason reason) {
  switch (reason) {
    case QuietReason::ItemDrag:
      return 0x01;
    case QuietReason::DropMenu:
      return 0x02;
    case QuietReason::RenameField:
      return 0x04;
    case QuietReason::StaleTooltip:
      return 0x10;
    case QuietReason::PopoverFocus:
      return 0x08;
  }
  return 0;
}

std::vector<GtkWidget*> QuietTooltips::collect_tooltip_widgets(GtkWidget* root) {
  std::vector<GtkWidget*> out;
  if (root == nullptr) return out;
  if (!GTK_IS_POPOVER(root) && gtk_widget_get_has_tooltip(root)) out.push_back(root);
  if (!GTK_IS_POPOVER(root)) collect(root, out);
  return out;
}

// Only the steps from and to an empty set touch widgets. A drag sets 0x01 and silences; a drop
// menu makes it 0x03 and nothing more happens; the drag's end leaves 0x02, still quiet; the menu's
// end gives 0 and restores.
void QuietTooltips::release(GtkWindow* window, QuietReason reason, bool quiet) {
  QuietState& s = state_of(window);
  const std::uint8_t old_set = s.reasons;
  const std::uint8_t bit = quiet_reason_bit(reason);
  const std::uint8_t new_set = quiet ? (old_set | bit) : (old_set & ~bit);
  s.reasons = new_set;
  if (old_set == 0 && new_set != 0) {
    watch_tooltip_window(window);
    s.quieted = silence(window);
  } else if (old_set != 0 && new_set == 0) {
    // Taken out of the state first, so the state lists nothing as quieted while the property
    // changes below notify their listeners.
    std::vector<std::unique_ptr<WeakWidget>> back = std::move(s.quieted);
    s.quieted.clear();
    for (auto& ref : back) {
      if (GtkWidget* w = ref->get()) {
        gtk_widget_set_has_tooltip(w, TRUE);
        g_object_unref(w);
      }
    }
  }
}

void QuietTooltips::quiet_again(GtkWindow* window) {
  QuietState& s = state_of(window);
  if (s.reasons == 0) return;
  // Appended rather than assigned, since the widgets silenced earlier must still be restored.
  for (auto& ref : silence(window)) s.quieted.push_back(std::move(ref));
}

void QuietTooltips::set_all_windows(bool quiet) {
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* l = toplevels; l != nullptr; l = l->next) {
    if (TW_IS_BROWSER_WINDOW(l->data)) release(GTK_WINDOW(l->data), QuietReason::ItemDrag, quiet);
  }
  g_list_free(toplevels);
}

void QuietTooltips::watch_tooltip_window(GtkWindow* window) {
  QuietState& s = state_of(window);
  GtkWidget* tooltip = find_tooltip_window(window);
  // Nothing to listen to yet; the next time the set becomes non-empty tries again.
  if (tooltip == nullptr) return;
  if (s.watched_tooltip) {
    GtkWidget* watched = s.watched_tooltip->get();
    if (watched != nullptr) g_object_unref(watched);
    // Already connected to this one. A second connection would run the handler twice for each
    // change.
    if (watched == tooltip) return;
  }
  s.watched_tooltip = std::make_unique<WeakWidget>(tooltip);
  auto* weak = g_new0(GWeakRef, 1);
  g_weak_ref_init(weak, window);
  g_signal_connect_data(
      tooltip, "notify::visible", G_CALLBACK(on_tooltip_visible), weak,
      +[](gpointer d, GClosure*) {
        g_weak_ref_clear(static_cast<GWeakRef*>(d));
        g_free(d);
      },
      GConnectFlags(0));
}

// The stale reason ends by distance from the anchor. With the anchor at (100, 50), motion to (102,
// 51) sums to 3 and stays quiet, while (102, 52) sums to 4 and releases it. Without an anchor the
// first motion releases it.
void QuietTooltips::track_pointer(GtkWindow* window, double x, double y) {
  QuietState& s = state_of(window);
  s.pointer = GRAPHENE_POINT_INIT(float(x), float(y));
  if ((s.reasons & quiet_reason_bit(QuietReason::StaleTooltip)) == 0) return;
  // Exactly 3 px still counts as resting.
  if (s.anchor && std::abs(x - s.anchor->x) + std::abs(y - s.anchor->y) <= 3.0) return;
  release(window, QuietReason::StaleTooltip, false);
}

std::optional<graphene_point_t> QuietTooltips::anchor(GtkWindow* window) { return state_of(window).anchor; }

void hide_stale_tooltips(GtkWindow* window) {
  QuietState& s = state_of(window);
  if (s.reasons != 0) return;
  GtkWidget* tooltip = find_tooltip_window(window);
  if (tooltip == nullptr || !gtk_widget_get_visible(tooltip)) return;
  QuietTooltips::watch_tooltip_window(window);
  // Empty when no motion was seen yet.
  s.anchor = s.pointer;
  // Quieting switches the tooltips off and queries again, which takes the open one down.
  QuietTooltips::release(window, QuietReason::StaleTooltip, true);
}

void install_stale_tooltip_tracking(GtkWindow* window) {
  GtkEventController* motion = gtk_event_controller_motion_new();
  // In the capture phase the window sees the motion before its children do.
  gtk_event_controller_set_propagation_phase(motion, GTK_PHASE_CAPTURE);
  g_signal_connect(motion, "motion", G_CALLBACK(+[](GtkEventController* c, double x, double y, gpointer) {
                     auto* w = GTK_WINDOW(gtk_event_controller_get_widget(c));
                     // Motion over a popover reaches the window too, in the popover's coordinates.
                     GdkEvent* event = gtk_event_controller_get_current_event(c);
                     if (event == nullptr || gdk_event_get_surface(event) != gtk_native_get_surface(GTK_NATIVE(w))) return;
                     QuietTooltips::track_pointer(w, x, y);
                   }),
                   nullptr);
  gtk_widget_add_controller(GTK_WIDGET(window), motion);
}

std::uint8_t QuietTooltips::reasons(GtkWindow* window) {
  return state_of(window).reasons;
}

// The pointers are borrowed: the references are dropped again here, so use them at once and do not
// store them.
std::vector<GtkWidget*> QuietTooltips::quieted(GtkWindow* window) {
  std::vector<GtkWidget*> out;
  for (auto& ref : state_of(window).quieted) {
    if (GtkWidget* w = ref->get()) {
      out.push_back(w);
      g_object_unref(w);
    }
  }
  return out;
}

}  // namespace tw
