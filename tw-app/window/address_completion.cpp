/*
 * Turns each change of the typed address into suggestions, reading the folder it names on a worker
 * thread. address_text_changed asks for the folder's children through request; folder_listing
 * returns a finished list at once, or starts a task and returns null. The task's end pushes its
 * result to the batcher, whose timeout stores the list and then refreshes, and this second pass
 * through address_text_changed finds the list ready. generation_ ties the steps together: a result
 * carrying an older number is dropped.
 */
#include "tw-app/window/address_completion.hpp"

#include <algorithm>

#include "tw-core/base/handoff.hpp"
#include "tw-app/app_context/app_context.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/address_bar/address_bar.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/crumb_menus.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-core/location/typed/suggest.hpp"
#include "tw-core/location/typed/typed.hpp"

namespace tw {

namespace {

constexpr const char* kCompletionKey = "tw-address-completion";

}  // namespace

// A new result overwrites the waiting one, but a timer already set keeps its time, so steady
// pushes cannot put the hand-over off. With an interval of 250,000 µs and the last hand-over
// 100,000 µs ago, the delay is 150 ms; the very first push gets 0.
void CompletionBatcher::push(std::string folder, HandOver hand_over, std::int64_t now) {
  folder_ = std::move(folder);
  waiting_ = std::move(hand_over);
  arrived_ = now;
  if (source_ != 0) return;  // already timed for the earliest allowed hand-over
  std::int64_t delay_us = 0;
  if (last_hand_over_) {
    const std::int64_t elapsed = now > *last_hand_over_ ? now - *last_hand_over_ : 0;
    if (elapsed < interval_us_) delay_us = interval_us_ - elapsed;
  }
  // Rounds up to whole milliseconds so that the timer is not set short of the interval: 1 µs gives
  // 1 ms, while 0 stays 0.
  GSource* source = g_timeout_source_new(guint((delay_us + 999) / 1000));
  g_source_set_priority(source, G_PRIORITY_LOW);
  g_source_set_callback(
      source,
      +[](gpointer data) -> gboolean {
        auto* self = static_cast<CompletionBatcher*>(data);
        // Cleared before the hand-over, which may push again: with the old id still set, push
        // would return without starting a timer, and that result would stay waiting.
        self->source_ = 0;
        self->hand_over();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  source_ = g_source_attach(source, nullptr);
  g_source_unref(source);
}

void CompletionBatcher::hand_over() {
  if (!waiting_) return;
  HandOver run = std::move(waiting_);
  // A moved-from function need not be empty, and clearing it after run would wipe out a result
  // pushed meanwhile.
  waiting_ = nullptr;
  const std::int64_t t0 = g_get_monotonic_time();
  // A result that waited is handed over later than it arrived: the next waits from now.
  last_hand_over_ = std::max(arrived_, t0);
  run();  // may push or drop again
  const std::int64_t took = g_get_monotonic_time() - t0;
  // A hand-over of 100 ms sets the next interval to 300 ms; one of 20 ms would give 60 ms and is
  // raised to 250 ms.
  interval_us_ = std::max<std::int64_t>(3 * took, kMinimumIntervalUs);
}

// Leaves the interval and the time of the last hand-over alone, so the next folder's listing is
// held to the same pace.
void CompletionBatcher::drop() {
  if (source_ != 0) g_source_remove(source_);
  source_ = 0;
  waiting_ = nullptr;
}

std::optional<std::string> CompletionBatcher::waiting_folder() const {
  if (!waiting_) return std::nullopt;
  return folder_;
}

// Null means that the list is still to come, while an empty folder gives a list without entries.
// Asking for a different folder cancels the running read, yet finished_ stays until store replaces
// it or reset clears it.
CompletionList AddressCompletion::folder_listing(GtkWindow* window, const std::string& folder, StateOf state_of,
                                                Refresh refresh) {
  if (finished_ && finished_->folder == folder) return finished_->entries;
  if (pending_ && pending_->folder == folder) return nullptr;
  cancel_pending();
  struct Reading {
    WeakObject<GtkWindow> window;
    std::string folder;
    std::uint64_t generation;
    StateOf state_of;
    Refresh refresh;
    TypedChildren prepared;
  };
  Ref<GCancellable> cancellable = adopt(g_cancellable_new());
  // Holds copies of what the worker needs, so the worker does not touch this object. generation_
  // is read after cancel_pending raised it, so the number belongs to this listing.
  auto* reading = new Reading{WeakObject<GtkWindow>(window), folder, generation_, state_of, refresh, {}};
  // Only names and types are needed: a slim read, then folding and ordering the names (longer
  // than a frame on a large folder), all on one worker of GLib's pool.
  GTask* task = tw::task_new(
      nullptr, cancellable.get(),
      +[](GObject*, GAsyncResult* result, gpointer) {
        auto* r = static_cast<Reading*>(g_task_get_task_data(G_TASK(result)));
        if (g_cancellable_is_cancelled(g_task_get_cancellable(G_TASK(result)))) return;  // dropped
        Ref<GtkWindow> alive = r->window.lock();
        if (!alive) return;
        AddressCompletion& completion = r->state_of(alive.get());
        if (completion.generation_ != r->generation) return;  // replaced by a newer listing
        // Copied first, since the closure below moves r->folder away and the order in which
        // arguments are evaluated is not fixed.
        std::string folder = r->folder;
        completion.batcher_.push(
            std::move(folder),
            [window = std::move(r->window), folder = std::move(r->folder), prepared = std::move(r->prepared),
             generation = r->generation, state_of = r->state_of, refresh = r->refresh]() mutable {
              Ref<GtkWindow> still = window.lock();
              if (!still) return;
              AddressCompletion& target = state_of(still.get());
              if (target.generation_ != generation) return;
              // Stored before the refresh, which may ask for this folder again and must find it
              // finished rather than pending.
              target.store(std::move(folder), std::move(prepared));
              refresh(still.get());
            },
            g_get_monotonic_time());
      },
      nullptr);
  g_task_set_task_data(task, reading, +[](gpointer data) { delete static_cast<Reading*>(data); });
  tw::task_run_in_thread(task, +[](GTask* t, gpointer, gpointer data, GCancellable* cancel) {
    auto* r = static_cast<Reading*>(data);
    // An unreadable folder completes nothing until the next reset.
    std::vector<CompletionEntry> entries;
    if (std::optional<std::vector<SlimChild>> children = read_children_slim(r->folder, false, cancel, false)) {
      entries.reserve(children->size());
      for (SlimChild& child : *children) entries.push_back({std::move(child.name), child.is_folder});
    }
    r->prepared = prepare_typed_children(std::move(entries));
    tw::task_return_boolean(t, TRUE);
  });
  g_object_unref(task);
  // Stays set while the result waits in the batcher, so asking again for this folder starts no
  // second read.
  pending_ = Pending{folder, std::move(cancellable)};
  return nullptr;
}

CompletionList AddressCompletion::request(BrowserWindow& window, const std::string& folder) {
  return folder_listing(
      GTK_WINDOW(window.widget()), folder,
      [](GtkWindow* w) -> AddressCompletion& { return address_completion(BrowserWindow::of(TW_BROWSER_WINDOW(w))); },
      [](GtkWindow* w) { refresh_address_suggestions(BrowserWindow::of(TW_BROWSER_WINDOW(w))); });
}

void AddressCompletion::store(std::string folder, TypedChildren children) {
  pending_.reset();
  // Shared and constant, so a list already given out stays valid when another folder replaces it
  // here.
  finished_ = Finished{std::move(folder), std::make_shared<const TypedChildren>(std::move(children))};
}

// Cancelling asks the worker to stop, dropping removes a result that has already arrived, and the
// new generation turns away one whose callback is still to run.
void AddressCompletion::cancel_pending() {
  if (pending_) g_cancellable_cancel(pending_->cancellable.get());
  pending_.reset();
  batcher_.drop();
  ++generation_;
}

void AddressCompletion::reset() {
  cancel_pending();
  finished_.reset();
}

std::optional<std::string> AddressCompletion::pending_folder() const {
  if (!pending_) return std::nullopt;
  return pending_->folder;
}

std::optional<std::string> AddressCompletion::finished_folder() const {
  if (!finished_) return std::nullopt;
  return finished_->folder;
}

AddressCompletion& address_completion(BrowserWindow& window) {
  GObject* object = G_OBJECT(window.widget());
  if (auto* existing = static_cast<AddressCompletion*>(g_object_get_data(object, kCompletionKey))) return *existing;
  auto* made = new AddressCompletion;
  g_object_set_data_full(object, kCompletionKey, made, +[](gpointer data) { delete static_cast<AddressCompletion*>(data); });
  return *made;
}

void address_text_changed(BrowserWindow& window, const std::string& text) {
  TwAddressBar* bar = window.parts().address_bar;
  std::string_view folder_text = text;
  if (folder_text.starts_with('"')) folder_text.remove_prefix(1);
  const auto split = split_typed_folder(folder_text);
  std::optional<std::string> folder;
  if (split)
    if (auto resolved = canonical_address(window, typed_address_text(split->head))) folder = std::move(*resolved);
  std::vector<std::string> history;
  if (TwAppContext* context = window.context()) history = AppContext::of(context).typed_addresses();
  std::vector<std::string> matches = typed_history_matches(text, history);
  AddressCompletion& completion = address_completion(window);
  if (split && folder) {
    CompletionList children = completion.request(window, *folder);
    if (!children) return;  // the listing's end asks again
    const std::vector<std::string> candidates = typed_location_candidates(split->head, split->rest, *children);
    AddressBar::offer_suggestions(bar, text, merge_address_suggestions(std::move(matches), candidates));
    return;
  }
  // Without a folder to complete, the kept list goes too, so typing the folder's name again reads
  // it afresh.
  completion.reset();
  if (matches.empty()) return AddressBar::hide_suggestions(bar);
  AddressBar::offer_suggestions(bar, text, matches);
}

void refresh_address_suggestions(BrowserWindow& window) {
  address_text_changed(window, AddressBar::text(window.parts().address_bar));
}

void connect_address_text_changed(BrowserWindow& window) {
  // The signal connection owns this weak reference and its closure notify deletes it, so the
  // handler does not keep the window alive.
  auto* weak = new WeakObject<TwBrowserWindow>(window.widget());
  g_signal_connect_data(AddressBar::entry(window.parts().address_bar), "changed",
                        G_CALLBACK(+[](GtkEditable* editable, gpointer data) {
                          Ref<TwBrowserWindow> alive = static_cast<WeakObject<TwBrowserWindow>*>(data)->lock();
                          if (!alive) return;
                          BrowserWindow& self = BrowserWindow::of(alive.get());
                          TwAddressBar* bar = self.parts().address_bar;
                          if (AddressBar::quiet(bar) || !AddressBar::entry_has_focus(bar)) return;
                          address_text_changed(self, gtk_editable_get_text(editable));
                        }),
                        weak, GClosureNotify(+[](gpointer data, GClosure*) {
                          delete static_cast<WeakObject<TwBrowserWindow>*>(data);
                        }),
                        GConnectFlags(0));
}

}  // namespace tw
