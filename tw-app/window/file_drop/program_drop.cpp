#include "tw-app/window/file_drop/program_drop.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "tw-app/dialog/frame.hpp"
#include "tw-app/dialog/window.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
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
};

void finish(ProgramStart& start, std::optional<std::string> failure) {
  Ref<TwBrowserWindow> alive = start.window.lock();
  if (!alive) return g_debug("Failed to upgrade `window`");
  start.done(BrowserWindow::of(alive.get()), std::move(failure));
}

std::vector<std::string> item_arguments(const std::vector<std::string>& items) {
  std::vector<std::string> out;
  for (const std::string& item : items) {
    Ref<GFile> file = adopt(g_file_new_for_uri(item.c_str()));
    GLibPtr<char> path{g_file_get_path(file.get())};
    out.push_back(path ? path.get() : item);
  }
  return out;
}

// A launcher goes through the desktop's own launcher; other programs start in their folder.
void launch(ProgramStart& start) {
  std::vector<std::string> argv;
  std::string folder;
  if (start.program.kind == DropProgramKind::Launcher) {
    GLibPtr<char> gio{g_find_program_in_path("gio")};
    if (!gio) return finish(start, translate_format("“{name}” is not a program you can run.", {{"name", start.program.name}}));
    argv = {gio.get(), "launch", start.path};
    folder = g_get_home_dir();
  } else {
    argv = {start.path};
    GLibPtr<char> parent{g_path_get_dirname(start.path.c_str())};
    folder = parent ? parent.get() : "/";
  }
  for (std::string& item : item_arguments(start.items)) argv.push_back(std::move(item));
  std::vector<char*> args;
  for (std::string& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  GError* error = nullptr;
  if (!g_spawn_async(folder.c_str(), args.data(), nullptr, G_SPAWN_STDIN_FROM_DEV_NULL, nullptr, nullptr, nullptr, &error)) {
    std::string text = error->message;
    g_error_free(error);
    return finish(start, std::move(text));
  }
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
        launch(*start);
      },
      start.release());
}

void ask_to_trust(BrowserWindow& window, std::unique_ptr<ProgramStart> start) {
  TwDialog* dialog = Dialog::create(
      GTK_WINDOW(window.widget()), translate("Run this program?"),
      translate_format("“{name}” is a launcher that has not been marked as trusted. Launching it runs the command it "
                       "holds. Launch it only if you trust where it came from.",
                       {{"name", start->program.name}}));
  Dialog& d = Dialog::of(dialog);
  d.add_response(translate("Cancel"), DialogButtonStyle::Bordered);
  const unsigned trust = d.add_response(translate("Trust and Launch"), DialogButtonStyle::Bordered);
  // No default: Enter on the question must not run a stranger's command.
  d.present();
  std::shared_ptr<ProgramStart> held(std::move(start));
  d.run([dialog, trust, held](Answer answer) {
    if (answer) gtk_window_destroy(GTK_WINDOW(dialog));
    if (!answer || *answer != trust) return finish(*held, std::nullopt);
    mark_trusted_then_launch(std::make_unique<ProgramStart>(std::move(*held)));
  });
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
  GLibPtr<char> path{g_file_get_path(G_FILE(source))};
  if (!path) return finish(*start, translate("This program has no local path. Mount its share before dropping files on it."));
  start->path = path.get();
  const bool can_execute = g_file_info_get_attribute_boolean(info.get(), G_FILE_ATTRIBUTE_ACCESS_CAN_EXECUTE);
  const bool launcher = start->program.kind == DropProgramKind::Launcher;
  const bool installed = launcher && in_applications_folder(start->path);
  if (!(can_execute || installed))
    return finish(*start, translate_format("“{name}” is not a program you can run.", {{"name", start->program.name}}));
  const char* trusted = g_file_info_get_attribute_string(info.get(), "metadata::trusted");
  Ref<TwBrowserWindow> alive = start->window.lock();
  if (!alive) return g_debug("Failed to upgrade `window`");
  if (launcher && !installed && g_strcmp0(trusted, "true") != 0) return ask_to_trust(BrowserWindow::of(alive.get()), std::move(start));
  launch(*start);
}

}  // namespace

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

}  // namespace tw
