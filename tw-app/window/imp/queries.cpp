// Small questions other parts ask a window, and the parts it shows or hides on request.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/actions/apps.hpp"
#include "tw-app/window/actions/navigation.hpp"
#include "tw-app/window/actions/selection.hpp"
#include "tw-app/window/actions/window_action.hpp"
#include "tw-app/window/folder_size_scan/folder_size_scan.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/folder_pane/selection_tracking.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/actions/side_parts.hpp"
#include "tw-app/window/command_bar/command_bar.hpp"
#include "tw-app/window/share/email_share.hpp"
#include "tw-app/window/queries.hpp"
#include "tw-app/window/selection_hold.hpp"
#include "tw-app/window/search_box/result_location.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/picker/picker_footer.hpp"
#include "tw-app/window/folder_pane/width_class.hpp"
#include "tw-app/window/width_classes/text_scale_layout.hpp"
#include "tw-app/window/width_classes/width_classes.hpp"

namespace tw {

namespace {

// Keeps the selection-dependent commands of a window in step with its active pane, and answers a
// few questions about what the window shows. activate_pane_side points one watch per window at the
// selection model of the newly active pane, and each later change of that model refreshes the
// commands. A hold counter can mute this: the release that ends the last hold runs
// react_to_selection_change once in place of the muted changes. Watch and counter are both stored
// as data on the window's widget, which frees them.
constexpr const char* kSelectionWatchKey = "tw-open-with-selection";

// Without a selection model the count is 0 and the updates still run, so commands left from an
// earlier pane are brought up to date too.
void refresh_open_with(BrowserWindow& window) {
  GtkSelectionModel* selection = active_selection(window);
  std::size_t count = 0;
  if (selection != nullptr) {
    // The bitset comes with a reference of its own, so it is released once its size is read.
    GtkBitset* selected = gtk_selection_model_get_selection(selection);
    count = gtk_bitset_get_size(selected);
    gtk_bitset_unref(selected);
  }
  update_open_with_actions(window, count);
  update_open_action(window, count);
  update_pin_selected_action(window);
  update_result_location_actions(window);
  update_properties_actions(window, count);
  update_share_action(window);
}

// The selection model whose changes refresh the open-with commands.
struct SelectionWatch {
  // Weak, so that watching does not keep a closed pane's model alive.
  WeakObject<GtkSelectionModel> model{nullptr};
  gulong handler = 0;
  // Can be called repeatedly. A model that is already gone took its handler with it, so only a
  // living one is disconnected.
  void stop() {
    if (Ref<GtkSelectionModel> alive = model.lock(); alive && handler != 0) g_signal_handler_disconnect(alive.get(), handler);
    handler = 0;
    model = WeakObject<GtkSelectionModel>(nullptr);
  }
  ~SelectionWatch() { stop(); }
};

// The watch is made at first use and then reused, so a window follows one model at a time.
void watch_selection(BrowserWindow& window, GtkSelectionModel* selection) {
  auto* watch = static_cast<SelectionWatch*>(g_object_get_data(G_OBJECT(window.widget()), kSelectionWatchKey));
  if (watch == nullptr) {
    watch = new SelectionWatch;
    g_object_set_data_full(G_OBJECT(window.widget()), kSelectionWatchKey, watch,
                           +[](gpointer data) { delete static_cast<SelectionWatch*>(data); });
  }
  // Activating the same pane again must not connect a second handler. A model that has gone
  // compares as null here, so a null selection also ends at this point.
  if (watch->model.lock().get() == selection) return;
  watch->stop();
  if (selection == nullptr) return;
  watch->model = WeakObject<GtkSelectionModel>(selection);
  watch->handler = g_signal_connect_data(
      selection, "selection-changed", G_CALLBACK(+[](GtkSelectionModel*, guint, guint, gpointer data) {
        if (Ref<TwBrowserWindow> window = static_cast<WeakObject<TwBrowserWindow>*>(data)->lock()) {
          // A change during a hold is dropped, not queued; the final release makes up for it.
          if (selection_reactions_held(BrowserWindow::of(window.get()))) return;
          refresh_open_with(BrowserWindow::of(window.get()));
          update_size_scan_actions(BrowserWindow::of(window.get()));
        }
      }),
      new WeakObject<TwBrowserWindow>(window.widget()),
      +[](gpointer data, GClosure*) { delete static_cast<WeakObject<TwBrowserWindow>*>(data); }, GConnectFlags{});
}

constexpr const char* kSelectionHoldKey = "tw-selection-hold";

// The counter is created at zero on first use, even when the caller only asks whether a hold is
// on. The reference points into memory the widget owns.
int& selection_holds(BrowserWindow& window) {
  auto* holds = static_cast<int*>(g_object_get_data(G_OBJECT(window.widget()), kSelectionHoldKey));
  if (holds == nullptr) {
    holds = new int(0);
    g_object_set_data_full(G_OBJECT(window.widget()), kSelectionHoldKey, holds,
                           +[](gpointer data) { delete static_cast<int*>(data); });
  }
  return *holds;
}

}  // namespace

// Holds nest, so each needs its own release.
void hold_selection_reactions(BrowserWindow& window) { ++selection_holds(window); }

// With two holds the first release only lowers the count to 1 and the second reacts. A release
// without a hold does nothing, so the count cannot go negative.
void release_selection_reactions(BrowserWindow& window) {
  int& holds = selection_holds(window);
  if (holds > 0 && --holds == 0) react_to_selection_change(window);
}

bool selection_reactions_held(BrowserWindow& window) { return selection_holds(window) > 0; }

void react_to_selection_change(BrowserWindow& window) {
  window.update_status_counts();
  queue_details_update(window);
  window.schedule_action_state_update();
  refresh_open_with(window);
  update_size_scan_actions(window);
  // No changed range is known here, so position and count are passed as 0.
  if (TwFolderPane* pane = active_pane(window)) react_to_chooser_selection(window, FolderPane::of(pane), 0, 0);
}

// The name is taken after keep_single_selection has run, so the order of the two calls matters.
void react_to_chooser_selection(BrowserWindow& window, FolderPane& pane, unsigned position, unsigned count) {
  if (!window.serves_file_chooser()) return;
  keep_single_selection(window, pane, position, count);
  picker_take_selected_name(window);
}

void BrowserWindow::set_sidebar_visible(bool visible) {
  gtk_widget_set_visible(GTK_WIDGET(parts().sidebar), visible);
  gtk_widget_set_visible(GTK_WIDGET(parts().sidebar_resizer), visible);
  // The places button may not exist. It stands in for the sidebar, so it needs a hidden sidebar as
  // well as the preference.
  if (GtkMenuButton* places = built().places_button)
    gtk_widget_set_visible(GTK_WIDGET(places), !visible && preferences_snapshot().show_places_button);
}

void BrowserWindow::update_status_bar_visibility() {
  gtk_widget_set_visible(GTK_WIDGET(parts().status_bar), !preferences_snapshot().hide_status_bar && !settings_shown());
}

// The action's state wins over the stored preference, which serves when the action has no state or
// one that is not a boolean.
bool BrowserWindow::extensions_shown() const {
  GVariant* state = g_action_group_get_action_state(G_ACTION_GROUP(window_), "file-name-extensions");
  if (state == nullptr) return preferences_snapshot().show_extensions;
  const bool shown = g_variant_is_of_type(state, G_VARIANT_TYPE_BOOLEAN) ? g_variant_get_boolean(state)
                                                                          : preferences_snapshot().show_extensions;
  g_variant_unref(state);
  return shown;
}

void BrowserWindow::activate_pane_side(PaneSide side) {
  active_side_ = side;
  const bool end = side == PaneSide::End;
  // The columns show which one is active; the styles mark it.
  for (auto [column, active] : {std::pair{parts().start_pane_column, !end}, std::pair{parts().end_pane_column, end}}) {
    if (active) gtk_widget_add_css_class(GTK_WIDGET(column), "active-side");
    else gtk_widget_remove_css_class(GTK_WIDGET(column), "active-side");
  }
  schedule_action_state_update();
  // The open-with commands follow the selection of the pane that now has the commands.
  if (g_action_map_lookup_action(G_ACTION_MAP(window_), window_action_name(WindowAction::OpenWith)) == nullptr) return;
  // Changing panes emits no selection-changed signal, so the commands are refreshed by hand before
  // the watch moves.
  refresh_open_with(*this);
  watch_selection(*this, active_selection(*this));
}

int BrowserWindow::width_class_for(int width) { return window_width_class(width); }

void BrowserWindow::apply_width_breakpoints(int width) {
  follow_window_width(*this);
  const int now = width_class_for(width);
  if (now == width_class_) return;
  // Stored at once, so further calls with the same class queue nothing more. The idle callback
  // reads the class when it runs, so after two quick changes both callbacks apply the latest one.
  width_class_ = now;
  // Not while allocating: the labels change the command bar's size.
  auto* ref = new GWeakRef;
  // The window may be gone before the idle turn; a weak reference lets the callback notice that.
  g_weak_ref_init(ref, window_);
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      +[](gpointer data) -> gboolean {
        auto* window = static_cast<TwBrowserWindow*>(g_weak_ref_get(static_cast<GWeakRef*>(data)));
        if (window == nullptr) return G_SOURCE_REMOVE;
        BrowserWindow& browser = BrowserWindow::of(window);
        apply_width_class(browser, browser.width_class());
        g_object_unref(window);
        return G_SOURCE_REMOVE;
      },
      ref,
      +[](gpointer data) {
        g_weak_ref_clear(static_cast<GWeakRef*>(data));
        delete static_cast<GWeakRef*>(data);
      });
}

// A tie keeps the lower index: if neighbouring steps were 48 and 64, then 56 would give the index
// of 48.
std::size_t nearest_icon_size_index(std::uint32_t pixels) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < kIconSizeSteps.size(); ++i) {
    const auto distance = [&](std::size_t index) {
      // The subtraction is signed and wide because an unsigned one would wrap when the step is
      // smaller than the request.
      return std::llabs(static_cast<long long>(kIconSizeSteps[index]) - static_cast<long long>(pixels));
    };
    if (distance(i) < distance(best)) best = i;
  }
  return best;
}

}  // namespace tw
