#include "tw-app/window/file_drop/program_drop.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "tw-app/dialog/frame.hpp"
#include "tw-app/dialog/window.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/theme/system.hpp"
#include "tw-app/volume_monitor/volume_monitor.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/entry/type_names.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/integration/host_command.hpp"
#include "tw-core/integration/launch.hpp"
#include "tw-core/integration/terminal.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/location/typed/typed.hpp"
#include "tw-core/system_error/system_error.hpp"

namespace tw {

namespace {

constexpr const char* kProgramAttributes = "standard::type,standard::content-type,access::can-execute,metadata::trusted";

using Done = std::function<void(BrowserWindow&, std::optional<std::string>)>;

struct ProgramStart {
  WeakObject<TwBrowserWindow> window;
  DropProgram program;
  std::vector<std::string> items;
  Done done;
  std::string path;
  bool trusted = false;  // the launcher's mark, read at the drop
};

void finish(ProgramStart& start, std::optional<std::string> failure) {
  Ref<TwBrowserWindow> alive = start.window.lock();
  if (!alive) return g_debug("Failed to upgrade `window`");
  start.done(BrowserWindow::of(alive.get()), std::move(failure));
}

std::vector<std::string> item_arguments(const std::vector<std::string>& items) {
  std::vector<std::string> out;
  // Items on a mounted share go by their path in the mount, others as their addresses.
  for (const std::string& item : items) out.push_back(local_or_fuse_path(item).value_or(item));
  return out;
}

// A launcher goes through the desktop's own launcher; other programs start in their folder.
void launch_program_with_items(ProgramStart& start) {
  std::vector<std::string> argv;
  std::string folder;
  const bool sandboxed = running_in_flatpak();
  if (start.program.kind == DropProgramKind::Launcher) {
    // Found where it runs (on the host when sandboxed); a failed start gives the system's reason.
    argv = {"gio", "launch", start.path};
    folder = g_get_home_dir();
  } else {
    argv = {start.path};
    GLibPtr<char> parent{g_path_get_dirname(start.path.c_str())};
    folder = parent ? parent.get() : "/";
  }
  for (std::string& item : item_arguments(start.items)) argv.push_back(std::move(item));
  if (start.program.kind == DropProgramKind::Script) {
    // A text script shows what it prints: it runs in a terminal that stays open after it.
    const auto terminal = choose_terminal(detect_terminals(sandboxed), false);
    if (!terminal) return finish(start, terminal_error_message(TerminalError{TerminalErrorKind::NoSupportedTerminal, {}}));
    argv = terminal_command_line(*terminal, folder, argv, "tidewell-drop");
  }
  HostCommand command(argv.front());
  command.args.assign(argv.begin() + 1, argv.end());
  command.current_dir = folder;
  // The program is no child of a terminal we were started from: it must not talk to that one.
  command.env_remove("GNOME_TERMINAL_SCREEN").env_remove("GNOME_TERMINAL_SERVICE");
  // Sandboxed, every dropped program runs on the host, where the user's programs are. It starts as
  // every program the user runs from here does: its own process group, our output its output.
  if (auto started = run_program_detached(sandboxed ? command.to_flatpak_spawn() : command.to_command()); !started)
    return finish(start, std::move(started.error()));
  if (!start.items.empty()) {
    if (Ref<TwBrowserWindow> alive = start.window.lock())
      BrowserWindow::of(alive.get()).show_toast(translate_format(
          "Opened {len} item(s) with {name}.", {{"len", std::to_string(start.items.size())}, {"name", start.program.name}}));
  }
  finish(start, std::nullopt);
}

// Trusting marks the launcher for next time; a failed mark does not stop this start.
void mark_trusted_then_launch(std::unique_ptr<ProgramStart> start) {
  Ref<GFile> file = adopt(g_file_new_for_uri(start->program.address.c_str()));
  Ref<GFileInfo> info = adopt(g_file_info_new());
  g_file_info_set_attribute_string(info.get(), "metadata::trusted", "true");
  g_file_set_attributes_async(
      file.get(), info.get(), G_FILE_QUERY_INFO_NONE, G_PRIORITY_DEFAULT, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<ProgramStart> start(static_cast<ProgramStart*>(data));
        GError* error = nullptr;
        if (!g_file_set_attributes_finish(G_FILE(source), result, nullptr, &error)) {
          g_debug("Marking the launcher trusted: %s", error->message);
          g_error_free(error);
        }
        launch_program_with_items(*start);
      },
      start.release());
}

// "Run this program?" with Cancel and one action; only the action goes on with the start.
void ask_before_start(BrowserWindow& window, std::unique_ptr<ProgramStart> start, const std::string& message,
                      const std::string& action, bool action_is_default, std::function<void(std::unique_ptr<ProgramStart>)> go) {
  TwDialog* dialog = Dialog::create(GTK_WINDOW(window.widget()), translate("Run this program?"), message);
  Dialog& d = Dialog::of(dialog);
  d.add_response(translate("Cancel"), DialogButtonStyle::Bordered);
  const unsigned yes =
      d.add_response(action, action_is_default ? DialogButtonStyle::Accent : DialogButtonStyle::Bordered);
  // The focus starts on Cancel either way: Enter alone never starts a program from elsewhere.
  d.present();
  std::shared_ptr<ProgramStart> held(std::move(start));
  d.run([dialog, yes, held, go = std::move(go)](Answer answer) {
    if (answer) gtk_window_destroy(GTK_WINDOW(dialog));
    if (!answer || *answer != yes) return finish(*held, std::nullopt);
    go(std::make_unique<ProgramStart>(std::move(*held)));
  });
}

void ask_to_trust(BrowserWindow& window, std::unique_ptr<ProgramStart> start) {
  const std::string message = translate_format(
      "“{name}” is a launcher that has not been marked as trusted. Launching it runs the command it holds. Launch it "
      "only if you trust where it came from.",
      {{"name", shown_with_visible_controls(start->program.name)}});
  // No default: Enter on the question must not run a stranger's command.
  ask_before_start(window, std::move(start), message, translate("Trust and Launch"), false, mark_trusted_then_launch);
}

void ask_to_run_from_there(BrowserWindow& window, std::unique_ptr<ProgramStart> start) {
  const std::string message = translate_format(
      "“{name}” is on a network share, a removable drive or a drive where every file can run, such as a Windows "
      "drive. Run it only if you trust where it came from.",
      {{"name", shown_with_visible_controls(start->program.name)}});
  ask_before_start(window, std::move(start), message, translate("Run"), true,
                   [](std::unique_ptr<ProgramStart> held) { launch_program_with_items(*held); });
}

using AfterFileSystem = void (*)(std::unique_ptr<ProgramStart>, bool keeps_exec_bits);

// Whether the program's file system keeps execute bits that mean something; `next` gets the answer.
void location_keeps_exec_bits(std::unique_ptr<ProgramStart> start, AfterFileSystem next) {
  struct Query {
    std::unique_ptr<ProgramStart> start;
    AfterFileSystem next;
  };
  Ref<GFile> file = adopt(g_file_new_for_uri(start->program.address.c_str()));
  g_file_query_filesystem_info_async(
      file.get(), G_FILE_ATTRIBUTE_FILESYSTEM_TYPE, G_PRIORITY_DEFAULT, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Query> query(static_cast<Query*>(data));
        Ref<GFileInfo> info = adopt(g_file_query_filesystem_info_finish(G_FILE(source), result, nullptr));
        const char* type = info ? g_file_info_get_attribute_string(info.get(), G_FILE_ATTRIBUTE_FILESYSTEM_TYPE) : nullptr;
        query->next(std::move(query->start), type != nullptr && file_system_keeps_exec_bits(type));
      },
      new Query{std::move(start), next});
}

void check_file_system(std::unique_ptr<ProgramStart> start) {
  location_keeps_exec_bits(std::move(start), [](std::unique_ptr<ProgramStart> start, bool keeps) {
    Ref<TwBrowserWindow> alive = start->window.lock();
    if (!alive) return g_debug("Failed to upgrade `window`");
    if (!keeps) return ask_to_run_from_there(BrowserWindow::of(alive.get()), std::move(start));
    launch_program_with_items(*start);
  });
}

struct RemovableQuery {
  std::string address;
  std::vector<MountRoot> mounts;
};

// A program from a share, a removable drive or a drive that marks every file runnable may
// have come from anywhere: it runs only after the question.
void launch_if_safe(BrowserWindow& window, std::unique_ptr<ProgramStart> start) {
  const std::string& address = start->program.address;
  const bool elsewhere = address.size() < 5 || !address.starts_with("file:") ||
                         is_network_location(location_environment(window), address);
  if (elsewhere) return ask_to_run_from_there(window, std::move(start));
  // Whether the drive is removable is known once the shared monitor is: wait for it, never here.
  if (volume_monitor_phase() == VolumeMonitorPhase::Pending) {
    auto held = std::make_shared<std::unique_ptr<ProgramStart>>(std::move(start));
    return when_volume_monitor_ready([held](GVolumeMonitor*) {
      Ref<TwBrowserWindow> alive = (*held)->window.lock();
      if (!alive) return g_debug("Failed to upgrade `window`");
      launch_if_safe(BrowserWindow::of(alive.get()), std::move(*held));
    });
  }
  // The monitor belongs to this thread; the worker gets plain copies of its mounts.
  auto* query = new RemovableQuery{address, mount_snapshot()};
  GTask* task = g_task_new(
      nullptr, nullptr,
      +[](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<ProgramStart> start(static_cast<ProgramStart*>(data));
        GError* error = nullptr;
        const bool removable = g_task_propagate_boolean(G_TASK(result), &error);
        // No answer is no proof the drive stays put.
        const bool answered = error == nullptr;
        if (!answered) g_error_free(error);
        if (answered && !removable) return check_file_system(std::move(start));
        Ref<TwBrowserWindow> alive = start->window.lock();
        if (!alive) return g_debug("Failed to upgrade `window`");
        ask_to_run_from_there(BrowserWindow::of(alive.get()), std::move(start));
      },
      start.release());
  g_task_set_task_data(task, query, +[](gpointer data) { delete static_cast<RemovableQuery*>(data); });
  g_task_run_in_thread(task, +[](GTask* task, gpointer, gpointer data, GCancellable*) {
    const auto* query = static_cast<const RemovableQuery*>(data);
    g_task_return_boolean(task, is_on_removable_drive(query->address, query->mounts));
  });
  g_object_unref(task);
}

// The target is known to run or not; a launcher nobody trusted is asked about first.
void go_on_with_runnable(std::unique_ptr<ProgramStart> start, bool runs) {
  if (!runs) return finish(*start, translate_format("“{name}” is not a program you can run.", {{"name", start->program.name}}));
  Ref<TwBrowserWindow> alive = start->window.lock();
  if (!alive) return g_debug("Failed to upgrade `window`");
  const bool launcher = start->program.kind == DropProgramKind::Launcher;
  if (launcher && !in_applications_folder(start->path) && !start->trusted)
    return ask_to_trust(BrowserWindow::of(alive.get()), std::move(start));
  launch_if_safe(BrowserWindow::of(alive.get()), std::move(start));
}

void queried(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ProgramStart> start(static_cast<ProgramStart*>(data));
  GError* error = nullptr;
  Ref<GFileInfo> info = adopt(g_file_query_info_finish(G_FILE(source), result, &error));
  if (!info) {
    std::string text = system_error_from_glib(error).text();
    g_error_free(error);
    return finish(*start, std::move(text));
  }
  const std::optional<std::string> path = local_or_fuse_path(start->program.address);
  if (!path) return finish(*start, translate("This program has no local path. Mount its share before dropping files on it."));
  start->path = *path;
  const bool can_execute = g_file_info_get_attribute_boolean(info.get(), G_FILE_ATTRIBUTE_ACCESS_CAN_EXECUTE);
  const bool launcher = start->program.kind == DropProgramKind::Launcher;
  const bool installed = launcher && in_applications_folder(start->path);
  const char* trusted = g_file_info_get_attribute_string(info.get(), "metadata::trusted");
  start->trusted = g_strcmp0(trusted, "true") == 0;
  if (installed) return go_on_with_runnable(std::move(start), true);
  if (!can_execute) return go_on_with_runnable(std::move(start), false);
  if (!launcher) return go_on_with_runnable(std::move(start), true);
  // A launcher's execute bit counts only where the file system keeps such bits, as when it was probed.
  location_keeps_exec_bits(std::move(start), go_on_with_runnable);
}

}  // namespace

std::vector<MountRoot> mount_snapshot() {
  std::vector<MountRoot> out;
  Ref<GVolumeMonitor> monitor = volume_monitor_to_read();
  if (!monitor) return out;
  GList* mounts = g_volume_monitor_get_mounts(monitor.get());
  for (GList* it = mounts; it != nullptr; it = it->next) {
    GMount* mount = G_MOUNT(it->data);
    Ref<GFile> root = adopt(g_mount_get_root(mount));
    GLibPtr<char> uri{g_file_get_uri(root.get())};
    bool removable = g_mount_can_eject(mount);
    if (Ref<GDrive> drive = adopt(g_mount_get_drive(mount)); drive) removable = removable || g_drive_is_removable(drive.get());
    out.push_back({uri.get(), removable});
  }
  g_list_free_full(mounts, g_object_unref);
  return out;
}

bool is_on_removable_drive(const std::string& address, const std::vector<MountRoot>& mounts) {
  Ref<GFile> file = adopt(g_file_new_for_uri(address.c_str()));
  const MountRoot* best = nullptr;
  for (const MountRoot& mount : mounts) {
    Ref<GFile> root = adopt(g_file_new_for_uri(mount.root.c_str()));
    if (!g_file_equal(root.get(), file.get()) && !g_file_has_prefix(file.get(), root.get())) continue;
    if (best == nullptr || mount.root.size() > best->root.size()) best = &mount;
  }
  return best != nullptr && best->removable;
}

bool file_system_keeps_exec_bits(std::string_view type) {
  static constexpr std::string_view kEveryFileRuns[] = {"fat",  "vfat",  "msdos",   "exfat", "ntfs",
                                                        "ntfs3", "fuseblk", "cifs", "smb3"};
  return std::ranges::find(kEveryFileRuns, type) == std::end(kEveryFileRuns);
}

bool in_applications_folder(const std::string& path) {
  namespace fs = std::filesystem;
  const fs::path file(path);
  if (!file.is_absolute() || !file.has_parent_path()) return false;
  const fs::path parent = file.parent_path().lexically_normal();
  std::vector<fs::path> roots{fs::path(g_get_user_data_dir()) / "applications"};
  for (const char* const* dir = g_get_system_data_dirs(); *dir != nullptr; ++dir) roots.push_back(fs::path(*dir) / "applications");
  for (const fs::path& root : roots) {
    const fs::path base = root.lexically_normal();
    auto [end, _] = std::mismatch(base.begin(), base.end(), parent.begin(), parent.end());
    if (end == base.end()) return true;
  }
  return false;
}

void drop_on_program_task(BrowserWindow& window, DropProgram program, std::vector<std::string> items, Done done) {
  Ref<GFile> file = adopt(g_file_new_for_uri(program.address.c_str()));
  auto* start = new ProgramStart{WeakObject<TwBrowserWindow>(window.widget()), std::move(program), std::move(items),
                                 std::move(done), {}};
  g_file_query_info_async(file.get(), kProgramAttributes, G_FILE_QUERY_INFO_NONE, G_PRIORITY_DEFAULT, nullptr, queried,
                          start);
}

void run_program_drop(BrowserWindow& window, DropProgram program, std::vector<std::string> items) {
  drop_on_program_task(window, std::move(program), std::move(items), [](BrowserWindow& w, std::optional<std::string> failure) {
    if (failure) w.show_toast(*failure);
  });
}

}  // namespace tw
