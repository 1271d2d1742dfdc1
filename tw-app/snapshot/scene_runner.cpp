#include "tw-app/snapshot/scene_runner.hpp"

#include <cstdio>
#include <format>

#include "tw-app/snapshot/capture.hpp"
#include "tw-app/snapshot/widget_queries.hpp"
#include "tw-app/window/sidebar/menu.hpp"
#include "tw-app/window/sidebar/sidebar.hpp"
#include "tw-core/base/saturate.hpp"

namespace tw {

namespace {

constexpr gint64 kSettleLimitUs = 20 * G_USEC_PER_SEC;
constexpr unsigned kSettleFrames = 6;
constexpr std::chrono::milliseconds kMenuPause{167};

void say(const std::string& text) {
  std::fputs(("Tidewell snapshot: " + text + "\n").c_str(), stderr);
  std::fflush(stderr);
}

GtkWidget* text_field_of(GtkWindow* window) {
  GtkWidget* focus = gtk_window_get_focus(window);
  for (GtkWidget* w = focus; w != nullptr; w = gtk_widget_get_parent(w)) {
    if (GTK_IS_ENTRY(w) || GTK_IS_SEARCH_ENTRY(w)) return w;
  }
  if (focus != nullptr && GTK_IS_EDITABLE(focus)) return focus;
  return nullptr;
}

bool deliver_key(TwBrowserWindow* window, const std::string& text) {
  guint key = 0;
  GdkModifierType mods{};
  if (!gtk_accelerator_parse(text.c_str(), &key, &mods)) return false;
  mods = GdkModifierType(mods & gtk_accelerator_get_default_mod_mask());
  GtkApplication* app = gtk_window_get_application(GTK_WINDOW(window));
  if (app != nullptr) {
    GLibPtr<char> accel{gtk_accelerator_name(key, mods)};
    char** actions = gtk_application_get_actions_for_accel(app, accel.get());
    for (char** a = actions; a != nullptr && *a != nullptr; ++a) {
      GLibPtr<char> name;
      GVariant* target = nullptr;
      if (!g_action_parse_detailed_name(*a, &*reinterpret_cast<char**>(&name), &target, nullptr)) continue;
      bool ok = gtk_widget_activate_action_variant(GTK_WIDGET(window), name.get(), target);
      if (target != nullptr) g_variant_unref(target);
      if (ok) {
        g_strfreev(actions);
        return true;
      }
    }
    g_strfreev(actions);
  }
  // Key controllers along the focus chain, target phase first, then bubbling up.
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
  if (focus == nullptr) focus = GTK_WIDGET(window);
  for (GtkWidget* w = focus; w != nullptr; w = gtk_widget_get_parent(w)) {
    GListModel* controllers = gtk_widget_observe_controllers(w);
    guint n = g_list_model_get_n_items(controllers);
    for (guint i = 0; i < n; ++i) {
      auto* controller = static_cast<GtkEventController*>(g_list_model_get_item(controllers, i));
      gboolean handled = FALSE;
      if (GTK_IS_EVENT_CONTROLLER_KEY(controller))
        g_signal_emit_by_name(controller, "key-pressed", key, 0u, mods, &handled);
      g_object_unref(controller);
      if (handled) {
        g_object_unref(controllers);
        return true;
      }
    }
    g_object_unref(controllers);
  }
  return false;
}

}  // namespace

StepResult run_scene_step(TwBrowserWindow* window, const SceneStep& step) {
  using K = SceneStep::Kind;
  GtkWindow* gtk_window = GTK_WINDOW(window);
  auto quoted_fail = [](const char* before, const std::string& value, const char* after) {
    return StepResult::fail(std::format("{}\u201c{}\u201d{}", before, value, after));
  };
  switch (step.kind) {
    case K::Select:
      return quoted_fail("no item called ", step.text, " is listed");
    case K::Action: {
      GVariant* target = step.second ? g_variant_new_string(step.second->c_str()) : nullptr;
      if (target != nullptr) g_variant_ref_sink(target);
      bool ok = false;
      GActionGroup* group = G_ACTION_GROUP(window);
      if (g_action_group_has_action(group, step.text.c_str())) {
        g_action_group_activate_action(group, step.text.c_str(), target);
        ok = true;
      }
      if (target != nullptr) g_variant_unref(target);
      if (!ok) return quoted_fail("the window has no action ", step.text, "");
      return StepResult::ok(kMenuPause);
    }
    case K::TabMenu:
      if (step.tab <= static_cast<std::uint64_t>(BrowserWindow::of(window).tab_count()))
        return StepResult::ok(kMenuPause);
      return StepResult::fail(std::format("there is no tab {}", step.tab));
    case K::TitlesMenu:
      return quoted_fail("the details view shows no column ", step.text, "");
    case K::CommandMenu:
      return quoted_fail("the command bar shows no menu ", step.text, "");
    case K::RightClick:
      if (step.second) return quoted_fail("no item called ", *step.second, " is listed");
      return StepResult::ok(kMenuPause);
    case K::PlaceMenu:
      if (sidebar_menu_for_name(BrowserWindow::of(window).parts().sidebar, step.text) != nullptr)
        return StepResult::ok(kMenuPause);
      return quoted_fail("the navigation pane has no row ", step.text, " with a menu");
    case K::Submenu:
      return quoted_fail("the open menu has no submenu ", step.text, "");
    case K::Hover:
      return quoted_fail("no open menu has a row ", step.text, "");
    case K::Tab:
    case K::Row:
      return StepResult::fail("no Properties window is open");
    case K::Focus: {
      auto buttons = collect_child_buttons(GTK_WIDGET(window));
      GtkWidget* button = find_button_with_action(buttons, "win." + step.text);
      if (button == nullptr) return quoted_fail("no shown button runs ", step.text, "");
      gtk_widget_grab_focus(button);
      gtk_window_set_focus_visible(gtk_window, TRUE);
      return StepResult::ok();
    }
    case K::Wait:
      return StepResult::ok(step.wait);
    case K::Key:
      gtk_window_set_focus_visible(gtk_window, TRUE);
      if (!deliver_key(window, step.text))
        return StepResult::fail(step.text + " is not a key, or nothing in the window took it");
      return StepResult::ok(kMenuPause);
    case K::TabKey: {
      GtkWindow* target = find_transient_window(gtk_window);
      if (target == nullptr) target = gtk_window;
      gtk_window_set_focus_visible(target, TRUE);
      for (std::int64_t i = 0; i < step.number; ++i)
        g_signal_emit_by_name(target, "move-focus", GTK_DIR_TAB_FORWARD);
      return StepResult::ok(kMenuPause);
    }
    case K::Zoom:
      return StepResult::ok();
    case K::Type: {
      GtkWindow* target = find_transient_window(gtk_window);
      if (target == nullptr) target = gtk_window;
      GtkWidget* field = text_field_of(target);
      if (field == nullptr) return StepResult::fail("no text field has keyboard focus");
      gtk_editable_set_text(GTK_EDITABLE(field), step.text.c_str());
      gtk_editable_set_position(GTK_EDITABLE(field), -1);
      return StepResult::ok();
    }
    case K::ScrollToEnd: {
      GtkWindow* dialog = find_transient_window(gtk_window);
      if (dialog == nullptr) return StepResult::fail("no dialog is open");
      auto scrollers = collect_descendants(GTK_WIDGET(dialog), GTK_TYPE_SCROLLED_WINDOW);
      if (scrollers.empty()) return StepResult::fail("the dialog does not scroll");
      GtkAdjustment* adj = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrollers.front()));
      gtk_adjustment_set_value(adj, gtk_adjustment_get_upper(adj) - gtk_adjustment_get_page_size(adj));
      return StepResult::ok();
    }
    case K::Search:
      return StepResult::ok();
    case K::Option:
      return quoted_fail("the search strip has no list ", step.text, "");
    case K::Scrubber:
      return StepResult::fail("the window does not show Gallery's scrubber");
    case K::Choose:
      return StepResult::fail(std::format("the search list \u201c{}\u201d has no option \u201c{}\u201d", step.text,
                                          step.second.value_or("")));
  }
  return StepResult::fail("unknown step");
}

SceneRunner::SceneRunner(const SnapshotRequest& request, GtkApplication* application,
                         std::function<void(GtkApplication*)> on_failed)
    : request_(request), steps_(request.scene.begin(), request.scene.end()), on_failed_(std::move(on_failed)) {
  g_weak_ref_init(&application_, application);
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
    int want_w = request_.size->first + saturated_round(bounds.size.width - frame->width);
    int want_h = request_.size->second + saturated_round(bounds.size.height - frame->height);
    int cur_w = 0, cur_h = 0;
    gtk_window_get_default_size(gtk_window, &cur_w, &cur_h);
    if (cur_w != want_w || cur_h != want_h) gtk_window_set_default_size(gtk_window, want_w, want_h);
  }
  BrowserWindow& browser = BrowserWindow::of(window);
  bool ready = browser.active_pane_loaded() && (last_was_search_ || !browser.search_pending());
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
  if (++frames_ < kSettleFrames) return true;
  if (timed_out && !ready) say("the listing did not finish; going on with the window as it is");
  if (!steps_.empty()) {
    SceneStep step = steps_.front();
    steps_.pop_front();
    last_was_search_ = step.kind == SceneStep::Kind::Search;
    StepResult result = run_scene_step(window, step);
    if (!result.pause) {
      finish(window, SnapshotError::step_failed(step.debug_text(), result.failure));
      return false;
    }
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

std::optional<SnapshotError> SceneRunner::final_capture(TwBrowserWindow* window, bool&) {
  if (request_.properties)
    return SnapshotError::step_failed("TIDEWELL_PROPERTIES=" + *request_.properties, "no Properties window is open");
  if (request_.dialog) {
    say(timing_line(first_frame_, first_listing_));
    GtkWindow* dialog = find_transient_window(GTK_WINDOW(window));
    if (dialog == nullptr) return SnapshotError::step_failed("TIDEWELL_DIALOG=1", "the scene opened no dialog");
    if (auto captured = capture_window(dialog, request_.png); !captured) return captured.error();
    return std::nullopt;
  }
  say(timing_line(first_frame_, first_listing_));
  if (auto captured = capture_main_window(GTK_WINDOW(window), request_.png, request_.hotspots); !captured)
    return captured.error();
  return std::nullopt;
}

void SceneRunner::finish(TwBrowserWindow*, std::optional<SnapshotError> failure) {
  if (application_taken_) return;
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
  g_application_quit(G_APPLICATION(app));
  g_object_unref(app);
}

}  // namespace tw
