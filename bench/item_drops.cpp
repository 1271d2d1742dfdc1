// Drops into a browser window under Xvfb, against bare GTK 4 targets, interleaved rounds, medians:
// - 10,000 files dragged from another program (bench-drop-peer, a GdkFileList, copy only) and
//   dropped on a pane's background, from the drop's arrival to the moment the window's drop
//   handling has started the transfer job (the first main-loop turn that finds it running;
//   the job is then stopped), against a bare GtkDropTarget reading the same GdkFileList from
//   the same peer;
// - a drag of the window's own items hovering a pane of 10,000 items: the thread CPU of each
//   motion through the pane's drop target (spot, highlight, hint, autoscroll) at points down
//   the pane, against gtk_widget_pick alone at the same points, with the longest frame and
//   main-loop dispatch meanwhile.
// The pointer moves through xdotool. Sizes: TW_BENCH_DROP_FILES (10000), TW_BENCH_MOTION_ITEMS
// (10000), TW_BENCH_RUNS (10); a size of 0 leaves its part out. The peer is TW_BENCH_DROP_PEER
// (bench-drop-peer beside this program).
#include <gtk/gtk.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <format>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_env.hpp"
#include "bench/bench_window.hpp"
#include "bench/ratio.hpp"
#include "tw-app/folder_view/cells/cell_owners.hpp"
#include "tw-app/folder_view/cells/file_cell.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-core/base/gobject.hpp"

// GTK's X11 backend names a surface's window; its header drags all of Xlib's macros in.
extern "C" unsigned long gdk_x11_surface_get_xid(GdkSurface* surface);

namespace fs = std::filesystem;

namespace {

gint64 now_us() { return g_get_monotonic_time(); }

double thread_cpu_us() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

std::string xid_of(GtkWidget* window) {
  return std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))));
}

// Runs the main loop until `done` holds or `ms` pass; a short tick keeps the loop turning.
bool pump_until(const std::function<bool()>& done, int ms) {
  const gint64 end = now_us() + gint64(ms) * 1000;
  const guint tick = g_timeout_add(2, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool met = done();
  while (!met && now_us() < end) {
    g_main_context_iteration(nullptr, TRUE);
    met = done();
  }
  g_source_remove(tick);
  return met;
}

// xdotool in a process of its own: a drag needs the main loop while it runs.
bool xdotool(const std::string& command) {
  gchar** argv = nullptr;
  if (!g_shell_parse_argv(("xdotool " + command).c_str(), nullptr, &argv, nullptr)) return false;
  GSubprocess* process = g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_STDOUT_SILENCE, nullptr);
  g_strfreev(argv);
  if (process == nullptr) return false;
  bool done = false;
  g_subprocess_wait_async(process, nullptr, +[](GObject*, GAsyncResult*, gpointer d) { *static_cast<bool*>(d) = true; },
                          &done);
  const bool ended = pump_until([&] { return done; }, 30000);
  const bool ok = ended && g_subprocess_get_if_exited(process) && g_subprocess_get_exit_status(process) == 0;
  g_object_unref(process);
  return ok;
}

// A widget's point (from its top-left corner) in its window's surface, as xdotool's
// "mousemove --window" takes it.
std::string window_point(GtkWidget* widget, double dx, double dy) {
  GtkWidget* window = GTK_WIDGET(gtk_widget_get_native(widget));
  graphene_point_t in_window = GRAPHENE_POINT_INIT(0, 0);
  const graphene_point_t at = GRAPHENE_POINT_INIT(float(dx), float(dy));
  if (!gtk_widget_compute_point(widget, window, &at, &in_window)) return "0 0";
  double tx = 0, ty = 0;
  gtk_native_get_surface_transform(GTK_NATIVE(window), &tx, &ty);
  return std::format("{} {}", int(in_window.x + tx), int(in_window.y + ty));
}

// Watches every turn of the main loop from a source prepared before all others: `turned` runs
// at the start of each turn (the end of the previous turn's dispatch), and the longest
// dispatch is kept while `timing` is on.
struct LoopWatch {
  std::function<void()> turned;
  gint64 dispatch_began = 0;
  bool timing = false;
  gint64 longest_dispatch = 0;
};

struct WatchSource {
  GSource source;
  LoopWatch* watch;
};

LoopWatch& watch_of(GSource* source) { return *reinterpret_cast<WatchSource*>(source)->watch; }

// Never dispatched: its prepare and check mark where each turn's dispatch begins and ends.
GSource* add_loop_watch(LoopWatch& watch) {
  static GSourceFuncs funcs = {
      +[](GSource* s, gint* timeout) -> gboolean {
        LoopWatch& w = watch_of(s);
        if (w.timing && w.dispatch_began != 0) w.longest_dispatch = std::max(w.longest_dispatch, now_us() - w.dispatch_began);
        w.dispatch_began = 0;
        if (w.turned) w.turned();
        *timeout = -1;
        return FALSE;
      },
      +[](GSource* s) -> gboolean {
        watch_of(s).dispatch_began = now_us();
        return FALSE;
      },
      +[](GSource*, GSourceFunc, gpointer) -> gboolean { return G_SOURCE_CONTINUE; },
      nullptr, nullptr, nullptr};
  GSource* source = g_source_new(&funcs, sizeof(WatchSource));
  reinterpret_cast<WatchSource*>(source)->watch = &watch;
  g_source_set_priority(source, G_PRIORITY_HIGH - 100);
  g_source_attach(source, nullptr);
  return source;
}

// When the last drop arrived at any surface of the process.
gint64 drop_arrived = 0;

gboolean on_surface_event(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
  const GValue* value = &values[1];
  auto* event = static_cast<GdkEvent*>(G_VALUE_HOLDS_POINTER(value) ? g_value_get_pointer(value) : g_value_get_boxed(value));
  if (event != nullptr && gdk_event_get_event_type(event) == GDK_DROP_START) drop_arrived = now_us();
  return TRUE;
}

void make_files(const fs::path& folder, std::size_t count, std::size_t folders) {
  fs::create_directories(folder);
  for (std::size_t i = 0; i < count; ++i) {
    if (i < folders) fs::create_directories(folder / std::format("folder_{:05}", i));
    else std::ofstream(folder / std::format("file_{:05}.txt", i)) << "";
  }
}

std::size_t entries_in(const fs::path& folder) {
  std::error_code ec;
  return std::size_t(std::distance(fs::directory_iterator(folder, ec), fs::directory_iterator()));
}

struct Bare {
  GtkWidget* window = nullptr;
  gint64 read_at = 0;
  guint files = 0;
};

gboolean on_bare_drop(GtkDropTarget*, const GValue* value, double, double, gpointer data) {
  auto* bare = static_cast<Bare*>(data);
  bare->files = g_slist_length(gdk_file_list_get_files(static_cast<GdkFileList*>(g_value_get_boxed(value))));
  bare->read_at = now_us();
  return TRUE;
}

GtkWidget* bare_drop_window(Bare& bare) {
  GtkWidget* window = gtk_window_new();
  gtk_window_set_title(GTK_WINDOW(window), "bare drop target");
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
  GtkWidget* label = gtk_label_new("Drop here");
  gtk_window_set_child(GTK_WINDOW(window), label);
  GtkDropTarget* target = gtk_drop_target_new(GDK_TYPE_FILE_LIST, GDK_ACTION_COPY);
  g_signal_connect(target, "drop", G_CALLBACK(on_bare_drop), &bare);
  gtk_widget_add_controller(label, GTK_EVENT_CONTROLLER(target));
  gtk_window_present(GTK_WINDOW(window));
  return window;
}

// One drag from the peer's window onto `target` (a point of some window); false when it did
// not arrive (the drag did not start, say).
bool drag_from_peer(const std::string& peer, const std::string& target) {
  return xdotool(std::format(
      "mousemove --window {} 150 150 sleep 0.1 mousedown 1 sleep 0.1 mousemove_relative 20 20 sleep 0.1 "
      "mousemove_relative 20 20 sleep 0.2 mousemove --window {} sleep 0.3 mousemove_relative 2 2 sleep 0.3 mouseup 1",
      peer, target));
}

// The drop benchmark's peer, its window placed away from the others.
struct Peer {
  GSubprocess* process = nullptr;
  std::string window;
};

Peer start_peer(const fs::path& folder) {
  Peer peer;
  std::error_code ec;
  const std::string program = bench::env_text(
      "TW_BENCH_DROP_PEER", (fs::read_symlink("/proc/self/exe", ec).parent_path() / "bench-drop-peer").string());
  const std::string path = folder.string();
  peer.process = g_subprocess_new(GSubprocessFlags(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE),
                                  nullptr, program.c_str(), path.c_str(), nullptr);
  if (peer.process == nullptr) return peer;
  GDataInputStream* lines = g_data_input_stream_new(g_subprocess_get_stdout_pipe(peer.process));
  gchar* line = g_data_input_stream_read_line(lines, nullptr, nullptr, nullptr);
  std::fprintf(stderr, "peer: %s\n", line != nullptr ? line : "(no answer)");
  g_free(line);
  g_object_unref(lines);
  gchar* out = nullptr;
  gchar* argv[] = {const_cast<gchar*>("xdotool"), const_cast<gchar*>("search"), const_cast<gchar*>("--sync"),
                   const_cast<gchar*>("--name"), const_cast<gchar*>("^tw-drop-peer$"), nullptr};
  if (g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, nullptr, nullptr, nullptr) &&
      out != nullptr) {
    peer.window = g_strstrip(out);
    const std::size_t newline = peer.window.find('\n');
    if (newline != std::string::npos) peer.window.resize(newline);
  }
  g_free(out);
  return peer;
}

void drop_rounds(bench::BenchWindow& shown, LoopWatch& watch, const fs::path& base, std::size_t files,
                 std::size_t runs) {
  tw::BrowserWindow& browser = shown.browser();
  const fs::path source = base / "dropped";
  const fs::path destination = base / "destination";
  make_files(source, files, 0);
  fs::create_directories(destination);
  if (browser.navigate_to("file://" + destination.string()) != std::nullopt) return;
  tw::FolderPane& pane = tw::FolderPane::of(browser.parts().folder_pane);
  pump_until([&] { return pane.listed_address() == "file://" + destination.string(); }, 10000);

  Peer peer = start_peer(source);
  if (peer.window.empty()) {
    std::fprintf(stderr, "the peer did not start\n");
    return;
  }
  (void)xdotool("windowmove " + peer.window + " 1500 60");
  Bare bare;
  bare.window = bare_drop_window(bare);
  pump_until([&] { return gtk_widget_get_mapped(bare.window); }, 5000);
  (void)xdotool("windowmove " + xid_of(bare.window) + " 1100 500");
  pump_until([] { return false; }, 300);
  const std::string ours_at = xid_of(GTK_WIDGET(shown.window)) + " " +
                              window_point(GTK_WIDGET(browser.parts().folder_pane),
                                           gtk_widget_get_width(GTK_WIDGET(browser.parts().folder_pane)) / 2.0,
                                           gtk_widget_get_height(GTK_WIDGET(browser.parts().folder_pane)) / 2.0);
  const std::string bare_at = xid_of(bare.window) + " 200 150";

  std::vector<double> ours, bares;
  gint64 started_at = 0;
  bool watching = false;
  watch.turned = [&] {
    if (watching && started_at == 0 && browser.file_operations_running()) started_at = now_us();
  };
  for (std::size_t round = 0; round < runs; ++round) {
    double bare_s = -1, ours_s = -1;
    for (int attempt = 0; attempt < 3 && bare_s < 0; ++attempt) {
      drop_arrived = 0;
      bare.read_at = 0;
      drag_from_peer(peer.window, bare_at);
      if (pump_until([&] { return bare.read_at != 0; }, 20000) && drop_arrived != 0)
        bare_s = double(bare.read_at - drop_arrived) / 1e6;
    }
    for (int attempt = 0; attempt < 3 && ours_s < 0; ++attempt) {
      drop_arrived = 0;
      started_at = 0;
      watching = true;
      drag_from_peer(peer.window, ours_at);
      if (pump_until([&] { return started_at != 0; }, 20000) && drop_arrived != 0 && started_at > drop_arrived)
        ours_s = double(started_at - drop_arrived) / 1e6;
      watching = false;
      // Only the start counts: the copy stops, and what it made goes before the next round.
      tw::cancel_operation(browser);
      pump_until([&] { return !browser.file_operations_running(); }, 600'000);
    }
    const std::size_t copied = entries_in(destination);
    for (const auto& entry : fs::directory_iterator(destination)) fs::remove_all(entry.path());
    pump_until([&] { return pane.item_count() == 0; }, 20000);
    pump_until([] { return false; }, 200);
    std::printf("round %zu: dropped to transfer start %.4f s, bare read %.4f s (%u files read, %zu copied before the stop)\n", round,
                ours_s, bare_s, bare.files, copied);
    std::fflush(stdout);
    if (ours_s > 0 && bare_s > 0) {
      ours.push_back(ours_s);
      bares.push_back(bare_s);
    }
  }
  watch.turned = nullptr;
  bench::paired_ratio_row(std::format("{} files dropped from a peer to the transfer start / bare GtkDropTarget read", files),
                          ours, bares, "<=1.5");
  gtk_window_destroy(GTK_WINDOW(bare.window));
  g_object_unref(peer.process);  // its input pipe closes: the peer ends
}

// The drop target the window put on the pane.
GtkDropTargetAsync* pane_drop_target(GtkWidget* pane) {
  GListModel* controllers = gtk_widget_observe_controllers(pane);
  GtkDropTargetAsync* found = nullptr;
  for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
    auto* c = static_cast<GtkEventController*>(g_list_model_get_item(controllers, i));
    if (GTK_IS_DROP_TARGET_ASYNC(c)) found = GTK_DROP_TARGET_ASYNC(c);
    g_object_unref(c);
  }
  g_object_unref(controllers);
  return found;
}

GdkDrag* items_drag(tw::FolderPane& pane) {
  GtkWidget* view = pane.items_view();
  if (view == nullptr) return nullptr;
  GListModel* controllers = gtk_widget_observe_controllers(view);
  GdkDrag* drag = nullptr;
  for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
    auto* c = static_cast<GtkEventController*>(g_list_model_get_item(controllers, i));
    if (GTK_IS_DRAG_SOURCE(c) && gtk_drag_source_get_drag(GTK_DRAG_SOURCE(c)) != nullptr)
      drag = gtk_drag_source_get_drag(GTK_DRAG_SOURCE(c));
    g_object_unref(c);
  }
  g_object_unref(controllers);
  return drag;
}

GdkDrop* hovering_drop = nullptr;

gboolean on_drop_motion(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
  hovering_drop = GDK_DROP(g_value_get_object(&values[1]));
  return TRUE;
}

struct Frames {
  gint64 began = 0;
  gint64 longest = 0;
  gint64 laid_out = 0;         // when the window's layout phase (styles, sizes) ended
  gint64 longest_layout = 0;   // before-paint to the layout's end
  gint64 longest_paint = 0;    // the layout's end to the paint's end
  std::size_t over = 0;  // frames over 16 ms
  std::size_t painted = 0;
  bool timing = false;
};

void motion_rounds(bench::BenchWindow& shown, LoopWatch& watch, const fs::path& base, std::size_t items,
                   std::size_t runs) {
  tw::BrowserWindow& browser = shown.browser();
  const fs::path folder = base / "hovered";
  make_files(folder, items, 10);
  if (browser.navigate_to("file://" + folder.string()) != std::nullopt) return;
  TwFolderPane* pane_widget = browser.parts().folder_pane;
  tw::FolderPane& pane = tw::FolderPane::of(pane_widget);
  if (!pump_until([&] { return pane.item_count() == items && pane.items_view() != nullptr; }, 30000)) {
    std::fprintf(stderr, "the folder of %zu items was not listed\n", items);
    return;
  }
  pump_until([] { return false; }, 500);
  GtkDropTargetAsync* target = pane_drop_target(GTK_WIDGET(pane_widget));
  if (target == nullptr) return;
  const std::string window = xid_of(GTK_WIDGET(shown.window));
  // A file's name starts the drag: the twelfth item, below the folders.
  bool dragging = false;
  for (int attempt = 0; attempt < 5 && !dragging; ++attempt) {
    std::shared_ptr<tw::CellOwners> owners = tw::FolderPaneWidget::cell_owners(pane_widget);
    GtkWidget* cell = owners ? owners->cell_of_item(12, pane.items_view()) : nullptr;
    if (cell == nullptr) break;
    GtkWidget* label = GTK_WIDGET(tw::file_cell::name_label(TW_FILE_CELL(cell)));
    int ox = 0, oy = 0;
    gtk_label_get_layout_offsets(GTK_LABEL(label), &ox, &oy);
    (void)xdotool(std::format("mousemove --window {} {} sleep 0.2 mousedown 1 sleep 0.2 mousemove_relative 15 15 sleep "
                              "0.1 mousemove_relative 5 5",
                              window, window_point(label, ox + 6, gtk_widget_get_height(label) / 2.0)));
    dragging = pump_until([&] { return items_drag(pane) != nullptr; }, 4000);
    if (!dragging) (void)xdotool("mouseup 1");
  }
  if (!dragging) {
    std::fprintf(stderr, "the item drag did not begin\n");
    return;
  }
  const gulong hook = g_signal_add_emission_hook(g_signal_lookup("drag-motion", GTK_TYPE_DROP_TARGET_ASYNC), 0,
                                                 on_drop_motion, nullptr, nullptr);
  const int width = gtk_widget_get_width(GTK_WIDGET(pane_widget));
  const int height = gtk_widget_get_height(GTK_WIDGET(pane_widget));
  hovering_drop = nullptr;
  for (int nudge = 0; nudge < 20 && hovering_drop == nullptr; ++nudge) {
    (void)xdotool(std::format("mousemove --window {} {} mousemove_relative 1 0", window,
                              window_point(GTK_WIDGET(pane_widget), width * 0.7, height / 2.0)));
    pump_until([] { return hovering_drop != nullptr; }, 300);
  }
  g_signal_remove_emission_hook(g_signal_lookup("drag-motion", GTK_TYPE_DROP_TARGET_ASYNC), hook);
  if (hovering_drop == nullptr) {
    std::fprintf(stderr, "the drag never reached the pane\n");
    (void)xdotool("mouseup 1");
    return;
  }
  tw::Ref<GdkDrop> drop = tw::Ref<GdkDrop>::share(hovering_drop);

  Frames frames;
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(shown.window));
  const gulong before = g_signal_connect(clock, "before-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer f) {
                                           auto* fr = static_cast<Frames*>(f);
                                           fr->began = now_us();
                                           // A frame may lay out without painting: its end is no start for the next paint.
                                           fr->laid_out = 0;
                                         }),
                                         &frames);
  // Connected after the window's own handlers: each marks the end of the window's phase.
  const gulong layout = g_signal_connect(clock, "layout", G_CALLBACK(+[](GdkFrameClock*, gpointer f) {
                                           auto* fr = static_cast<Frames*>(f);
                                           fr->laid_out = now_us();
                                           if (fr->timing && fr->began != 0)
                                             fr->longest_layout = std::max(fr->longest_layout, fr->laid_out - fr->began);
                                         }),
                                         &frames);
  const gulong paint = g_signal_connect(clock, "paint", G_CALLBACK(+[](GdkFrameClock*, gpointer f) {
                                          auto* fr = static_cast<Frames*>(f);
                                          if (fr->timing && fr->laid_out != 0)
                                            fr->longest_paint = std::max(fr->longest_paint, now_us() - fr->laid_out);
                                          fr->laid_out = 0;
                                        }),
                                        &frames);
  std::uint64_t painted = 0;
  struct AfterPaint {
    Frames* frames;
    std::uint64_t* painted;
  } after_data{&frames, &painted};
  const gulong after = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer d) {
                                          auto* a = static_cast<AfterPaint*>(d);
                                          if (a->frames->timing && a->frames->began != 0) {
                                            const gint64 took = now_us() - a->frames->began;
                                            a->frames->longest = std::max(a->frames->longest, took);
                                            if (took > 16'000) ++a->frames->over;
                                          }
                                          ++*a->painted;
                                        }),
                                        &after_data);
  // Down the pane through the names column, from above the first row into the bottom band.
  std::vector<double> ys;
  for (double y = 2; y < height - 2; y += 6) ys.push_back(y);
  const double x = width * 0.15;
  GtkScrolledWindow* scroller = GTK_SCROLLED_WINDOW(gtk_widget_get_ancestor(pane.items_view(), GTK_TYPE_SCROLLED_WINDOW));
  std::vector<double> ours, bares;
  double longest_motion = 0;
  std::size_t events = 0;
  // What the drag's start and the first hover asked for is painted before the first round,
  // as the leave and scroll of each round are before the next.
  pump_until([] { return false; }, 300);
  for (std::size_t round = 0; round < runs; ++round) {
    double ours_cpu = 0, bare_cpu = 0;
    watch.timing = frames.timing = true;
    for (double y : ys) {
      // The frames the last motion asked for are painted first (16 ms at most).
      const std::uint64_t seen = painted;
      pump_until([&] { return painted != seen; }, 16);
      double start = thread_cpu_us();
      (void)gtk_widget_pick(GTK_WIDGET(pane_widget), x, y, GTK_PICK_DEFAULT);
      bare_cpu += thread_cpu_us() - start;
      GdkDragAction answered{};
      const gint64 wall = now_us();
      start = thread_cpu_us();
      g_signal_emit_by_name(target, "drag-motion", drop.get(), x, y, &answered);
      ours_cpu += thread_cpu_us() - start;
      longest_motion = std::max(longest_motion, double(now_us() - wall) / 1000.0);
      ++events;
    }
    watch.timing = frames.timing = false;
    g_signal_emit_by_name(target, "drag-leave", drop.get());
    if (scroller != nullptr) gtk_adjustment_set_value(gtk_scrolled_window_get_vadjustment(scroller), 0);
    pump_until([] { return false; }, 100);
    ours.push_back(ours_cpu / double(ys.size()));
    bares.push_back(bare_cpu / double(ys.size()));
    std::printf("round %zu: motion %.1f us CPU per event, gtk_widget_pick %.1f us (%zu points)\n", round, ours.back(),
                bares.back(), ys.size());
    std::fflush(stdout);
  }
  g_signal_handler_disconnect(clock, before);
  g_signal_handler_disconnect(clock, after);
  g_signal_handler_disconnect(clock, layout);
  g_signal_handler_disconnect(clock, paint);
  bench::paired_ratio_row(std::format("motion CPU per event over {} items / bare gtk_widget_pick", items), ours, bares,
                          "<=3");
  const double longest_frame = double(frames.longest) / 1000.0, longest_dispatch = double(watch.longest_dispatch) / 1000.0;
  std::printf("%zu motions: longest motion %.2f ms, longest frame %.2f ms (%zu frames over 16 ms), longest main-loop "
              "dispatch %.2f ms\n",
              events, longest_motion, longest_frame, frames.over, longest_dispatch);
  std::printf("of the frames: longest styles and layout %.2f ms, longest paint %.2f ms\n",
              double(frames.longest_layout) / 1000.0, double(frames.longest_paint) / 1000.0);
  bench::ratio_row("longest frame or dispatch during the motions, ms",
                   std::max({longest_motion, longest_frame, longest_dispatch}), "<=16");
  // Away from every window: letting go there drops nothing.
  (void)xdotool("mousemove 1900 1060 sleep 0.2 mousemove_relative 1 1 sleep 0.2 mouseup 1");
  pump_until([&] { return items_drag(pane) == nullptr; }, 5000);
}

}  // namespace

int main() {
  gtk_init();
  const std::size_t runs = bench::env_number("TW_BENCH_RUNS", 10);
  const std::size_t files = bench::env_number("TW_BENCH_DROP_FILES", 10'000);
  const std::size_t items = bench::env_number("TW_BENCH_MOTION_ITEMS", 10'000);
  gchar* dir = g_dir_make_tmp("tw-bench-drops-XXXXXX", nullptr);
  const fs::path base = dir;
  g_free(dir);
  fs::create_directories(base / "start");
  bench::BenchWindow shown = bench::open_bench_window(base / "settings", (base / "start").string(), 1000, 900);
  if (shown.window == nullptr) return 1;
  pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(shown.window)); }, 10000);
  pump_until([] { return false; }, 500);
  const gulong hook =
      g_signal_add_emission_hook(g_signal_lookup("event", GDK_TYPE_SURFACE), 0, on_surface_event, nullptr, nullptr);
  LoopWatch watch;
  GSource* watching = add_loop_watch(watch);
  if (files > 0) drop_rounds(shown, watch, base, files, runs);
  if (items > 0) motion_rounds(shown, watch, base, items, runs);
  if (hook != 0) g_signal_remove_emission_hook(g_signal_lookup("event", GDK_TYPE_SURFACE), hook);
  g_source_destroy(watching);
  g_source_unref(watching);
  gtk_window_destroy(GTK_WINDOW(shown.window));
  shown.state.reset();
  fs::remove_all(base);
  return 0;
}
