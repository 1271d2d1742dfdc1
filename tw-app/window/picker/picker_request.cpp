#include "tw-app/window/picker/picker_request.hpp"

#include <gtk/gtk.h>

#include <filesystem>
#include <memory>
#include <utility>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/window/actions/window_action.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/loading_controls/loading_controls.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/picker/picker.hpp"
#include "tw-app/window/picker/picker_checks.hpp"
#include "tw-app/window/picker/picker_footer.hpp"
#include "tw-app/window/picker/picker_pieces.hpp"
#include "tw-app/tooltip_text/tooltip_text.hpp"
#include "tw-app/volume_monitor/volume_monitor.hpp"
#include "tw-core/integration/dialog_folders.hpp"
#include "tw-core/integration/file_chooser_bus.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/network/fuse_paths.hpp"

namespace tw {

namespace {

constexpr const char* kPickerKey = "tw-picker-state";

std::vector<std::string> standard_start_folders() {
  std::vector<std::string> folders;
  for (GUserDirectory kind : {G_USER_DIRECTORY_DOCUMENTS, G_USER_DIRECTORY_DESKTOP})
    if (const char* folder = g_get_user_special_dir(kind)) folders.emplace_back(folder);
  folders.emplace_back(g_get_home_dir());
  return folders;
}

// A cleaned list goes back to disk on the worker pool: the write waits for the disk.
void write_back_on_worker(DialogFolders store) {
  GTask* task = g_task_new(nullptr, nullptr, nullptr, nullptr);
  g_task_set_task_data(task, new DialogFolders(std::move(store)),
                       +[](gpointer data) { delete static_cast<DialogFolders*>(data); });
  g_task_run_in_thread(task, +[](GTask* task, gpointer, gpointer data, GCancellable*) {
    // A failed write leaves the old file, which is cleaned again when next read.
    (void)static_cast<const DialogFolders*>(data)->write_back_cleaned();
    g_task_return_boolean(task, TRUE);
  });
  g_object_unref(task);
}

// Where the caller's dialog was left last, when it has a name to remember it by.
std::vector<StartCandidate> start_candidates(const FileChooserRequest& request, const std::string& settings_folder) {
  const ChooserOptions& options = request.options;
  std::optional<AppFolders> record;
  if (request.folder_key) {
    DialogFolders store = DialogFolders::read(settings_folder);
    if (const AppFolders* found = store.find(*request.folder_key)) record = *found;
    if (store.cleaned_from) write_back_on_worker(std::move(store));
  }
  return start_folder_candidates(options.start_from_current_file ? options.start_folder : std::nullopt,
                                 options.current_folder, record ? &*record : nullptr, standard_start_folders());
}

struct Remembered {
  std::string settings_folder, app;
  std::optional<std::string> proposed;
  std::string chosen;
};

// The folder is written on the worker pool; the answer follows once it is on disk.
void remember_then(Remembered remembered, std::function<void()> then) {
  struct Job {
    Remembered remembered;
    std::function<void()> then;
  };
  GTask* task = g_task_new(
      nullptr, nullptr,
      +[](GObject*, GAsyncResult* result, gpointer) {
        auto* job = static_cast<Job*>(g_task_get_task_data(G_TASK(result)));
        job->then();
      },
      nullptr);
  g_task_set_task_data(task, new Job{std::move(remembered), std::move(then)},
                       +[](gpointer data) { delete static_cast<Job*>(data); });
  g_task_run_in_thread(task, +[](GTask* task, gpointer, gpointer data, GCancellable*) {
    const Remembered& r = static_cast<Job*>(data)->remembered;
    // A failed write only costs the remembered folder.
    (void)DialogFolders::load(r.settings_folder).remember(r.app, r.proposed, r.chosen);
    g_task_return_boolean(task, TRUE);
  });
  g_object_unref(task);
}

// The folder the dialog ended in, as the next one starts there.
std::optional<std::string> ended_in(BrowserWindow& window, const PickerState& state, const ChooserChosen& chosen) {
  if (chosen.paths.empty()) return std::nullopt;
  const std::filesystem::path first(chosen.paths.front());
  const std::string address = window.current_location();
  std::optional<std::string> folder;
  if (state.save_files()) {
    folder = first.string();
  } else if (state.folder_picker()) {
    LocalPath here = cached_local_path(state.local_paths, address);
    folder = here.kind == LocalPath::Kind::Known ? here.path
             : first.has_parent_path()           ? first.parent_path().string()
                                                 : first.string();
  } else if (first.has_parent_path() && first.parent_path() != first) {
    folder = first.parent_path().string();
  }
  if (!folder) return std::nullopt;
  // The window's own address keeps a remote place's own location.
  LocalPath here = cached_local_path(state.local_paths, address);
  if (here.kind != LocalPath::Kind::Known) here = quick_local_path(address);
  if (here.kind == LocalPath::Kind::Known &&
      (here.path == *folder || std::filesystem::path(here.path).lexically_normal() ==
                                   std::filesystem::path(*folder).lexically_normal()))
    return address;
  return path_to_uri(*folder);
}

void give_answer(const SharedPicker& state, const ChooserAnswer& answer) {
  state->sent = true;
  if (state->observer) state->observer(answer);
  if (state->request) answer_request(*state->request, answer);
}

// Files opened from an Open dialog may be written back only when the caller is told so.
void check_open_writable(BrowserWindow& window, const SharedPicker& state, std::vector<std::string> paths, bool check) {
  auto store = [weak = WeakBrowser(window.widget()), state, paths](bool writable) {
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive) {
      g_debug("Failed to upgrade `window`");
      return;
    }
    if (!state->waits()) return;
    ChooserChosen chosen;
    if (state->type_list != nullptr) chosen.filter_index = gtk_drop_down_get_selected(state->type_list);
    chosen.paths = paths;
    chosen.choice_values = read_choice_answers(*state);
    chosen.writable = writable;
    state->answer = std::move(chosen);
    // GTK ignores closing a window that was never shown; the answer must still go.
    if (gtk_widget_get_realized(GTK_WIDGET(alive.get()))) return gtk_window_close(GTK_WINDOW(alive.get()));
    send_picker_answer(BrowserWindow::of(alive.get()));
    gtk_window_destroy(GTK_WINDOW(alive.get()));
  };
  if (!check) return store(false);
  query_paths_writable(std::move(paths), std::move(store));
}

void accept_picker_choice(BrowserWindow& window, const SharedPicker& state, std::optional<Entry> opened) {
  const WeakBrowser weak(window.widget());
  auto verdict_ready = [weak, state](PickerVerdict verdict) {
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive) {
      g_debug("Failed to upgrade `window`");
      return;
    }
    BrowserWindow& w = BrowserWindow::of(alive.get());
    state->accepting = false;
    update_picker_accept(w);
    if (!state->waits()) return;
    if (const auto* refused = std::get_if<PickerRefusal>(&verdict)) {
      if (!refused->text.empty()) w.show_toast(refused->text);
      // Back to the name, to correct it.
      if (state->accepted_from_footer && state->name_field != nullptr) gtk_widget_grab_focus(GTK_WIDGET(state->name_field));
      return;
    }
    if (auto& paths = std::get<PickerTake>(verdict).paths; !paths.empty()) deliver_picker_choice(w, state, paths);
  };
  if (!opened) return check_picker_choice(window, state, std::move(verdict_ready));
  if (state->save_files() || state->folder_picker()) return verdict_ready(PickerTake{});
  const std::string name = opened->name;
  picker_local_path(window, state, opened->uri, [weak, state, name, verdict_ready](std::optional<std::string> path) {
    const PickerVerdict no_path = PickerRefusal{translate("Choose a folder on this computer or a connected drive.")};
    if (!path) return verdict_ready(no_path);
    if (!state->save_file()) return verdict_ready(PickerTake{{*path}});
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive) {
      g_debug("Failed to upgrade `window`");
      return;
    }
    BrowserWindow& w = BrowserWindow::of(alive.get());
    set_picker_name(w, *state, name);
    const std::filesystem::path file(*path);
    if (!file.has_filename() || !file.has_parent_path() || file.filename() == "..") return verdict_ready(no_path);
    check_save_target(w, state, file.parent_path().string(), file.filename().string(), name, verdict_ready);
  });
}

constexpr unsigned kStartProbeLimitMs = 1500;

// The location a start candidate opens as, when it is a folder that has a local path.
void probe_folder(StartCandidate candidate, std::function<void(std::optional<std::string>)> done) {
  auto check = [done](std::string path, std::string location) {
    probe_location_kind(
        path, [done, location](LocationKind kind) { done(kind == LocationKind::Folder ? std::optional(location) : std::nullopt); },
        kStartProbeLimitMs);
  };
  // A FUSE path of a share signed in as someone opens as the path, keeping that user.
  auto local_location = [](const std::string& path) {
    return location_of_local_path(network_location_of_fuse_path(path_to_uri(path)), path);
  };
  if (const auto* local = std::get_if<StartPath>(&candidate)) return check(local->path, local_location(local->path));
  const std::string location = std::get<StartLocation>(candidate).location;
  LocalPath quick = quick_local_path(location);
  if (quick.kind == LocalPath::Kind::Known) return check(quick.path, location);
  if (quick.kind == LocalPath::Kind::NotLocal) return done(std::nullopt);
  probe_local_path(
      location,
      [check, location, done, local_location](LocalPath found) {
        if (found.kind == LocalPath::Kind::Known) return check(found.path, location);
        // Remembered without its user: the share may be mounted under one.
        with_mount_roots([check, location, done, local_location](std::optional<std::vector<std::string>> roots) {
          std::optional<std::string> mounted = roots ? mount_uri_for_location(location, *roots) : std::nullopt;
          if (!mounted) return done(std::nullopt);
          probe_local_path(
              *mounted,
              [check, done, local_location](LocalPath path) {
                if (path.kind != LocalPath::Kind::Known) return done(std::nullopt);
                check(path.path, local_location(path.path));
              },
              kStartProbeLimitMs);
        });
      },
      kStartProbeLimitMs);
}

// The whole probe of a candidate gets one limit, whatever steps it takes: an unreachable one costs
// no more than that, and a late answer is dropped.
void within_start_limit(StartCandidate candidate, std::function<void(std::optional<std::string>)> done) {
  auto answer = std::make_shared<std::function<void(std::optional<std::string>)>>(std::move(done));
  auto once = [answer](std::optional<std::string> location) {
    if (!*answer) return;
    auto taken = std::exchange(*answer, nullptr);
    taken(std::move(location));
  };
  g_timeout_add_once(
      kStartProbeLimitMs,
      +[](gpointer data) {
        std::unique_ptr<std::function<void(std::optional<std::string>)>> timed_out(
            static_cast<std::function<void(std::optional<std::string>)>*>(data));
        (*timed_out)(std::nullopt);
      },
      new std::function<void(std::optional<std::string>)>(once));
  probe_folder(std::move(candidate), once);
}

}  // namespace

// The start candidates and their probes, all begun at once: the walk takes the answers in the
// candidates' order, so a probe waits on no other and none waits for the window to be built.
struct PickerStart {
  std::vector<StartCandidate> candidates;
  std::vector<std::optional<std::optional<std::string>>> answers;
  std::vector<std::function<void(std::optional<std::string>)>> waiting;

  // Hands the answer for the candidate to `then`, now or once it comes.
  void answer(std::size_t at, std::function<void(std::optional<std::string>)> then) {
    if (answers[at]) return then(*answers[at]);
    waiting[at] = std::move(then);
  }
};

std::shared_ptr<PickerStart> probe_picker_start(TwAppContext* context, const FileChooserRequest& request) {
  auto start = std::make_shared<PickerStart>();
  start->candidates = start_candidates(request, AppContext::of(context).config_folder());
  start->answers.resize(start->candidates.size());
  start->waiting.resize(start->candidates.size());
  for (std::size_t at = 0; at < start->candidates.size(); ++at)
    within_start_limit(start->candidates[at], [start, at](std::optional<std::string> location) {
      start->answers[at] = location;
      if (auto then = std::exchange(start->waiting[at], nullptr)) then(std::move(location));
    });
  return start;
}

namespace {

// The window's first showing, once: when the walk has opened its folder, or at its limit.
struct StartShowing {
  // Where the window was when the walk went on; a user who went elsewhere meanwhile stays there.
  std::string shown;
  std::function<void()> show;
  void done() {
    if (auto taken = std::exchange(show, nullptr)) taken();
  }
};
using SharedShowing = std::shared_ptr<StartShowing>;

// Opens the first candidate that is a folder, the home folder when none is.
void open_start_folder(const WeakBrowser& weak, SharedPicker state, std::shared_ptr<PickerStart> start,
                       std::size_t at, SharedShowing showing) {
  auto open_home = [&] {
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive) return g_debug("Failed to upgrade `window`");
    BrowserWindow& window = BrowserWindow::of(alive.get());
    const std::string home = path_to_uri(g_get_home_dir());
    if (window.current_location() == showing->shown && showing->shown != home) (void)window.navigate_to(home);
    showing->done();
  };
  if (at >= start->candidates.size()) return open_home();
  start->answer(at, [weak, state, start, at, showing](std::optional<std::string> location) mutable {
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive) return g_debug("Failed to upgrade `window`");
    if (!state->waits()) return;
    BrowserWindow& window = BrowserWindow::of(alive.get());
    if (window.current_location() != showing->shown) return showing->done();
    if (location && (showing->shown == *location ||
                     !window.navigate_to(*location, [](TabState& tab) { tab.named_outside = true; })))
      return showing->done();
    showing->shown = window.current_location();
    open_start_folder(weak, std::move(state), std::move(start), at + 1, std::move(showing));
  });
}

// A window shown before its walk ends opens where the caller points, as one shown at once does.
constexpr unsigned kFirstShowLimitMs = 100;

void show_at_limit(const WeakBrowser& weak, const SharedPicker& state, const SharedShowing& showing,
                   std::string folder) {
  struct Pending {
    WeakBrowser weak;
    SharedPicker state;
    SharedShowing showing;
    std::string folder;
  };
  g_timeout_add_once(
      kFirstShowLimitMs,
      +[](gpointer data) {
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        if (!pending->showing->show) return;
        Ref<TwBrowserWindow> alive = pending->weak.lock();
        if (!alive || !pending->state->waits()) return;
        BrowserWindow& window = BrowserWindow::of(alive.get());
        if (window.current_location().empty()) {
          (void)window.navigate_to(home_start_location(pending->folder),
                                   [](TabState& tab) { tab.named_outside = true; });
          pending->showing->shown = window.current_location();
        }
        pending->showing->done();
      },
      new Pending{weak, state, showing, std::move(folder)});
}

// Mounts coming and going change which places have local paths.
void forget_local_paths(GVolumeMonitor*, GMount*, gpointer data) {
  BrowserWindow& window = BrowserWindow::of(TW_BROWSER_WINDOW(data));
  SharedPicker state = picker_state(window);
  if (!state) return;
  ++state->local_paths.generation;
  state->local_paths.paths.clear();
  state->local_paths.pending.clear();
  update_picker_accept(window);
}

}  // namespace

bool PickerState::waits() const { return !sent && (!request || !request->answered()); }

SharedPicker picker_state(BrowserWindow& window) {
  auto* cell = static_cast<SharedPicker*>(g_object_get_data(G_OBJECT(window.widget()), kPickerKey));
  return cell != nullptr ? *cell : nullptr;
}

void set_picker_state(BrowserWindow& window, SharedPicker state) {
  g_object_set_data_full(G_OBJECT(window.widget()), kPickerKey, new SharedPicker(std::move(state)),
                         +[](gpointer data) { delete static_cast<SharedPicker*>(data); });
}

void set_picker_answer(BrowserWindow& window, std::function<void(const ChooserAnswer&)> observer) {
  if (SharedPicker state = picker_state(window)) state->observer = std::move(observer);
}

bool picker_answered(BrowserWindow& window) {
  SharedPicker state = picker_state(window);
  return state != nullptr && !state->waits();
}

void finish_picker_request(BrowserWindow& window, std::optional<Entry> item) {
  SharedPicker state = picker_state(window);
  if (!state || !window.serves_file_chooser() || !state->free()) return;
  state->accepting = true;
  state->accepted_from_footer = !item;
  update_picker_accept(window);
  // Before the checks: the answer may close the window.
  update_pane_environments(window);
  accept_picker_choice(window, state, std::move(item));
}

void deliver_picker_choice(BrowserWindow& window, const SharedPicker& state, std::vector<std::string> paths) {
  if (paths.empty()) return;
  state->on_hold = true;
  update_picker_accept(window);
  check_open_writable(window, state, std::move(paths), state->open_mode() != nullptr);
}

void send_picker_answer(BrowserWindow& window) {
  SharedPicker state = picker_state(window);
  if (!state || !state->waits()) return;
  std::optional<ChooserChosen> chosen = std::exchange(state->answer, std::nullopt);
  if (!chosen) return give_answer(state, ChooserCancelled{});
  std::optional<std::string> location = state->folder_key ? ended_in(window, *state, *chosen) : std::nullopt;
  if (!location) return give_answer(state, *chosen);
  // Answered once the folder is written; the window may be gone by then.
  state->sent = true;
  Remembered remembered{AppContext::of(window.context()).config_folder(), *state->folder_key,
                        state->options.current_folder, std::move(*location)};
  remember_then(std::move(remembered), [state, chosen = std::move(*chosen)] {
    if (state->observer) state->observer(chosen);
    if (state->request) answer_request(*state->request, chosen);
  });
}

void drop_picker_answer(BrowserWindow& window) {
  SharedPicker state = picker_state(window);
  if (!state) return;
  state->answer.reset();
  state->on_hold = false;
  update_picker_accept(window);
}

void begin_picker(BrowserWindow& window, FileChooserRequest request, std::function<void(BrowserWindow&)> show,
                  std::shared_ptr<PickerStart> start) {
  if (!start) start = probe_picker_start(window.context(), request);
  auto state = std::make_shared<PickerState>();
  state->options = request.options;
  state->folder_key = request.folder_key;
  state->request = request.request;
  build_picker_footer(window, *state);

  GtkWindow* widget = GTK_WINDOW(window.widget());
  const Preferences prefs = window.preferences_snapshot();
  if (std::optional<std::string> handle = wayland_parent_handle(request.parent_window))
    attach_picker_on_realize(widget, std::move(*handle), picker_modal(prefs.modal_dialogs_on_gnome), state->attached);
  set_picker_state(window, state);
  if (state->request) {
    state->request->set_close_hook([weak = WeakBrowser(window.widget())] {
      Ref<TwBrowserWindow> alive = weak.lock();
      if (!alive) {
        g_debug("Failed to upgrade `window`");
        return;
      }
      // GTK ignores closing a window that was never shown; one still waiting to show goes.
      if (gtk_widget_get_realized(GTK_WIDGET(alive.get()))) return gtk_window_close(GTK_WINDOW(alive.get()));
      send_picker_answer(BrowserWindow::of(alive.get()));
      gtk_window_destroy(GTK_WINDOW(alive.get()));
    });
  }

  const auto* first_path = start->candidates.empty() ? nullptr : std::get_if<StartPath>(&start->candidates.front());
  const std::string first_folder = first_path ? first_path->path : g_get_home_dir();
  auto showing = std::make_shared<StartShowing>();
  if (show) {
    // Shown once the walk has found the folder, so that no folder that is gone is listed first.
    window.enter_picker_mode(picker_title(state->options));
    showing->show = [weak = WeakBrowser(window.widget()), show = std::move(show)] {
      if (Ref<TwBrowserWindow> alive = weak.lock()) show(BrowserWindow::of(alive.get()));
    };
    show_at_limit(WeakBrowser(window.widget()), state, showing, first_folder);
  } else {
    // Shown at once where the caller points; moved on when that is no folder.
    window.enter_picker_mode(picker_title(state->options), first_folder, "");
  }
  // The shared monitor, never made on the main thread.
  shared_volume_monitor();
  with_volume_monitor([weak = WeakBrowser(window.widget())](GVolumeMonitor* monitor) {
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive) return;
    for (const char* signal : {"mount-added", "mount-removed", "mount-changed"})
      g_signal_connect_object(monitor, signal, G_CALLBACK(forget_local_paths), alive.get(), GConnectFlags(0));
  });

  // A dialog's title in place of the tabs.
  const BrowserWindowParts& parts = window.parts();
  if (gtk_widget_has_css_class(GTK_WIDGET(widget), "system-window-decorations")) {
    gtk_widget_set_visible(GTK_WIDGET(parts.tab_bar), FALSE);
  } else if (GtkWidget* strip_box = gtk_widget_get_parent(GTK_WIDGET(parts.tab_strip)); GTK_IS_BOX(strip_box)) {
    const std::string title = picker_title(state->options);
    GtkWidget* label = gtk_label_new(title.c_str());
    set_tooltip_text(label, title.c_str());
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    gtk_label_set_single_line_mode(GTK_LABEL(label), TRUE);
    gtk_widget_set_valign(label, GTK_ALIGN_CENTER);
    gtk_widget_add_css_class(label, "picker-title");
    gtk_box_insert_child_after(GTK_BOX(strip_box), label, GTK_WIDGET(parts.tab_strip));
  }
  gtk_widget_set_visible(GTK_WIDGET(parts.tab_strip), FALSE);
  gtk_widget_set_visible(GTK_WIDGET(parts.new_tab_button), FALSE);

  // Commands that would lead away from the dialog.
  for (const char* name : {"new-tab", "open-tab", "open-tab-background", "open-window", "open-selection-in-tabs",
                           "reopen-closed-tab", "restore-closed-tab", "move-tab-to-new-window", "move-tab-to-window",
                           "settings", "default-file-explorer", "open-file-location-in-tab",
                           "open-file-location-in-window", "split-view", "format-drive", "rename-drive", "full-screen",
                           "share"})
    if (GAction* action = g_action_map_lookup_action(G_ACTION_MAP(widget), name); G_IS_SIMPLE_ACTION(action))
      g_simple_action_set_enabled(G_SIMPLE_ACTION(action), FALSE);
  gtk_window_set_default_widget(widget, GTK_WIDGET(state->accept_button));
  // The window's teardown drops its children first; it must not touch the button after.
  // The button lives inside the window, so the window is still there when it goes.
  g_signal_connect(state->accept_button, "destroy", G_CALLBACK(+[](GtkWidget* button, gpointer data) {
                     auto* owner = static_cast<GtkWindow*>(data);
                     if (gtk_window_get_default_widget(owner) == button) gtk_window_set_default_widget(owner, nullptr);
                   }),
                   widget);
  apply_picker_filter(window);

  if (state->name_field != nullptr) {
    if (const auto* save = std::get_if<SaveFileMode>(&state->options.mode))
      set_picker_name(window, *state, save->current_name);
    gtk_widget_grab_focus(GTK_WIDGET(state->name_field));
    select_picker_name_stem(*state);
  }
  update_picker_accept(window);
  // Last, so that a window shown by the walk is a whole picker already.
  showing->shown = window.current_location();
  open_start_folder(WeakBrowser(window.widget()), state, std::move(start), 0, showing);
}

}  // namespace tw
