// Plays a scripted scene on the browser window in its frame-clock ticks, captures the
// window and quits the application.
#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tw-app/snapshot/snapshot_request.hpp"
#include "tw-app/window/browser_window.hpp"

namespace tw {

struct StepResult {
  std::optional<std::chrono::milliseconds> pause;  // success
  std::string failure;                             // when pause is empty
  static StepResult ok(std::chrono::milliseconds pause = std::chrono::milliseconds(0)) { return {pause, {}}; }
  static StepResult fail(std::string message) { return {std::nullopt, std::move(message)}; }
};

// Runs one step on the browser window.
StepResult run_scene_step(TwBrowserWindow* window, const SceneStep& step);
// The browser window's open Properties windows, oldest first.
std::vector<GtkWindow*> scene_properties_windows(TwBrowserWindow* window);
// What a key, a typed text or a dialog capture goes to: a dialog over the window, else its newest
// Properties window (a window of its own); null when there is neither.
GtkWindow* scene_dialog(TwBrowserWindow* window);
// The dialog a dialog capture takes: the last shown TwDialog over the browser window or over a
// progress window; null when there is none.
GtkWindow* find_scene_dialog(GtkWindow* browser);

class SceneRunner {
 public:
  // on_failed runs once when the run fails, before the application quits.
  static void start(TwBrowserWindow* window, const SnapshotRequest& request, GtkApplication* application,
                    std::function<void(GtkApplication*)> on_failed);

  // The timing line's text for the two times.
  static std::string timing_line(std::optional<gint64> first_frame, std::optional<gint64> first_listing);

  SceneRunner(const SnapshotRequest& request, GtkApplication* application,
              std::function<void(GtkApplication*)> on_failed);
  ~SceneRunner();
  bool tick(TwBrowserWindow* window);

 private:
  void finish(TwBrowserWindow* window, std::optional<SnapshotError> failure);
  std::optional<SnapshotError> final_capture(TwBrowserWindow* window, bool& wait_more);

  SnapshotRequest request_;
  std::deque<SceneStep> steps_;
  std::optional<gint64> first_frame_, first_listing_;
  gint64 last_ = 0, next_due_ = 0;
  unsigned frames_ = 0;
  GWeakRef application_{};
  bool application_taken_ = false;
  bool last_was_search_ = false;
  bool properties_settled_ = false;
  unsigned undrawn_waits_ = 0;
  bool timing_said_ = false;
  std::function<void(GtkApplication*)> on_failed_;
};

}  // namespace tw
