/*
 * Drives a scripted run from the browser window's tick callback. Each tick corrects the requested
 * size, then returns early until the listing is ready, the last step's pause is over and enough
 * laid-out frames have passed. After that it plays one step from the queue, or takes the final
 * picture once the queue is empty. A step restarts the clock and the frame count, so the same
 * gates apply before the next one. Success, failure and early destruction end in the same
 * finishing call, which acts once and quits the application.
 */
#include "tw-app/snapshot/scene_runner.hpp"

#include <cstdio>
#include <format>

#include "tw-app/dialog/window.hpp"
#include "tw-app/properties/properties_window.hpp"
#include "tw-app/snapshot/capture.hpp"
#include "tw-app/snapshot/widget_queries.hpp"
#include "tw-app/window/search_box/folder_search.hpp"
#include "tw-app/window/transfer_panel/progress_window.hpp"
#include "tw-core/base/saturate.hpp"

namespace tw {

namespace {

// Counted from the start or the end of the last step; past it the run goes on with an unfinished
// listing or a wrong size.
constexpr gint64 kSettleLimitUs = 20 * G_USEC_PER_SEC;
constexpr unsigned kSettleFrames = 6;
// Settles of kSettleFrames each that a capture waits for a window still to be laid out.
constexpr unsigned kUndrawnWaits = 30;
constexpr gint64 kPropertiesSettleUs = 1'500'000;

void say(const std::string& text) {
  std::fputs(("Tidewell snapshot: " + text + "\n").c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace

// Later matches overwrite earlier ones, so the last in the toplevel list wins. The result is
// borrowed: the reference taken for each item is dropped before returning.
GtkWindow* find_scene_dialog(GtkWindow* browser) {
  GtkWindow* found = nullptr;
  GListModel* toplevels = gtk_window_get_toplevels();
  const guint n = g_list_model_get_n_items(toplevels);
  for (guint i = 0; i < n; ++i) {
    auto* item = static_cast<GObject*>(g_list_model_get_item(toplevels, i));
    if (TW_IS_DIALOG(item) && gtk_widget_get_visible(GTK_WIDGET(item))) {
      GtkWindow* parent = gtk_window_get_transient_for(GTK_WINDOW(item));
      if (parent != nullptr && (parent == browser || TW_IS_PROGRESS_WINDOW(parent))) found = GTK_WINDOW(item);
    }
    g_object_unref(item);
  }
  return found;
}

SceneRunner::SceneRunner(const SnapshotRequest& request, GtkApplication* application,
                         std::function<void(GtkApplication*)> on_failed)
    : request_(request), steps_(request.scene.begin(), request.scene.end()), on_failed_(std::move(on_failed)) {
  // A weak reference, so the runner does not keep the application alive and must cope with it
  // being gone at the end.
  g_weak_ref_init(&application_, application);
  // Both times start equal, so no pause comes before the first step.
  last_ = next_due_ = g_get_monotonic_time();
}

SceneRunner::~SceneRunner() {
  // Dropped with its window (a quit key, the window closed) before it finished: no picture,
  // so the run failed.
  if (!application_taken_) finish(nullptr, SnapshotError::window_gone());
  g_weak_ref_clear(&application_);
}

void SceneRunner::start(TwBrowserWindow* window, const SnapshotRequest& request, GtkApplication* application,
                        std::function<void(GtkApplication*)> on_failed) {
  auto* runner = new SceneRunner(request, application, std::move(on_failed));
  // The tick callback owns the runner: its destroy notification deletes it, whether tick returned
  // false or the widget went away first.
  gtk_widget_add_tick_callback(
      GTK_WIDGET(window),
      +[](GtkWidget* widget, GdkFrameClock*, gpointer data) -> gboolean {
        return static_cast<SceneRunner*>(data)->tick(TW_BROWSER_WINDOW(widget)) ? G_SOURCE_CONTINUE
                                                                                 : G_SOURCE_REMOVE;
      },
      runner, +[](gpointer data) { delete static_cast<SceneRunner*>(data); });
}

std::string SceneRunner::timing_line(std::optional<gint64> first_frame, std::optional<gint64> first_listing) {
  auto at = [](std::optional<gint64> t) { return t ? std::format("at {} us", *t) : std::string("never"); };
  return std::format("first frame {}, first listing {} (monotonic clock)", at(first_frame), at(first_listing));
}

bool SceneRunner::tick(TwBrowserWindow* window) {
  GtkWindow* gtk_window = GTK_WINDOW(window);
  std::optional<FrameRect> frame = visible_frame(gtk_window);
  graphene_rect_t bounds;
  bool have_bounds = gtk_widget_compute_bounds(GTK_WIDGET(window), GTK_WIDGET(window), &bounds);
  if (request_.size && frame && have_bounds) {
    // The request names the visible frame, but the default size covers the whole window, so the
    // difference is added. For a frame of 1000 wanted while bounds measure 1028 and the frame
    // 1000, the width asked for is 1028.
    int want_w = request_.size->first + saturated_round(bounds.size.width - frame->width);
    int want_h = request_.size->second + saturated_round(bounds.size.height - frame->height);
    int cur_w = 0, cur_h = 0;
    gtk_window_get_default_size(gtk_window, &cur_w, &cur_h);
    if (cur_w != want_w || cur_h != want_h) gtk_window_set_default_size(gtk_window, want_w, want_h);
  }
  BrowserWindow& browser = BrowserWindow::of(window);
  // After a search step a pending search does not hold the run up, so a scene can show or act on a
  // search still in progress.
  bool ready = browser.active_pane_loaded() && (last_was_search_ || !search_pending(browser));
  gint64 now = g_get_monotonic_time();
  if (!first_frame_) first_frame_ = now;
  if (ready && !first_listing_) first_listing_ = now;
  if (request_.size) {
    bool exact = frame && saturated_round(frame->width) == request_.size->first && saturated_round(frame->height) == request_.size->second;
    if (!exact && now - last_ <= kSettleLimitUs) return true;
  }
  if (now < next_due_) return true;
  bool timed_out = now - last_ > kSettleLimitUs;
  if (!ready && !timed_out) return true;
  // Frames count towards settling only once the window is on screen and laid out: ticks run
  // from realisation on, and a capture before the first layout finds nothing drawn.
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  const bool laid_out = surface != nullptr && gdk_surface_get_mapped(surface) && frame && frame->width > 0 &&
                        frame->height > 0;
  if (!laid_out && !timed_out) return true;
  // With a limit of 6, five ticks return here and the sixth goes on.
  if (++frames_ < kSettleFrames) return true;
  if (timed_out) say("the listing did not finish; going on with the window as it is");
  if (!steps_.empty()) {
    SceneStep step = steps_.front();
    steps_.pop_front();
    last_was_search_ = step.kind == SceneStep::Kind::Search;
    StepResult result = run_scene_step(window, step);
    // An empty pause is how a step reports failure; a pause of zero is a success.
    if (!result.pause) {
      finish(window, SnapshotError::step_failed(step.debug_text(), result.failure));
      return false;
    }
    // Time is read after the step ran, so its own duration does not eat into the pause or the
    // settle limit. A pause of 167 ms puts the next due time 167000 us after this.
    last_ = g_get_monotonic_time();
    next_due_ = last_ + std::chrono::duration_cast<std::chrono::microseconds>(*result.pause).count();
    frames_ = 0;
    return true;
  }
  bool wait_more = false;
  auto failure = final_capture(window, wait_more);
  if (wait_more) return true;
  finish(window, failure);
  return false;
}

// An empty result means either success or that more frames are needed, so the caller has to look
// at wait_more before it finishes.
std::optional<SnapshotError> SceneRunner::final_capture(TwBrowserWindow* window, bool& wait_more) {
  // On a loaded machine a relayout can still be pending when the capture comes (after a step
  // or a listing): the next frames draw it, so a capture that finds nothing drawn is tried
  // again a while before it fails.
  const auto wait_for_drawing = [&](const std::expected<void, SnapshotError>& captured) {
    // Only a not-drawn error is retried. Thirty such captures are each followed by another settle
    // of 6 frames, and the thirty-first is reported.
    if (captured || captured.error().kind != SnapshotError::Kind::NotDrawn || ++undrawn_waits_ > kUndrawnWaits)
      return false;
    frames_ = 0;
    wait_more = true;
    return true;
  };
  const auto say_timing_once = [&] {
    if (!std::exchange(timing_said_, true)) say(timing_line(first_frame_, first_listing_));
  };
  if (request_.properties) {
    const std::string& tab = *request_.properties;
    const std::string step = "TIDEWELL_PROPERTIES=" + tab;
    auto windows = scene_properties_windows(window);
    if (windows.empty()) return SnapshotError::step_failed(step, "no Properties window is open");
    GtkWindow* properties = windows.back();
    PropertiesWindow::select_tab(properties, tab);
    // The name is read back because selecting a tab gives no result here; an unknown tab shows up
    // as a mismatch.
    if (PropertiesWindow::current_tab_name(properties) != tab)
      return SnapshotError::step_failed(step, std::format("the Properties window has no tab \u201c{}\u201d", tab));
    if (!properties_settled_) {
      // The tab's page fills in after it is shown: one more pause before the picture.
      properties_settled_ = true;
      last_ = g_get_monotonic_time();
      next_due_ = last_ + kPropertiesSettleUs;
      frames_ = 0;
      wait_more = true;
      return std::nullopt;
    }
    say_timing_once();
    auto captured = capture_window(properties, request_.png);
    if (wait_for_drawing(captured)) return std::nullopt;
    if (!captured) return captured.error();
    return std::nullopt;
  }
  if (request_.dialog) {
    GtkWindow* dialog = find_scene_dialog(GTK_WINDOW(window));
    if (dialog == nullptr) return SnapshotError::step_failed("TIDEWELL_DIALOG=1", "the scene opened no dialog");
    say_timing_once();
    auto captured = capture_window(dialog, request_.png);
    if (wait_for_drawing(captured)) return std::nullopt;
    if (!captured) return captured.error();
    return std::nullopt;
  }
  say_timing_once();
  auto captured = capture_main_window(GTK_WINDOW(window), request_.png, request_.hotspots);
  if (wait_for_drawing(captured)) return std::nullopt;
  if (!captured) return captured.error();
  return std::nullopt;
}

void SceneRunner::finish(TwBrowserWindow*, std::optional<SnapshotError> failure) {
  if (application_taken_) return;
  // Set before anything else so that the first outcome wins: the destructor's later call then
  // reports no second failure.
  application_taken_ = true;
  auto* app = static_cast<GtkApplication*>(g_weak_ref_get(&application_));
  if (app == nullptr) {
    g_debug("Failed to upgrade `app`");
    return;
  }
  if (failure) {
    say(failure->message());
    if (on_failed_) on_failed_(app);
  }
  // The failure callback has run by now, since quitting ends the main loop. The reference obtained
  // from the weak one is dropped last.
  g_application_quit(G_APPLICATION(app));
  g_object_unref(app);
}

}  // namespace tw
