/*
 * Finds the icon for the terminal command by matching installed applications against a fixed table
 * of desktop ids. The blocking search runs on a GLib worker thread, and its answer is posted back
 * to the caller's context, where it is stored in one process-wide state. That state has no lock:
 * the functions that touch it check for the main thread first, and the worker itself never touches
 * it. Readers get an empty optional until the first answer has been posted.
 */
#include "tw-core/integration/terminal_icon.hpp"

#include <array>
#include <utility>

#include "tw-core/base/main_context.hpp"
#include "tw-core/base/main_thread.hpp"
#include "tw-core/base/sandbox.hpp"

namespace tw {
namespace {

using K = TerminalKind;

// In the order their entries are looked for.
constexpr std::array<std::pair<std::string_view, TerminalKind>, 27> kDesktopIds{{
    {"org.gnome.Terminal", K::GnomeTerminal},
    {"gnome-terminal", K::GnomeTerminal},
    {"org.gnome.Console", K::Kgx},
    {"kgx", K::Kgx},
    {"org.gnome.Ptyxis", K::Ptyxis},
    {"ptyxis", K::Ptyxis},
    {"xfce4-terminal", K::Xfce4Terminal},
    {"org.xfce.terminal", K::Xfce4Terminal},
    {"org.kde.konsole", K::Konsole},
    {"konsole", K::Konsole},
    {"kitty", K::Kitty},
    {"com.mitchellh.ghostty", K::Ghostty},
    {"ghostty", K::Ghostty},
    {"Alacritty", K::Alacritty},
    {"alacritty", K::Alacritty},
    {"org.alacritty.Alacritty", K::Alacritty},
    {"org.wezfurlong.wezterm", K::Wezterm},
    {"wezterm", K::Wezterm},
    {"org.codeberg.dnkl.foot", K::Foot},
    {"foot", K::Foot},
    {"com.gexperts.Tilix", K::Tilix},
    {"tilix", K::Tilix},
    {"terminator", K::Terminator},
    {"xterm", K::Xterm},
    {"debian-xterm", K::Xterm},
    {"uxterm", K::Uxterm},
    {"debian-uxterm", K::Uxterm},
}};

constexpr std::string_view kFallback = kTerminalIconFallback;

// An icon equal to the fallback name still fills the optional, so "not answered yet" and "nothing
// better found" stay distinct.
struct KeptIcon {
  std::optional<std::string> icon;
  // Set when a lookup starts, not when it ends, so a second request made meanwhile does not start
  // another.
  bool asked = false;
};

KeptIcon& kept() {
  static KeptIcon state;
  return state;
}

// Owned by the GTask as its task data. It holds a reference on the context so that the context
// outlives the worker's run.
struct Lookup {
  std::function<std::string()> find;
  std::move_only_function<void()> done;
  GMainContext* context = nullptr;
  ~Lookup() {
    if (context != nullptr) g_main_context_unref(context);
  }
};

// The length test makes the match exact: ".desktop" has 8 characters, so "kitty" accepts only the
// 13 characters of "kitty.desktop" and not "kitty-open.desktop". Case counts, hence both spellings
// of Alacritty in the table.
bool is_candidate(std::string_view app_id, TerminalKind kind) {
  for (const auto& [id, of] : kDesktopIds)
    if (of == kind && app_id.size() == id.size() + 8 && app_id.starts_with(id) && app_id.ends_with(".desktop"))
      return true;
  return false;
}

}  // namespace

std::optional<TerminalKind> terminal_kind_of_desktop_id(std::string_view id) {
  if (id.ends_with(".desktop")) id.remove_suffix(8);
  for (const auto& [known, kind] : kDesktopIds)
    if (known == id) return kind;
  return std::nullopt;
}

std::string terminal_icon_for_kind(std::optional<TerminalKind> kind, GList* apps) {
  if (!kind) return std::string(kFallback);
  // The order of `apps` decides between several matching entries. The first match ends the search
  // even when it has no icon, and then gives the fallback.
  for (GList* each = apps; each != nullptr; each = each->next) {
    GAppInfo* app = G_APP_INFO(each->data);
    const char* id = g_app_info_get_id(app);
    if (id == nullptr || !is_candidate(id, *kind)) continue;
    GIcon* icon = g_app_info_get_icon(app);
    gchar* text = icon != nullptr ? g_icon_to_string(icon) : nullptr;
    std::string out = text != nullptr ? text : std::string(kFallback);
    g_free(text);
    return out;
  }
  return std::string(kFallback);
}

std::string terminal_icon_name() {
  const auto choice = choose_terminal(detect_terminals(running_in_flatpak()), true);
  // The freedesktop launcher has no entry of its own among the known ids.
  std::optional<TerminalKind> kind;
  if (choice) kind = choice->kind;
  GList* apps = g_app_info_get_all();
  std::string out = terminal_icon_for_kind(kind, apps);
  // The list and its applications belong to this function; the icon text has already been copied
  // out.
  g_list_free_full(apps, g_object_unref);
  return out;
}

std::optional<std::string> kept_terminal_icon() {
  expect_main_thread("The terminal icon");
  return kept().icon;
}

void look_up_terminal_icon(std::function<std::string()> lookup, std::move_only_function<void()> done) {
  expect_main_thread("The terminal icon");
  kept().asked = true;
  GTask* task = g_task_new(nullptr, nullptr, nullptr, nullptr);
  g_task_set_task_data(task, new Lookup{std::move(lookup), std::move(done), g_main_context_ref_thread_default()},
                       +[](gpointer data) { delete static_cast<Lookup*>(data); });
  g_task_run_in_thread(task, +[](GTask*, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<Lookup*>(data);
    // Runs on the worker. Only the posted closure below writes the kept icon, and `done` runs
    // after that write, so it can already read the new value.
    std::string icon = job->find();
    post_to_context(job->context, [icon = std::move(icon), done = std::move(job->done)]() mutable {
      kept().icon = std::move(icon);
      if (done) done();
    });
  });
  // The running thread holds its own reference to the task, so dropping this one does not end the
  // lookup early.
  g_object_unref(task);
}

// A direct call to look_up_terminal_icon counts too, since that is where the flag is set.
void look_up_terminal_icon_once() {
  if (!kept().asked) look_up_terminal_icon();
}

}  // namespace tw
