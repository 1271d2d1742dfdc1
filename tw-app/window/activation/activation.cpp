#include "tw-app/window/activation/activation.hpp"
#include "tw-app/app_context/app_context.hpp"
#include "tw-app/integration/default_open.hpp"

#include "tw-app/window/archive_browser.hpp"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

#include "tw-core/archive/copy_out/copy_out.hpp"
#include "tw-core/base/handoff.hpp"
#include "tw-app/bounded_io/bounded_io.hpp"
#include "tw-app/dialog/frame.hpp"
#include "tw-app/dialog/window.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/actions/properties.hpp"
#include "tw-app/window/activation/open_several.hpp"
#include "tw-app/window/activation/outcome.hpp"
#include "tw-app/window/archive_formats.hpp"
#include "tw-app/window/archive_password.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_drop/program_drop.hpp"
#include "tw-app/window/file_drop/program_probe.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/loading/mount_retry.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/picker/picker_request.hpp"
#include "tw-app/window/slow_location/slow_location.hpp"
#include "tw-app/window/mount_operation.hpp"
#include "tw-app/window/mounting.hpp"
#include "tw-core/archive/browse.hpp"
#include "tw-core/archive/preview.hpp"
#include "tw-core/archive/zip_location.hpp"
#include "tw-core/gio_node/gio_node.hpp"
#include "tw-core/entry/type_names.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/typed/typed.hpp"
#include "tw-core/recycle_bin/recycle_bin.hpp"
#include "tw-core/system_error/operation_error.hpp"
#include "tw-core/system_error/system_error.hpp"

namespace tw {

namespace {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = g_ascii_tolower(c);
  return out;
}

bool is_desktop_file(const Entry& entry) {
  std::optional<std::string_view> type;
  if (entry.content_type) type = *entry.content_type;
  return tw::is_desktop_file(type, entry.name);
}

std::optional<std::string> local_path_of(const std::string& address) {
  if (!address.starts_with("file:")) return std::nullopt;
  GLibPtr<char> path{g_filename_from_uri(address.c_str(), nullptr, nullptr)};
  if (!path) return std::nullopt;
  return std::string(path.get());
}

// One opening of an item in a tab, from its first query until its procedure has an outcome.
struct Activation {
  WeakObject<TwBrowserWindow> window;
  Entry entry;
  TabId tab = 0;
  std::uint64_t generation = 0;
  Ref<GCancellable> waits;  // set when the tab shows the wait for it
  bool after_mount = false;
};
using Run = std::shared_ptr<const Activation>;

// Where a step of opening hands its end: the outcome, with the entry it is about.
using Finish = std::function<void(BrowserWindow&, const Entry&, ActivationOutcome)>;

// The end of an activation, however long its steps waited: the tab is free for the next one,
// and the outcome counts only while the user has not gone elsewhere in that tab meanwhile.
void end_activation(BrowserWindow& window, const Activation& run, const Entry& entry, ActivationOutcome outcome) {
  // A stopped or replaced opening already gave the tab back, and says nothing more.
  if (run.waits && g_cancellable_is_cancelled(run.waits.get())) return;
  if (run.waits) (void)finish_pending_opening(window, run.tab, run.waits.get());
  TabState* tab = window.tabs().find(run.tab);
  if (tab == nullptr) return;
  tab->activation_busy = false;
  if (tab->history.generation() != run.generation) return;
  apply_activation_outcome(window, run.tab, entry, std::move(outcome));
}

Finish finish_of(Run run) {
  return [run = std::move(run)](BrowserWindow& w, const Entry& entry, ActivationOutcome outcome) {
    end_activation(w, *run, entry, std::move(outcome));
  };
}

// Outside an activation (several items opened at once) the outcome is applied as it comes.
Finish finish_in_tab(TabId tab) {
  return [tab](BrowserWindow& w, const Entry& entry, ActivationOutcome outcome) {
    apply_activation_outcome(w, tab, entry, std::move(outcome));
  };
}

// A failure is told as an opening's failure; nothing else is left to do.
void finish_with(BrowserWindow& window, const Finish& finish, const Entry& entry, std::optional<std::string> failure) {
  if (failure) return finish(window, entry, OutcomeFailed{std::move(*failure)});
  finish(window, entry, OutcomeDone{});
}

// Blocking file work runs on a worker: the kernel may take its time over a hung mount.
// `done` runs on the main context while the window lives.
template <typename Answer>
void on_worker(BrowserWindow& window, std::function<Answer()> work, std::function<void(BrowserWindow&, Answer)> done) {
  struct Job {
    std::function<Answer()> work;
    std::optional<Answer> answer;
    std::function<void(BrowserWindow&, Answer)> done;
  };
  GTask* task = tw::task_new(nullptr, nullptr,
                           +[](GObject*, GAsyncResult* result, gpointer data) {
                             auto* weak = static_cast<WeakObject<TwBrowserWindow>*>(data);
                             auto* job = static_cast<Job*>(g_task_get_task_data(G_TASK(result)));
                             // Released here, on the main context: the task may end on the worker.
                             auto done = std::exchange(job->done, nullptr);
                             job->work = nullptr;
                             if (Ref<TwBrowserWindow> alive = weak->lock())
                               done(BrowserWindow::of(alive.get()), std::move(*job->answer));
                             else
                               g_debug("Failed to upgrade `window`");
                             delete weak;
                           },
                           new WeakObject<TwBrowserWindow>(window.widget()));
  g_task_set_task_data(task, new Job{std::move(work), std::nullopt, std::move(done)},
                       +[](gpointer data) { delete static_cast<Job*>(data); });
  tw::task_run_in_thread(task, +[](GTask* t, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<Job*>(data);
    job->answer = job->work();
    tw::task_return_boolean(t, TRUE);
  });
  g_object_unref(task);
}

// Whether a shortcut's target is still there.
void check_shortcut_on_worker(BrowserWindow& window, std::string path, bool follow_links,
                              std::function<void(BrowserWindow&, ShortcutCheck)> done) {
  on_worker<ShortcutCheck>(
      window,
      [path = std::move(path), follow_links]() -> ShortcutCheck {
        return follow_links ? resolve_shortcut(path) : check_shortcut_path(path);
      },
      std::move(done));
}

void launch_default(BrowserWindow& window, const std::string& address,
                    std::function<void(BrowserWindow&, std::optional<std::string>)> done, bool remember = false);

// The file in its application; its failure is the opening's outcome.
void open_in_application(BrowserWindow& window, const Entry& entry, Finish finish) {
  const std::string address = entry.meta.recent_target.value_or(entry.target_uri.value_or(entry.uri));
  launch_default(
      window, address,
      [entry, finish = std::move(finish)](BrowserWindow& w, std::optional<std::string> failure) {
        finish_with(w, finish, entry, std::move(failure));
      },
      true);
}

// A web page goes to the desktop's browser; a launch the user dismissed is no failure.
void open_web_link(BrowserWindow& window, const Entry& link, const std::string& url, Finish finish) {
  GdkAppLaunchContext* launch = gdk_display_get_app_launch_context(gtk_widget_get_display(GTK_WIDGET(window.widget())));
  open_external_uri(url, G_APP_LAUNCH_CONTEXT(launch),
                    [weak = WeakObject<TwBrowserWindow>(window.widget()), link,
                     finish = std::move(finish)](std::optional<std::string> failure) {
                      Ref<TwBrowserWindow> alive = weak.lock();
                      if (!alive) return g_debug("Failed to upgrade `window`");
                      finish_with(BrowserWindow::of(alive.get()), finish, link, std::move(failure));
                    });
  g_object_unref(launch);
}

// Runs through the program start of drag and drop, with no items; its failure is the outcome.
void run_program(BrowserWindow& window, const Entry& entry, const DropProgram& program, Finish finish) {
  drop_on_program_task(window, program, {},
                       [entry, finish = std::move(finish)](BrowserWindow& w, std::optional<std::string> failure) {
                         finish_with(w, finish, entry, std::move(failure));
                       });
}

void ask_to_run(BrowserWindow& window, const Entry& entry, const DropProgram& program, Finish finish) {
  GtkWindow* parent = GTK_WINDOW(window.widget());
  TwDialog* dialog = Dialog::create(
      parent, translate("Run this program?"),
      translate_format("“{name}” is a program or script. Run it, or open it in its application?",
                       {{"name", shown_with_visible_controls(program.name)}}));
  Dialog& d = Dialog::of(dialog);
  (void)d.add_response(translate("Cancel"), DialogButtonStyle::Bordered);
  const unsigned open = d.add_response(translate("Open"), DialogButtonStyle::Accent);
  const unsigned run = d.add_response(translate("Run"), DialogButtonStyle::Bordered);
  // The keyboard starts on Cancel: an Enter typed ahead neither runs nor opens the file.
  d.present();
  WeakObject<TwBrowserWindow> weak(window.widget());
  d.run([dialog, weak, entry, program, open, run, finish = std::move(finish)](Answer answer) {
    if (answer) gtk_window_destroy(GTK_WINDOW(dialog));
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive) return;
    BrowserWindow& w = BrowserWindow::of(alive.get());
    if (answer && *answer == open) return open_in_application(w, entry, finish);
    if (answer && *answer == run) return run_program(w, entry, program, finish);
    // Cancel, or the question closed: nothing to do.
    finish(w, entry, OutcomeDone{});
  });
}

// Programs run only after the question; a plain file opens in its application.
void run_or_open_program(BrowserWindow& window, const Entry& entry, const std::optional<DropProgram>& program,
                         Finish finish) {
  const Preferences prefs = window.preferences_snapshot();
  if (!program) return open_in_application(window, entry, std::move(finish));
  if (program->kind == DropProgramKind::Launcher && prefs.run_installed_launchers)
    return run_program(window, entry, *program, std::move(finish));
  if (program->kind == DropProgramKind::Executable || prefs.ask_to_run_programs)
    return ask_to_run(window, entry, *program, std::move(finish));
  open_in_application(window, entry, std::move(finish));
}

// The runnable check of drops decides (content type, execute permission, a launcher that may
// run); it reads the file, which a slow drive must not do on the main loop.
void run_or_open(BrowserWindow& window, const Entry& entry, Finish finish) {
  // What has no local path cannot be started: it opens in its application.
  if (!local_or_fuse_path(entry.uri)) return run_or_open_program(window, entry, std::nullopt, std::move(finish));
  on_worker<std::optional<DropProgram>>(
      window, [uri = entry.uri, name = entry.name] { return probe_drop_program(uri, name); },
      [entry, finish = std::move(finish)](BrowserWindow& w, std::optional<DropProgram> program) {
        run_or_open_program(w, entry, program, finish);
      });
}

// A link to another computer counts as a request from outside: nothing is mounted on its own,
// and the user says whether the server may be contacted.
void follow_location_link(BrowserWindow& window, const Entry& link, const std::string& url, Finish finish) {
  if (auto path = local_path_of(url)) {
    // A link to a local target that has gone is a broken shortcut.
    return check_shortcut_on_worker(window, *path, false,
                                    [link, url, finish = std::move(finish)](BrowserWindow& w, ShortcutCheck check) {
                                      if (auto* problem = std::get_if<ShortcutProblem>(&check))
                                        return finish(w, link, BrokenShortcut::create(link, *problem));
                                      finish(w, link, OutcomeNavigate{url});
                                    });
  }
  GtkWindow* parent = GTK_WINDOW(window.widget());
  TwDialog* dialog = Dialog::create(
      parent, translate("Open a network location?"),
      translate_format("This link leads to “{address}” on another computer. Connect to it?", {{"address", url}}));
  Dialog& d = Dialog::of(dialog);
  d.add_response(translate("Cancel"), DialogButtonStyle::Bordered);
  const unsigned connect_answer = d.add_response(translate("Connect"), DialogButtonStyle::Accent);
  d.present_focusing_default();
  WeakObject<TwBrowserWindow> weak(window.widget());
  d.run([dialog, weak, link, url, connect_answer, finish = std::move(finish)](Answer answer) {
    if (answer) gtk_window_destroy(GTK_WINDOW(dialog));
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive) return;
    BrowserWindow& w = BrowserWindow::of(alive.get());
    if (answer && *answer == connect_answer) return finish(w, link, OutcomeNavigate{url});
    finish(w, link, OutcomeDone{});
  });
}

}  // namespace

void open_in_web_browser(BrowserWindow& window, const std::string& url) {
  GdkAppLaunchContext* launch = gdk_display_get_app_launch_context(gtk_widget_get_display(GTK_WIDGET(window.widget())));
  open_external_uri(url, G_APP_LAUNCH_CONTEXT(launch),
                    [weak = WeakObject<TwBrowserWindow>(window.widget())](std::optional<std::string> failure) {
                      if (!failure) return;
                      Ref<TwBrowserWindow> alive = weak.lock();
                      if (!alive) return g_debug("Failed to upgrade `window`");
                      BrowserWindow::of(alive.get()).show_toast(*failure);
                    });
  g_object_unref(launch);
}

namespace {

void apply_fresh_entry(BrowserWindow& window, const Run& run, Entry fresh) {
  const Finish finish = finish_of(run);
  const ActivationTarget target = activation_target(fresh);
  // A picker window chooses a file instead of opening it.
  if (window.serves_file_chooser() &&
      (target.kind == ActivationTarget::Kind::Launch || target.kind == ActivationTarget::Kind::Archive)) {
    finish(window, fresh, OutcomeDone{});
    return finish_picker_request(window, std::move(fresh));
  }
  switch (target.kind) {
    case ActivationTarget::Kind::Navigate:
      // A share or server is mounted first; where to go may change with it.
      return mount_and_retry(window_network(window), target.address,
                             [weak = WeakObject<TwBrowserWindow>(window.widget()), finish, fresh,
                              address = target.address](std::optional<std::string> instead) {
                               Ref<TwBrowserWindow> alive = weak.lock();
                               if (!alive) return g_debug("Failed to upgrade `window`");
                               finish(BrowserWindow::of(alive.get()), fresh, OutcomeNavigate{instead.value_or(address)});
                             });
    case ActivationTarget::Kind::Refused:
      // A link whose target is gone is explained as a broken shortcut.
      if (fresh.kind == EntryKind::Symlink) {
        if (auto path = local_path_of(fresh.uri)) {
          return check_shortcut_on_worker(window, *path, true,
                                          [finish, fresh, text = target.address](BrowserWindow& w, ShortcutCheck check) {
                                            if (auto* problem = std::get_if<ShortcutProblem>(&check))
                                              return finish(w, fresh, BrokenShortcut::create(fresh, *problem));
                                            finish(w, fresh, OutcomeFailed{text});
                                          });
        }
      }
      return finish(window, fresh, OutcomeFailed{target.address});
    case ActivationTarget::Kind::Archive:
      // Opened only while its tab is still in front: inline it would replace another tab's place.
      return finish(window, fresh, OutcomeOpenItem{fresh.clone()});
    case ActivationTarget::Kind::Launch:
      break;
  }
  if (fresh.meta.web_target) return open_web_link(window, fresh, *fresh.meta.web_target, finish);
  if (is_desktop_file(fresh)) {
    // Read off the main thread within a bound: a link on a hung mount cannot stall the window.
    WeakObject<TwBrowserWindow> weak(window.widget());
    return read_link_target_bounded(fresh, [weak, finish, fresh](std::optional<LinkTarget> link) {
      Ref<TwBrowserWindow> alive = weak.lock();
      if (!alive) return g_debug("Failed to upgrade `window`");
      BrowserWindow& w = BrowserWindow::of(alive.get());
      if (!link) return run_or_open(w, fresh, finish);
      if (const auto* web = std::get_if<LinkWebTarget>(&*link)) return open_web_link(w, fresh, web->url, finish);
      if (const auto* local = std::get_if<LinkLocalTarget>(&*link)) return follow_location_link(w, fresh, local->url, finish);
      finish(w, fresh, OutcomeFailed{std::get<LinkRefusal>(*link).sentence});
    });
  }
  run_or_open(window, fresh, finish);
}

// A plain shortcut stands for its target: a link to a folder goes to the folder's own address,
// a link to a file opens that file. A target that has gone is a broken shortcut; a link that
// cannot be read goes on as itself.
void follow_plain_shortcut(BrowserWindow& window, const Run& run, Entry link) {
  const auto path = local_path_of(link.uri);
  if (!path) return apply_fresh_entry(window, run, std::move(link));
  check_shortcut_on_worker(window, *path, true, [run, link](BrowserWindow& w, ShortcutCheck check) mutable {
    if (auto* problem = std::get_if<ShortcutProblem>(&check))
      return end_activation(w, *run, link, BrokenShortcut::create(link, *problem));
    const auto* intact = std::get_if<ShortcutIntact>(&check);
    if (intact == nullptr) return apply_fresh_entry(w, run, std::move(link));
    struct Target {
      Run run;
      Entry link;
    };
    Ref<GFile> file = adopt(g_file_new_for_path(intact->target.c_str()));
    g_file_query_info_async(
        file.get(), entry_attributes(file.get()).c_str(), G_FILE_QUERY_INFO_NONE, G_PRIORITY_DEFAULT, run->waits.get(),
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Target> target(static_cast<Target*>(data));
          GError* error = nullptr;
          Ref<GFileInfo> info = adopt(g_file_query_info_finish(G_FILE(source), result, &error));
          Ref<TwBrowserWindow> alive = target->run->window.lock();
          if (!alive) {
            g_debug("Failed to upgrade `window`");
          } else if (!info) {
            end_activation(BrowserWindow::of(alive.get()), *target->run, target->link,
                           OutcomeFailed{gio_error_text(std::exchange(error, nullptr)).sentence});
          } else {
            apply_fresh_entry(BrowserWindow::of(alive.get()), target->run, Entry::from_file_info(G_FILE(source), info.get()));
          }
          g_clear_error(&error);
        },
        new Target{run, std::move(link)});
  });
}

void query_finished(GObject* source, GAsyncResult* result, gpointer data);

// The mount's own failure ends the opening with its sentence; a success asks again.
void mount_finished(std::unique_ptr<Activation> activation, Ref<GFile> file, MountResult mounted) {
  if (mounted) {
    // Read before the record is handed on: arguments are evaluated in no fixed order.
    GCancellable* waits = activation->waits.get();
    g_file_query_info_async(file.get(), entry_attributes(file.get()).c_str(), G_FILE_QUERY_INFO_NONE,
                            G_PRIORITY_DEFAULT, waits, query_finished, activation.release());
    return;
  }
  const std::string text = mounted.error().is_cancelled() ? translate("Operation cancelled.") : mounted.error().message();
  Ref<TwBrowserWindow> alive = activation->window.lock();
  if (!alive) return g_debug("Failed to upgrade `window`");
  end_activation(BrowserWindow::of(alive.get()), *activation, activation->entry, OutcomeFailed{text});
}

void query_finished(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Activation> activation(static_cast<Activation*>(data));
  GError* error = nullptr;
  Ref<GFileInfo> info = adopt(g_file_query_info_finish(G_FILE(source), result, &error));
  Ref<TwBrowserWindow> alive = activation->window.lock();
  if (!alive) {
    g_debug("Failed to upgrade `window`");
    if (error != nullptr) g_error_free(error);
    return;
  }
  BrowserWindow& window = BrowserWindow::of(alive.get());
  // A place that is not mounted is mounted first, then asked again.
  if (!info && !activation->after_mount && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_MOUNTED)) {
    g_error_free(error);
    activation->after_mount = true;
    GCancellable* waits = activation->waits.get();
    GLibPtr<char> uri{g_file_get_uri(G_FILE(source))};
    auto held = std::make_shared<std::unique_ptr<Activation>>(std::move(activation));
    mount_location(
        window_network(window), uri.get(), false,
        [held, file = share(G_FILE(source))](MountResult mounted) mutable {
          mount_finished(std::move(*held), std::move(file), std::move(mounted));
        },
        waits);
    return;
  }
  const Run run(std::move(activation));
  if (!info) {
    // A recent item that cannot be reached any more is told as missing; anything else as a
    // failure, in the error's own words.
    if (run->entry.meta.recent_target && !run->after_mount) {
      g_error_free(error);
      return end_activation(window, *run, run->entry, OutcomeMissing{});
    }
    return end_activation(window, *run, run->entry, OutcomeFailed{gio_error_text(error).sentence});
  }
  Entry fresh = Entry::from_file_info(G_FILE(source), info.get());
  if (fresh.is_shortcut_link()) return follow_plain_shortcut(window, run, std::move(fresh));
  apply_fresh_entry(window, run, std::move(fresh));
}

}  // namespace

void open_shortcut_of_several(BrowserWindow& window, const Entry& link) {
  const auto path = local_path_of(link.uri);
  if (!path) return open_with_default_application(window, link.uri);
  check_shortcut_on_worker(window, *path, true, [link](BrowserWindow& w, ShortcutCheck check) {
    if (auto* problem = std::get_if<ShortcutProblem>(&check))
      return show_broken_shortcut_dialog(w, BrokenShortcut::create(link, *problem));
    const auto* intact = std::get_if<ShortcutIntact>(&check);
    if (intact == nullptr) return open_with_default_application(w, link.uri);
    Ref<GFile> file = adopt(g_file_new_for_path(intact->target.c_str()));
    g_file_query_info_async(
        file.get(), G_FILE_ATTRIBUTE_STANDARD_TYPE, G_FILE_QUERY_INFO_NONE, G_PRIORITY_DEFAULT, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<WeakObject<TwBrowserWindow>> weak(static_cast<WeakObject<TwBrowserWindow>*>(data));
          GError* error = nullptr;
          Ref<GFileInfo> info = adopt(g_file_query_info_finish(G_FILE(source), result, &error));
          Ref<TwBrowserWindow> alive = weak->lock();
          GLibPtr<char> uri{g_file_get_uri(G_FILE(source))};
          if (!alive) {
            g_debug("Failed to upgrade `window`");
          } else if (!info) {
            BrowserWindow::of(alive.get()).show_toast(gio_error_text(std::exchange(error, nullptr)).sentence);
          } else if (g_file_info_get_file_type(info.get()) == G_FILE_TYPE_DIRECTORY) {
            BrowserWindow& shown = BrowserWindow::of(alive.get());
            if (auto failure = record_navigation(shown, uri.get())) shown.show_toast(*failure);
          } else {
            open_with_default_application(BrowserWindow::of(alive.get()), uri.get());
          }
          g_clear_error(&error);
        },
        new WeakObject<TwBrowserWindow>(w.widget()));
  });
}

void open_file_of_several(BrowserWindow& window, const Entry& entry) {
  if (entry.meta.web_target) return open_in_web_browser(window, *entry.meta.web_target);
  if (!is_desktop_file(entry)) return open_with_default_application(window, entry.target_uri.value_or(entry.uri));
  read_link_target_bounded(entry, [weak = WeakObject<TwBrowserWindow>(window.widget()), entry](std::optional<LinkTarget> link) {
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive) return g_debug("Failed to upgrade `window`");
    BrowserWindow& w = BrowserWindow::of(alive.get());
    if (!link) return open_with_default_application(w, entry.target_uri.value_or(entry.uri));
    if (const auto* web = std::get_if<LinkWebTarget>(&*link)) return open_in_web_browser(w, web->url);
    if (const auto* refusal = std::get_if<LinkRefusal>(&*link)) return report_open_failure(w, refusal->sentence, entry);
    // The link's target is followed in the tab in front, as one activated link would be.
    const TabState* tab = w.tabs().active_tab();
    if (tab == nullptr) return;
    follow_location_link(w, entry, std::get<LinkLocalTarget>(*link).url, finish_in_tab(tab->id));
  });
}

ActivationTarget activation_target(const Entry& entry) {
  const auto navigate = [&] {
    return ActivationTarget{ActivationTarget::Kind::Navigate,
                            entry.meta.recent_target.value_or(entry.target_uri.value_or(entry.uri))};
  };
  const ActivationTarget refused{ActivationTarget::Kind::Refused,
                                 translate("This item is not a regular file or a readable folder.")};
  switch (entry.kind) {
    case EntryKind::Directory: return navigate();
    case EntryKind::Mountable:
    case EntryKind::Shortcut:
    case EntryKind::Unknown:
      if (entry.is_dir) return navigate();
      if (entry.kind == EntryKind::Unknown) return refused;
      break;
    case EntryKind::Symlink:
    case EntryKind::Special:
      return refused;
    case EntryKind::File:
      break;
  }
  if (!entry.meta.web_target && is_browsable_archive(entry.name, entry.content_type))
    return {ActivationTarget::Kind::Archive, {}};
  return {ActivationTarget::Kind::Launch, {}};
}

bool is_web_address(std::string_view text) {
  const auto sep = text.find("://");
  if (sep == std::string_view::npos) return false;
  const std::string scheme = ascii_lower(text.substr(0, sep));
  if (scheme != "http" && scheme != "https") return false;
  const std::string_view rest = text.substr(sep + 3);
  if (rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#') return false;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const gunichar c = g_utf8_get_char_validated(p, end - p);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) return false;
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return false;
    p = g_utf8_next_char(p);
  }
  return true;
}

void activate_at(BrowserWindow& window, TwFolderPane* pane, guint position) {
  auto entry = FolderPane::of(pane).entry_at(position);
  if (!entry) return;
  if (window.preferences_snapshot().open_folders_in_own_window && !window.serves_file_chooser()) {
    if (const ActivationTarget target = activation_target(*entry); target.kind == ActivationTarget::Kind::Navigate) {
      gtk_widget_activate_action(GTK_WIDGET(window.widget()), "win.open-window", "s", target.address.c_str());
      return;
    }
  }
  activate_entry(window, std::move(*entry));
}

void activate_entry(BrowserWindow& window, Entry entry) {
  // Items of the recycle bin are not opened: they show what they are and where they came from.
  if (is_top_level_trash_item(entry.uri)) return open_properties_for_address(window, entry.uri, PropertiesTab::General);
  if (auto zip = parse_zip_location(entry.uri); zip && *zip) {
    if ((*zip)->is_folder()) {
      if (auto failure = record_navigation(window, entry.uri)) window.show_toast(*failure);
    } else if (window.serves_file_chooser()) {
      window.show_toast(translate("Files inside an archive cannot be chosen here. Extract the archive first."));
    } else {
      open_archive_member_copy(window, **zip);
    }
    return;
  }
  TabState* tab = window.tabs().active_tab();
  if (tab == nullptr || tab->activation_busy) return;
  auto activation = std::make_unique<Activation>();
  activation->window = WeakObject<TwBrowserWindow>(window.widget());
  activation->tab = tab->id;
  activation->generation = tab->history.generation();
  const std::string address = entry.meta.recent_target.value_or(entry.target_uri.value_or(entry.uri));
  activation->entry = std::move(entry);
  Ref<GCancellable> cancellable = adopt(g_cancellable_new());
  // Going somewhere may take long (a slow mount): the tab shows the wait, and Stop ends it.
  if (activation_target(activation->entry).kind == ActivationTarget::Kind::Navigate) {
    activation->waits = cancellable;
    register_pending_opening(window, tab->id, address, OpeningOrigin::Item, cancellable.get());
  }
  tab->activation_busy = true;
  Ref<GFile> file = adopt(g_file_new_for_uri(address.c_str()));
  g_file_query_info_async(file.get(), entry_attributes(file.get()).c_str(), G_FILE_QUERY_INFO_NONE,
                          G_PRIORITY_DEFAULT, cancellable.get(), query_finished, activation.release());
}

void open_selected_items(BrowserWindow& window) {
  FolderPane& pane = FolderPane::of(active_pane(window));
  const std::vector<guint> positions = pane.selected_positions();
  if (positions.empty()) return;
  if (positions.size() == 1) return activate_at(window, active_pane(window), positions.front());
  // The view needs the text kept: current_location() hands back a new string each time.
  const std::string location = window.current_location();
  std::string_view here = location;
  if (here.size() > 1 && here.ends_with('/')) here.remove_suffix(1);
  if (here == "trash://") return show_selection_properties(window, PropertiesTab::General);
  if (window.serves_file_chooser()) return finish_picker_request(window, std::nullopt);
  std::vector<Entry> entries;
  for (guint position : positions)
    if (auto entry = pane.entry_at(position)) entries.push_back(std::move(*entry));
  const std::size_t count = entries.size();
  // Each item by its kind: a folder or a Recent item is no file for the default application.
  const auto open_all = [weak = WeakObject<TwBrowserWindow>(window.widget()), entries = std::move(entries)] {
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive) return g_debug("Failed to upgrade `window`");
    open_entries(BrowserWindow::of(alive.get()), entries);
  };
  confirm_open_several(window, count, open_all);
}

void confirm_open_several(BrowserWindow& window, std::size_t count, std::function<void()> open) {
  if (count < kOpenSeveralQuestion) return open();
  TwDialog* dialog = Dialog::create(GTK_WINDOW(window.widget()), translate("Open"),
                                    translate_format("Are you sure you want to open {len} items?",
                                                     {{"len", std::to_string(count)}}));
  Dialog& d = Dialog::of(dialog);
  d.add_response(translate("Cancel"), DialogButtonStyle::Bordered);
  const unsigned yes = d.add_response(translate("Open all"), DialogButtonStyle::Accent);
  d.present_focusing_default();
  d.run([shown = WeakObject<TwDialog>(dialog), yes, open = std::move(open)](Answer answer) {
    // The answer arrives later: the dialog may have gone with its window meanwhile.
    if (Ref<TwDialog> still = shown.lock(); answer && still) gtk_window_destroy(GTK_WINDOW(still.get()));
    if (answer && *answer == yes) open();
  });
}

namespace {

void record_opened(BrowserWindow& window, const Entry& entry) {
  const std::uint64_t modified = entry.modified && *entry.modified >= 0 ? static_cast<std::uint64_t>(*entry.modified) : 0;
  AppContext::of(window.context())
      .record_opened_file(RecentEntry::create(entry.uri, entry.name, entry.type_label, entry.size.value_or(0), modified,
                                              std::nullopt),
                          entry.content_type.value_or("application/octet-stream"));
}

// Opens with the type's application (never this program, nothing inside a snapshot); `done`
// hears the failure, or none. An opened file is remembered among the recent items when
// `remember` is set.
void launch_default(BrowserWindow& window, const std::string& address,
                    std::function<void(BrowserWindow&, std::optional<std::string>)> done, bool remember) {
  TwAppContext* context = window.context();
  const VersionsService* versions = context != nullptr ? AppContext::of(context).versions.get() : nullptr;
  const SandboxKind sandbox =
      context != nullptr ? AppContext::of(context).desktop_integration().services().sandbox : SandboxKind::Host;
  open_uri_with_default_app(
      address, versions, sandbox, GTK_WINDOW(window.widget()),
      [weak = WeakObject<TwBrowserWindow>(window.widget()), done = std::move(done), remember](OpenOutcome outcome) {
        Ref<TwBrowserWindow> alive = weak.lock();
        if (!alive) return g_debug("Failed to upgrade `window`");
        BrowserWindow& w = BrowserWindow::of(alive.get());
        if (const auto* failure = std::get_if<OpenFailed>(&outcome)) return done(w, failure->sentence);
        const auto* opened = std::get_if<OpenOpened>(&outcome);
        if (remember && opened != nullptr && w.context() != nullptr) record_opened(w, opened->target.entry);
        done(w, std::nullopt);
      });
}

}  // namespace

namespace {

// The application had its time with the copy: its folder goes, off the main thread.
void remove_preview_copy_later(std::string file) {
  g_timeout_add_seconds_full(
      G_PRIORITY_DEFAULT, kPreviewCopyLifetime,
      [](gpointer data) -> gboolean {
        GTask* task = g_task_new(nullptr, nullptr, nullptr, nullptr);
        g_task_set_task_data(task, new std::string(*static_cast<std::string*>(data)),
                             [](gpointer p) { delete static_cast<std::string*>(p); });
        g_task_run_in_thread(task, [](GTask*, gpointer, gpointer path, GCancellable*) {
          remove_preview_copy_folder(*static_cast<std::string*>(path));
        });
        g_object_unref(task);
        return G_SOURCE_REMOVE;
      },
      new std::string(std::move(file)), [](gpointer data) { delete static_cast<std::string*>(data); });
}

}  // namespace

namespace {

// Copies the member out with `password` (the window's remembered one when none) and opens the
// copy; an encrypted member asks for the password and tries again.
void stage_member_to_open(BrowserWindow& window, ZipLocation place, std::optional<std::string> password) {
  if (!password) password = remembered_archive_password(window, place.archive);
  ArchiveAccess access = default_archive_access();
  access.password = password;
  std::string archive = place.archive, member = place.member;
  prepare_member_preview_async(
      std::move(access), std::move(archive), std::move(member), adopt(g_cancellable_new()),
      [weak = WeakObject<TwBrowserWindow>(window.widget()), place = std::move(place),
       password = std::move(password)](StageResult staged) mutable {
        Ref<TwBrowserWindow> alive = weak.lock();
        if (!alive) return wipe_secret(password);
        BrowserWindow& w = BrowserWindow::of(alive.get());
        if (!staged) {
          const ArchiveError::Kind kind = staged.error().kind;
          if (kind == ArchiveError::Kind::PasswordRequired || kind == ArchiveError::Kind::WrongPassword) {
            // A password typed here that fails says so; a remembered one that stopped working is just forgotten.
            const bool incorrect = password && !is_remembered_archive_password(w, place.archive, *password) &&
                                   kind == ArchiveError::Kind::WrongPassword;
            wipe_secret(password);
            forget_archive_password(w, place.archive);
            return ask_archive_password(w, GioNode::from_uri(place.archive).item_name(), incorrect,
                                        [weak, place](std::optional<std::string> typed) mutable {
                                          Ref<TwBrowserWindow> again = weak.lock();
                                          if (!typed || !again) return wipe_secret(typed);
                                          stage_member_to_open(BrowserWindow::of(again.get()), std::move(place),
                                                               std::move(typed));
                                        });
          }
          wipe_secret(password);
          if (staged.error().is_cancellation()) return;
          if (kind == ArchiveError::Kind::UnsafePreviewType)
            return w.show_toast(translate("This file cannot be opened from the archive. Copy it out or use Extract all."));
          return w.show_toast(staged.error().message());
        }
        if (password) remember_archive_password(w, place.archive, std::move(*password));
        GLibPtr<char> uri{g_filename_to_uri(staged->file.c_str(), nullptr, nullptr)};
        if (!uri) return;
        open_with_default_application(w, uri.get());
        remove_preview_copy_later(staged->file);
      });
}

}  // namespace

void open_archive_member_copy(BrowserWindow& window, const ZipLocation& place) {
  // The member is copied out on a worker; its application gets a private read-only copy.
  stage_member_to_open(window, place, std::nullopt);
}

void open_with_default_application(BrowserWindow& window, const std::string& address) {
  launch_default(window, address, [](BrowserWindow& w, std::optional<std::string> failure) {
    if (failure) w.show_toast(*failure);
  });
}

void open_entry_with_default_application(BrowserWindow& window, TabId tab, const Entry& entry) {
  open_in_application(window, entry, finish_in_tab(tab));
}

namespace {

// One request from outside, opened address after address.
struct OpenRequest {
  WeakObject<TwBrowserWindow> window;
  std::vector<std::string> addresses;
  std::size_t next = 0;
  bool first_here = false;
};

void go_to_requested(BrowserWindow& window, const std::string& address, bool new_tab) {
  const auto failure = new_tab ? open_in_new_tab(window, address, false, true) : window.navigate_to(address);
  if (failure) window.show_toast(*failure);
}

void open_next_requested(std::unique_ptr<OpenRequest> request);

void requested_queried(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<OpenRequest> request(static_cast<OpenRequest*>(data));
  GError* error = nullptr;
  Ref<GFileInfo> info = adopt(g_file_query_info_finish(G_FILE(source), result, &error));
  g_clear_error(&error);
  Ref<TwBrowserWindow> alive = request->window.lock();
  if (!alive) return g_debug("Failed to upgrade `window`");
  const std::string& address = request->addresses[request->next];
  const bool new_tab = request->next > 0 || !request->first_here;
  std::optional<Entry> entry;
  if (info) entry = Entry::from_file_info(G_FILE(source), info.get());
  open_queried_address(BrowserWindow::of(alive.get()), address, std::move(entry), new_tab);
  ++request->next;
  open_next_requested(std::move(request));
}

void open_next_requested(std::unique_ptr<OpenRequest> request) {
  if (request->next >= request->addresses.size()) return;
  Ref<GFile> file = adopt(g_file_new_for_uri(request->addresses[request->next].c_str()));
  g_file_query_info_async(file.get(), entry_attributes(file.get()).c_str(), G_FILE_QUERY_INFO_NONE,
                          G_PRIORITY_DEFAULT, nullptr, requested_queried, request.release());
}

}  // namespace

void open_queried_address(BrowserWindow& window, const std::string& address, std::optional<Entry> entry, bool new_tab) {
  // A failed query is navigated to: the pane tells what went wrong.
  if (!entry) return go_to_requested(window, address, new_tab);
  const auto launch = [&] {
    launch_default(window, entry->uri, [item = *entry](BrowserWindow& w, std::optional<std::string> failure) {
      if (failure) report_open_failure(w, *failure, item);
    });
  };
  const ActivationTarget target = activation_target(*entry);
  switch (target.kind) {
    case ActivationTarget::Kind::Navigate: return go_to_requested(window, target.address, new_tab);
    case ActivationTarget::Kind::Refused: return window.show_toast(target.address);
    case ActivationTarget::Kind::Archive:
      return open_item(
          window, *entry, [&](const std::string& inside) { go_to_requested(window, inside, new_tab); }, launch);
    case ActivationTarget::Kind::Launch:
      if (entry->meta.web_target) {
        // A page that cannot be shown is told as a failure of opening the item.
        return open_web_link(window, *entry, *entry->meta.web_target,
                             [](BrowserWindow& w, const Entry& item, ActivationOutcome outcome) {
                               if (const auto* failed = std::get_if<OutcomeFailed>(&outcome))
                                 report_open_failure(w, failed->message, item);
                             });
      }
      return launch();
  }
}

void open_addresses_task(BrowserWindow& window, std::vector<std::string> addresses, bool first_here) {
  auto request = std::make_unique<OpenRequest>();
  request->window = WeakObject<TwBrowserWindow>(window.widget());
  request->addresses = std::move(addresses);
  request->first_here = first_here;
  open_next_requested(std::move(request));
}

}  // namespace tw
