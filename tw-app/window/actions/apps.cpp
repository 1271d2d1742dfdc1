#include "tw-app/window/actions/apps.hpp"

#include <gio/gdesktopappinfo.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/base/handoff.hpp"
#include "tw-app/app_context/app_context.hpp"
#include "tw-app/dialog/layer.hpp"
#include "tw-app/dialog/window.hpp"
#include "tw-app/folder_view/item.hpp"
#include "tw-app/integration/applications.hpp"
#include "tw-app/integration/desktop_integration.hpp"
#include "tw-app/integration/type_applications.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/theme/system.hpp"
#include "tw-app/window/actions/selection.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/context_menu/item_menu_context.hpp"
#include "tw-app/window/search_box/result_location.hpp"
#include "tw-app/window/search_box/search_box.hpp"
#include "tw-app/window/share/desktop_portals.hpp"
#include "tw-app/window/share/email_share.hpp"
#include "tw-app/window/share/send_to.hpp"
#include "tw-app/window/share/send_to_phone.hpp"
#include "tw-core/entry/entry.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/integration/app_records.hpp"
#include "tw-core/integration/terminal.hpp"
#include "tw-core/system_error/system_error.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/item.hpp"
#include "tw-core/location/page_kind.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/versions/snapshot_location.hpp"
#include "tw-core/versions/sources.hpp"
#include "tw-app/window/folder_pane/pane_commands.hpp"
#include "tw-app/window/mounting.hpp"
#include "tw-app/window/service_actions/service_actions.hpp"
#include "tw-app/window/activation/outcome.hpp"
#include "tw-app/window/actions/handler_support.hpp"
#include "tw-app/window/file_ops/archive_availability.hpp"
#include "tw-app/window/file_ops/availability.hpp"
#include "tw-app/window/file_ops/item_tasks.hpp"
#include "tw-app/window/colour_tags/colour_tags.hpp"
#include "tw-app/window/context_menu/dispatch.hpp"
#include "tw-core/ops/admin_checks.hpp"

namespace tw {
namespace {

Ref<GFile> file_for(std::string_view address) {
  const std::string text(address);
  return Ref<GFile>::adopt(address_scheme(address) ? g_file_new_for_uri(text.c_str())
                                                    : g_file_new_for_path(text.c_str()));
}

// Home, This PC, Network and Settings have no folder to act on.
// The pages that have no folder behind them.
bool folderless_page(std::string_view address) {
  const PageKind kind = classify_location_text(address);
  return kind == PageKind::Home || kind == PageKind::ThisPc || kind == PageKind::Network || kind == PageKind::Settings;
}

bool internal_page(std::string_view address) { return folderless_page(address) || address.starts_with("tw:"); }

}  // namespace

bool outside_item_address(std::string_view address) {
  if (address.empty() || internal_page(address)) return false;
  const std::string text(address);
  gchar* scheme = g_uri_parse_scheme(text.c_str());
  const bool ours = scheme != nullptr && g_ascii_strcasecmp(scheme, "resource") == 0;
  const bool known_form = scheme != nullptr || g_path_is_absolute(text.c_str());
  g_free(scheme);
  return known_form && !ours;
}

namespace {

// --- Terminals -------------------------------------------------------------------------------

struct TerminalJob {
  WeakObject<TwBrowserWindow> window;
  std::string address;
  bool sandboxed = false;
  std::shared_ptr<VersionsService> versions;
  std::vector<std::string> snapshot_sources;  // read on the worker from `versions`
  GCancellable* cancellable = nullptr;
  std::optional<TerminalError> error;
  std::string opened;  // "Opened {terminal} in {display}"
};

bool names_only_a_server(const std::string& address) {
  const auto server = parse_address(address);
  if (!server || location_scheme_kind(server->scheme) != SchemeKind::Smb) return false;
  std::string path = server->path;
  while (!path.empty() && path.back() == '/') path.pop_back();
  return path.empty();
}

// A previous version is read-only history: no terminal is opened in one. The address as asked
// is only checked against the sources; the folder found for it is checked for both.
std::optional<TerminalError> previous_version_refusal(const TerminalJob& job, const std::string& address,
                                                      bool snapshot_names_too = true) {
  if (is_snapshot_address(job.snapshot_sources, address))
    return TerminalError{TerminalErrorKind::PreviousVersionSource, VersionsError::read_only().message()};
  if (snapshot_names_too && is_snapshot_location(address)) return TerminalError{TerminalErrorKind::PreviousVersion, {}};
  return std::nullopt;
}

// The local folder a terminal opens for an address: a folder itself (or its target), a file's
// folder; links, special items, server listings and previous versions are refused.
std::expected<std::string, TerminalError> terminal_folder_for(const TerminalJob& job) {
  const auto normal = normalise_item_location(job.address);
  if (!normal) return std::unexpected(TerminalError{TerminalErrorKind::BadAddress, normal.error()});
  const std::string& address = *normal;
  if (names_only_a_server(address)) return std::unexpected(TerminalError{TerminalErrorKind::ServerListing, {}});
  if (auto refused = previous_version_refusal(job, address, false)) return std::unexpected(std::move(*refused));
  if (g_cancellable_is_cancelled(job.cancellable)) return std::unexpected(TerminalError{TerminalErrorKind::Cancelled, {}});
  Ref<GFile> file = file_for(address);
  GError* error = nullptr;
  auto info = Ref<GFileInfo>::adopt(g_file_query_info(file.get(), entry_attributes(file.get()).c_str(),
                                                      G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, job.cancellable, &error));
  if (!info) {
    const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    const std::string said = gio_error_text(error).message();
    return std::unexpected(cancelled ? TerminalError{TerminalErrorKind::Cancelled, {}}
                                     : TerminalError{TerminalErrorKind::LookupFailed, said});
  }
  // The item as the views know it: a shortcut or mountable that stands for a folder is one.
  const Entry entry = Entry::from_file_info(file.get(), info.get());
  if (entry.kind == EntryKind::Symlink || entry.kind == EntryKind::Special || entry.kind == EntryKind::Unknown ||
      entry.is_symlink)
    return std::unexpected(TerminalError{TerminalErrorKind::LinkOrSpecial, {}});
  Ref<GFile> folder;
  if (entry.is_dir) {
    folder = entry.target_uri ? Ref<GFile>::adopt(g_file_new_for_uri((*entry.target_uri).c_str())) : file;
  } else if (entry.kind == EntryKind::File) {
    folder = Ref<GFile>::adopt(g_file_get_parent(file.get()));
  } else {
    return std::unexpected(TerminalError{TerminalErrorKind::NeitherFileNorFolder, {}});
  }
  if (folder) {
    gchar* uri = g_file_get_uri(folder.get());
    const std::string folder_address = uri != nullptr ? uri : "";
    g_free(uri);
    if (names_only_a_server(folder_address)) return std::unexpected(TerminalError{TerminalErrorKind::ShareNotOpen, {}});
    if (auto refused = previous_version_refusal(job, folder_address)) return std::unexpected(std::move(*refused));
  }
  gchar* path = folder ? g_file_get_path(folder.get()) : nullptr;
  // A remote folder serves a terminal only through a local mount of it.
  if (path == nullptr) return std::unexpected(TerminalError{TerminalErrorKind::SmbWithoutLocalPath, {}});
  std::string out = path;
  g_free(path);
  auto canonical = terminal_directory(out);
  if (!canonical) return canonical;
  // The real folder may lie in a previous version that the address did not show.
  gchar* uri = g_filename_to_uri(canonical->c_str(), nullptr, nullptr);
  const std::string canonical_address = uri != nullptr ? uri : "";
  g_free(uri);
  if (auto refused = previous_version_refusal(job, canonical_address)) return std::unexpected(std::move(*refused));
  if (g_cancellable_is_cancelled(job.cancellable)) return std::unexpected(TerminalError{TerminalErrorKind::Cancelled, {}});
  return canonical;
}

void run_terminal_job(TerminalJob& job) {
  if (job.versions)
    for (const std::string& root : SnapshotSources::load(*job.versions)) job.snapshot_sources.push_back(root);
  auto folder = terminal_folder_for(job);
  if (!folder) {
    job.error = folder.error();
    return;
  }
  const auto choice = choose_terminal(detect_terminals(job.sandboxed), true);
  if (!choice) {
    job.error = TerminalError{TerminalErrorKind::NoSupportedTerminal, {}};
    return;
  }
  // Looking for a terminal takes a while; a window closed meanwhile opens none.
  if (g_cancellable_is_cancelled(job.cancellable)) {
    job.error = TerminalError{TerminalErrorKind::Cancelled, {}};
    return;
  }
  if (auto started = launch_terminal(*choice, *folder, job.sandboxed); !started) {
    job.error = started.error();
    return;
  }
  gchar* shown = g_utf8_make_valid(folder->c_str(), -1);
  job.opened = fill_placeholders(translate("Opened {terminal} in {display}"),
                                 {{"terminal", translate(terminal_display_name(choice->kind))}, {"display", shown}});
  g_free(shown);
}

// --- Applications ----------------------------------------------------------------------------

void launch_with_app(BrowserWindow& window, const std::string& app_id, const ActionTarget& target) {
  GDesktopAppInfo* found = g_desktop_app_info_new(app_id.c_str());
  if (found == nullptr) return window.show_toast(OpenWithError{OpenWithError::Kind::Uninstalled, {}, {}}.message());
  auto app = Ref<GAppInfo>::adopt(G_APP_INFO(found));
  Ref<GFile> file = file_for(target.address);
  GList files{file.get(), nullptr, nullptr};
  auto context = Ref<GdkAppLaunchContext>::adopt(
      gdk_display_get_app_launch_context(gtk_widget_get_display(GTK_WIDGET(window.widget()))));
  GError* error = nullptr;
  if (!g_app_info_launch(app.get(), &files, G_APP_LAUNCH_CONTEXT(context.get()), &error)) {
    g_message("win: %s did not start: %s", app_id.c_str(), error->message);
    g_error_free(error);
    window.show_toast(OpenWithError{OpenWithError::Kind::StartFailed, {}, {}}.message());
  }
}

void open_location_of(BrowserWindow& window, const std::string& address, int mode) {
  open_item_location(window, address, static_cast<OpenTarget>(mode));
}

void open_selection_location(BrowserWindow& window, int mode) {
  const auto items = selected_file_items(window);
  if (items.size() != 1) return;
  const Entry item = file_item::entry(items.front()).entry;
  // A result is opened by its canonical address, the form its folder lists it under.
  if (SearchBox::has_search_text(window.parts().search_box) || window.current_location() == "tw:gallery")
    return open_location_of(window, item.meta.recent_target.value_or(file_item::comparable_uri(items.front())), mode);
  if (item.meta.recent_target) open_location_of(window, *item.meta.recent_target, mode);
}

}  // namespace

std::optional<ActionTarget> action_folder_address(BrowserWindow& window) {
  // A Quick access tile may stand for a folder that has gone since Home was drawn.
  if (auto tile = current_folder_uri(window))
    return ActionTarget{*tile, location_plain_title(Environment{}, *tile), false, true, std::nullopt};
  const auto entries = selected_entries(window);
  if (entries.empty()) return active_folder_address(window);
  if (entries.size() > 1) return std::nullopt;
  const Entry& item = entries.front();
  ActionTarget target;
  target.address = item.meta.recent_target.value_or(item.target_uri.value_or(item.uri));
  target.title = item.name;
  target.is_folder = item.is_dir;
  target.resolve_first = item.meta.recent_target.has_value();
  target.content_type = item.content_type;
  return target;
}

std::optional<ActionTarget> active_folder_address(BrowserWindow& window) {
  // The gallery, the bin and the recent pages are targets too: what they cannot hand on is
  // refused by the action with its reason.
  const std::string address = window.current_location();
  if (address.empty() || folderless_page(address)) return std::nullopt;
  return ActionTarget{address, location_home_title(Environment{}, address), true, false, std::nullopt};
}

namespace {

// The hub says whether the program runs sandboxed; the previous-version sources are read by the job.
void start_terminal_job(BrowserWindow& window, const std::string& address) {
  bool sandboxed = running_in_flatpak();
  std::shared_ptr<VersionsService> versions;
  if (TwAppContext* context = window.context()) {
    AppContext& app = AppContext::of(context);
    sandboxed = app.desktop_integration().services().sandbox == SandboxKind::Flatpak;
    versions = app.versions;
  }
  auto* job = new TerminalJob{WeakObject<TwBrowserWindow>(window.widget()), address, sandboxed, std::move(versions),
                              {}, nullptr, {}, {}};
  // The terminal asked for opens even when its window closes meanwhile; only the report is dropped.
  GTask* task = tw::task_new(nullptr, nullptr,
                           [](GObject*, GAsyncResult* result, gpointer) {
                             auto* job = static_cast<TerminalJob*>(g_task_get_task_data(G_TASK(result)));
                             Ref<TwBrowserWindow> alive = job->window.lock();
                             if (!alive) return g_debug("Failed to upgrade `window`");
                             BrowserWindow& shown = BrowserWindow::of(alive.get());
                             if (job->error) shown.show_toast(terminal_error_message(*job->error));
                             else shown.toast(job->opened);
                           },
                           nullptr);
  g_task_set_task_data(task, job, [](gpointer data) { delete static_cast<TerminalJob*>(data); });
  tw::task_run_in_thread(task, [](GTask* task, gpointer, gpointer data, GCancellable*) {
    run_terminal_job(*static_cast<TerminalJob*>(data));
    tw::task_return_boolean(task, TRUE);
  });
  g_object_unref(task);
}

}  // namespace

// A server listing is refused before anything is contacted; a share or server is mounted first.
void open_terminal_here(BrowserWindow& window, const std::string& address) {
  if (names_only_a_server(address))
    return window.show_toast(terminal_error_message(TerminalError{TerminalErrorKind::ServerListing, {}}));
  mount_first(window, address, [address](BrowserWindow& w) { start_terminal_job(w, address); });
}

void update_open_with_actions(BrowserWindow& window, std::size_t selected_count) {
  const bool enabled = selected_count <= 1;
  for (WindowAction action : {WindowAction::OpenWith, WindowAction::OpenInTerminal, WindowAction::OpenInEditor,
                              WindowAction::OpenWithApp})
    window.set_action_enabled(action, enabled);
}

void activate_default_file_explorer(BrowserWindow& window, const ActionCall&) {
  window.show_settings(SettingsTarget{SettingsCategory::DefaultApps});
}

void activate_open_in_terminal(BrowserWindow& window, const ActionCall&) {
  if (const auto target = action_folder_address(window)) open_terminal_here(window, target->address);
}

void activate_open_in_terminal_of(BrowserWindow& window, const ActionCall& call) {
  const auto address = string_parameter(call.parameter);
  if (!address) return;
  if (!outside_item_address(*address)) return refuse_parameter(call, "not an item address");
  open_terminal_here(window, *address);
}

void activate_open_terminal(BrowserWindow& window, const ActionCall&) {
  if (const auto folder = active_folder_address(window)) open_terminal_here(window, folder->address);
}

void confirm_open_terminals(BrowserWindow& window, const std::string& message, std::vector<std::string> addresses) {
  TwDialog* dialog = Dialog::create(GTK_WINDOW(window.widget()), translate("Open Terminal Here"), message);
  Dialog& d = Dialog::of(dialog);
  d.add_cancel_button();
  const unsigned yes = d.add_response(translate("Open terminals"), DialogButtonStyle::Accent);
  d.present();
  WeakObject<TwBrowserWindow> weak(window.widget());
  d.run([dialog, yes, weak, addresses = std::move(addresses)](Answer answer) {
    if (answer != yes) return;
    Dialog::of(dialog).close();
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive) return g_debug("Failed to upgrade `window`");
    for (const std::string& address : addresses) open_terminal_here(BrowserWindow::of(alive.get()), address);
  });
}

void open_terminals_for_selection(BrowserWindow& window) {
  const auto entries = selected_entries(window);
  std::vector<std::string> addresses = terminal_addresses(entries);
  if (entries.empty())
    if (const auto folder = active_folder_address(window)) addresses.push_back(folder->address);
  if (addresses.size() < 6) {
    for (const std::string& address : addresses) open_terminal_here(window, address);
    return;
  }
  const std::string question = fill_placeholders(translate("Are you sure you want to open {len} terminals?"),
                                                 {{"len", std::to_string(addresses.size())}});
  confirm_open_terminals(window, question, std::move(addresses));
}

void activate_open_terminal_here(BrowserWindow& window, const ActionCall&) { open_terminals_for_selection(window); }

std::vector<std::string> remembered_snapshot_roots(BrowserWindow& window) {
  std::vector<std::string> roots;
  if (TwAppContext* context = window.context())
    if (const auto& versions = AppContext::of(context).versions)
      for (const std::string& root : versions->remembered_roots()) roots.push_back(root);
  return roots;
}

std::optional<std::string> administrator_target(BrowserWindow& window) {
  return administrator_target(selected_entries(window), window.current_location(), remembered_snapshot_roots(window));
}

std::optional<std::string> address_parameter(const ActionCall& call) {
  auto address = string_parameter(call.parameter);
  if (address && address->find_first_not_of(" \t\r\n\f\v") == std::string::npos) {
    refuse_parameter(call, "blank address");
    return std::nullopt;
  }
  return address;
}

bool is_administrator_address(std::string_view address) {
  const std::size_t start = address.find_first_not_of(" \t\r\n\f\v");
  if (start == std::string_view::npos) return false;
  const std::string_view rest = address.substr(start);
  return rest.size() >= 6 && g_ascii_strncasecmp(rest.data(), "admin:", 6) == 0;
}

void ask_before_administrator(BrowserWindow& window, std::string address,
                              std::function<void(BrowserWindow&, const std::string&)> go) {
  if (!is_administrator_address(address)) return go(window, address);
  const bool supported = admin_backend_available();
  GtkWindow* parent = GTK_WINDOW(window.widget());
  if (!supported) {
    Dialog::ask(parent, translate("Administrator access unavailable"),
                translate("Install your distribution’s `GVfs` administrator backend to use admin:// locations. "
                          "Tidewell itself always runs as your user."));
    return;
  }
  TwDialog* dialog = Dialog::create(parent, translate("Open as administrator?"),
                                    translate("This folder will use administrator permissions. Your desktop may ask "
                                              "you to authenticate. Changes here can affect every user."));
  Dialog& d = Dialog::of(dialog);
  d.add_cancel_button();
  const unsigned yes = d.add_response(translate("Open as administrator"), DialogButtonStyle::Accent);
  d.present_focusing_default();
  WeakObject<TwBrowserWindow> weak(window.widget());
  d.run([dialog, yes, weak, address = std::move(address), go = std::move(go)](Answer answer) {
    if (answer) Dialog::of(dialog).close();
    if (answer != yes) return;
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive) return g_debug("Failed to upgrade `window`");
    go(BrowserWindow::of(alive.get()), address);
  });
}

// Asks first; without the GVfs administrator back end explains how to get it.
void activate_open_as_administrator(BrowserWindow& window, const ActionCall&) {
  const auto target = administrator_target(window);
  if (!target) return;
  ask_before_administrator(window, *target, [](BrowserWindow& w, const std::string& address) {
    if (auto failure = w.navigate_to(address)) w.show_toast(*failure);
  });
}

// The applications the menus offer for a target: those for its type (at most four, as listed),
// the editor of a text file and the code editors found for "Open in". Another program may name
// any installed one.
bool app_offered_for(BrowserWindow& window, const ActionTarget& target, const std::string& app_id) {
  for (const AppRecord& app : open_with_short_list(target.address, target.content_type, target.is_folder, 4))
    if (app.desktop_id == app_id) return true;
  for (const AppRecord& app : open_in_apps_of(window))
    if (app.desktop_id == app_id) return true;
  if (!target.is_folder && target.content_type)
    if (auto editor = text_editor_for_item(*target.content_type); editor && editor->desktop_id == app_id) return true;
  return false;
}

void probe_action_target(BrowserWindow& window, const ActionTarget& target, std::function<void(BrowserWindow&)> go) {
  if (!target.resolve_first) return go(window);
  probe_address(window, target.address, [address = target.address, go = std::move(go)](BrowserWindow& w, GError* error) {
    if (error == nullptr) return go(w);
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND)) return show_missing_item(w, address);
    w.show_toast(gio_error_text(error).sentence);
  });
}

namespace {

// The application the parameter names, started on the action target; an item that asks for it
// is looked up first.
void launch_target_with_app(BrowserWindow& window, const ActionCall& call, bool probe_first) {
  const auto app = string_parameter(call.parameter);
  if (!app) return;
  auto target = action_folder_address(window);
  if (!target) return;
  if (!app_offered_for(window, *target, *app)) return refuse_parameter(call, "not an application offered for the target");
  if (!probe_first) target->resolve_first = false;
  probe_action_target(window, *target, [app = *app, target = *target](BrowserWindow& w) { launch_with_app(w, app, target); });
}

}  // namespace

void activate_open_in_editor(BrowserWindow& window, const ActionCall& call) { launch_target_with_app(window, call, false); }

void activate_open_with_app(BrowserWindow& window, const ActionCall& call) { launch_target_with_app(window, call, true); }

void activate_open_file_location(BrowserWindow& window, const ActionCall&) { open_selection_location(window, 0); }
void activate_open_file_location_in_tab(BrowserWindow& window, const ActionCall&) {
  open_selection_location(window, 1);
}
void activate_open_file_location_in_window(BrowserWindow& window, const ActionCall&) {
  open_selection_location(window, 2);
}

void activate_open_file_location_of(BrowserWindow& window, const ActionCall& call) {
  if (const auto address = string_parameter(call.parameter)) open_location_of(window, *address, 0);
}


void activate_set_as_background(BrowserWindow& window, const ActionCall&) { set_as_background(window); }
void activate_share(BrowserWindow& window, const ActionCall&) { share_selection(window); }

// Work that the window's neighbours (the Open with dialog, sharing, service actions, send-to and
// the administrator back end) will do; until they exist these say so in the log.
void activate_show_target(BrowserWindow& window, const ActionCall&) { show_link_target(window); }
void activate_manage_service_actions(BrowserWindow& window, const ActionCall&) { open_service_actions_dialog(window); }
void activate_run_service_action(BrowserWindow& window, const ActionCall& call) {
  if (const auto id = string_parameter(call.parameter)) run_service_action(window, *id);
}
void activate_send_to(BrowserWindow& window, const ActionCall& call) {
  const auto destination = string_parameter(call.parameter);
  if (!destination) return;
  if (g_uri_peek_scheme(destination->c_str()) == nullptr) return refuse_parameter(call, "not a folder address");
  // The parameter may come from any program on the bus: only a place the menu offers takes copies.
  if (!offered_send_to_destination(window, *destination)) return refuse_parameter(call, "not a Send to place");
  send_to_folder_task(window, *destination);
}
void activate_send_to_desktop(BrowserWindow& window, const ActionCall&) { send_to_desktop_task(window); }
void activate_send_to_bluetooth(BrowserWindow& window, const ActionCall&) { send_to_bluetooth(window); }
// The parameter comes from the menu or any program on the bus: only a phone's id goes on.
void activate_send_to_phone(BrowserWindow& window, const ActionCall& call) {
  const auto id = string_parameter(call.parameter);
  if (!id) return;
  auto phone = parse_phone_id(*id);
  if (!phone) return refuse_parameter(call, "not a phone");
  // A phone takes files: the menu shows its entries refused for a folder among the items.
  SendToTargets targets = send_to_targets(window);
  if (targets.effective_uris.empty() || (!targets.from_tile && targets.has_folder)) return;
  send_files_to_phone(window, std::move(targets.effective_uris), std::move(*phone));
}
// The selected item, or the shown folder with nothing selected; nothing on a page.
void activate_open_with(BrowserWindow& window, const ActionCall&) {
  // The chosen item is already where the window shows it: the dialog opens at once, after a
  // look-up only for an item that stands for another.
  if (const auto target = action_folder_address(window))
    probe_action_target(window, *target, [target = *target](BrowserWindow& shown) {
      show_open_with(shown, target.address, target.title, target.is_folder);
    });
}
// The address comes from any program on the bus; the chooser mounts a remote place before it
// looks at it.
void activate_change_app(BrowserWindow& window, const ActionCall& call) {
  const auto address = string_parameter(call.parameter);
  if (!address) return;
  if (g_uri_peek_scheme(address->c_str()) == nullptr || !outside_item_address(*address))
    return refuse_parameter(call, "not an item address");
  show_choose_default_app(window, *address, location_plain_title(Environment{}, *address));
}
// The parameter comes from any program on the bus: only an address of a file system goes on.
void activate_open_with_of(BrowserWindow& window, const ActionCall& call) {
  const auto address = string_parameter(call.parameter);
  if (!address) return;
  if (g_uri_peek_scheme(address->c_str()) == nullptr || !outside_item_address(*address))
    return refuse_parameter(call, "not an item address");
  // The chooser says of each application whether it can open a place that has no local path.
  show_open_with(window, *address, location_home_title(Environment{}, *address), true);
}
void activate_compare_files(BrowserWindow& window, const ActionCall&) { compare_selected_files(window); }
void activate_search_tool(BrowserWindow& window, const ActionCall&) { search_in_folder(window); }
void activate_type_applications(BrowserWindow& window, const ActionCall& call) {
  const auto type = string_parameter(call.parameter);
  if (!type) return;
  if (type->empty()) return refuse_parameter(call, "not a content type");
  // One dialog at a time: what the window's layer shows gives way.
  if (TwDialogLayer* layer = DialogLayer::of_window(GTK_WINDOW(window.widget())))
    if (TwDialogFrame* shown = DialogLayer::of(layer).frame()) close_enclosing_dialog(shown);
  show_type_applications(GTK_WINDOW(window.widget()), *type);
}

}  // namespace tw
