/*
 * Counts the recycle bin's top-level items on a worker thread and keeps the result on the window
 * object. The worker only returns a number; the record, the sidebar row and the action states are
 * touched in the task's callback. A request during a recount sets a flag, and the callback then
 * starts one further pass.
 */
#include "tw-app/window/recycle_bin_place.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <limits>
#include <memory>

#include "tw-core/base/handoff.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/sidebar/sidebar.hpp"
#include "tw-app/window/sidebar/sidebar_sections.hpp"
#include "tw-core/entry/mount_roots.hpp"

namespace tw {

namespace {

constexpr const char* kPlaceKey = "tw-recycle-bin-place";

struct BinPlace {
  std::uint32_t count = 0;
  // Stays true across a chained second pass, so requests keep being folded together until the last
  // pass ends.
  bool running = false;
  bool rerun = false;
  unsigned recounts = 0;
};

BinPlace& place_of(BrowserWindow& window) {
  GObject* object = G_OBJECT(window.widget());
  if (auto* place = static_cast<BinPlace*>(g_object_get_data(object, kPlaceKey))) return *place;
  auto* made = new BinPlace;
  g_object_set_data_full(object, kPlaceKey, made, +[](gpointer data) { delete static_cast<BinPlace*>(data); });
  return *made;
}

void start_recount(BrowserWindow& window) {
  hold_mount_root("trash:///");
  BinPlace& place = place_of(window);
  // Cleared before the listing starts: a request that arrives from now on may concern items this
  // pass misses, and must lead to another.
  place.rerun = false;
  auto* weak = new WeakObject<TwBrowserWindow>(window.widget());
  GTask* task = tw::task_new(nullptr, nullptr, +[](GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<WeakObject<TwBrowserWindow>> owner(static_cast<WeakObject<TwBrowserWindow>*>(data));
    const gssize listed = g_task_propagate_int(G_TASK(result), nullptr);
    Ref<TwBrowserWindow> alive = owner->lock();
    if (!alive) {
      g_debug("Failed to upgrade `window`");
      return;
    }
    BrowserWindow& self = BrowserWindow::of(alive.get());
    BinPlace& p = place_of(self);
    ++p.recounts;
    // A failed task yields -1, which becomes 0; a count beyond 32 bits stops at the largest value.
    const auto count = std::uint32_t(std::clamp<gssize>(listed, 0, std::numeric_limits<std::uint32_t>::max()));
    // An unchanged count leaves the sidebar and the actions alone, though the pass still counts in
    // recounts.
    if (count != p.count) {
      p.count = count;
      if (TwSidebar* sidebar = self.parts().sidebar) {
        std::vector<SidebarEntry> rows = recent_section_rows(count);
        for (SidebarEntry& row : rows)
          if (row.place == SidebarPlaceKind::RecycleBin) Sidebar::update_entry(sidebar, std::move(row));
      }
      // Empty Recycle Bin and its kin follow the new count.
      self.update_action_states();
    }
    // Three requests during one pass lead to a single further pass, because they all set the same
    // flag.
    if (p.rerun) return start_recount(self);
    p.running = false;
  }, weak);
  // Only the top level, with the name alone; a bin that cannot be listed counts as empty.
  tw::task_run_in_thread(task, +[](GTask* t, gpointer, gpointer, GCancellable* cancellable) {
    GFile* trash = g_file_new_for_uri("trash:///");
    gssize count = 0;
    if (GFileEnumerator* items = g_file_enumerate_children(trash, G_FILE_ATTRIBUTE_STANDARD_NAME, G_FILE_QUERY_INFO_NONE,
                                                           cancellable, nullptr)) {
      while (GFileInfo* info = g_file_enumerator_next_file(items, cancellable, nullptr)) {
        ++count;
        g_object_unref(info);
      }
      g_object_unref(items);
    }
    g_object_unref(trash);
    tw::task_return_int(t, count);
  });
  g_object_unref(task);
}

}  // namespace

void refresh_recycle_bin_place(BrowserWindow& window) {
  BinPlace& place = place_of(window);
  if (place.running) {
    place.rerun = true;
    return;
  }
  // Set before the start, as start_recount itself does not set it.
  place.running = true;
  start_recount(window);
}

std::uint32_t recycle_bin_count(BrowserWindow& window) { return place_of(window).count; }
unsigned recycle_bin_recounts(BrowserWindow& window) { return place_of(window).recounts; }
bool recycle_bin_recount_running(BrowserWindow& window) { return place_of(window).running; }

}  // namespace tw
