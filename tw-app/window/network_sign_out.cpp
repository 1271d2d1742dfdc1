#include "tw-app/window/network_sign_out.hpp"

#include <gio/gio.h>

#include <memory>
#include <vector>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/dialog/window.hpp"
#include "tw-app/modal/answer_loops.hpp"
#include "tw-app/network/mount_prompts.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/volume_monitor/volume_monitor.hpp"
#include "tw-app/window/actions/navigation.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/monitor_wait.hpp"
#include "tw-app/settings_store/settings_reports.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/loading/pane_loading.hpp"
#include "tw-app/window/mounting.hpp"
#include "tw-app/window/unmounting.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/network/server_address.hpp"
#include "tw-core/network/sign_out.hpp"
#include "tw-core/network/volumes.hpp"

namespace tw {
namespace {

bool shows_host(TwFolderPane* pane, const std::string& host) {
  return smb_host_of_address(FolderPane::of(pane).listed_address()) == host;
}

// Every window stops listing the server the moment its sign-out begins.
void stop_server_loads(GtkApplication* application, const std::string& host) {
  for (GList* l = application != nullptr ? gtk_application_get_windows(application) : nullptr; l != nullptr;
       l = l->next) {
    TwBrowserWindow* each = BrowserWindow::from(GTK_WINDOW(l->data));
    if (each == nullptr) continue;
    for (TwFolderPane* pane : BrowserWindow::of(each).panes())
      if (shows_host(pane, host)) FolderPane::of(pane).cancel_loading();
  }
}

// The panes on the server stop and show nothing of it any more; they keep their address.
void reset_server_panes(BrowserWindow& window, const std::string& host) {
  reset_panes_showing(window, [&](const std::string& address) { return smb_host_of_address(address) == host; });
}

void finish_sign_out(BrowserWindow& window, const SignOutOutcome& outcome, bool clear_cached_names) {
  // The sign-out may have changed the saved places (a forgotten sign-in): read them again.
  if (window.context() != nullptr) reload_settings(window.context());
  if (!outcome) {
    window.apply_view_preferences();
    return window.show_alert(translate("Sign-out did not fully finish"), outcome.error().message());
  }
  const std::string& host = *outcome;
  reset_server_panes(window, host);
  navigate_or_toast(window, "network:///");
  window.apply_view_preferences();
  if (window.context() != nullptr) AppContext::of(window.context()).server_signed_out(host, clear_cached_names);
}

void start_sign_out(BrowserWindow& window, const std::string& address, const SignOutJob& job) {
  // Every mount of the server goes: its list is known once the shared monitor is, never waited for here.
  if (later_when_volume_monitor_ready(window, [address, job](BrowserWindow& w) { start_sign_out(w, address, job); }))
    return;
  Ref<GVolumeMonitor> monitor = volume_monitor_to_read();
  std::shared_ptr<WindowNetwork> network = window_network(window);
  GtkApplication* application = gtk_window_get_application(GTK_WINDOW(window.widget()));
  WeakObject<TwBrowserWindow> weak(window.widget());
  Ref<TwAppContext> context = window.context() != nullptr ? share(window.context()) : Ref<TwAppContext>();
  const bool clear = job.clear_cached_names;
  auto used = std::make_shared<std::vector<Ref<GMountOperation>>>();
  run_sign_out({address, mounts_of(monitor.get()), job.keep_credentials, busy_reason(window), network->session(),
                network->sign_outs()},
               {[weak, application, context](const std::string& host) {
                  if (!weak.lock()) return;
                  // Every window stops listing the server first; then its visits and places go
                  // from every window's lists at once.
                  stop_server_loads(application, host);
                  if (context) AppContext::of(context.get()).begin_server_sign_out(host);
                },
                [network, address, used] {
                  used->push_back(network->new_operation(address));
                  return used->back();
                },
                [weak, clear, used](SignOutOutcome outcome) {
                  // An unmount proves no sign-in: its operations end as failed ones.
                  for (const auto& operation : *used) finish_mount_operation(operation.get(), true);
                  used->clear();
                  Ref<TwBrowserWindow> alive = weak.lock();
                  if (alive) finish_sign_out(BrowserWindow::of(alive.get()), outcome, clear);
                }});
}

}  // namespace

void sign_out_server(BrowserWindow& window, const std::string& address) {
  // Only this window's own operation refuses at once; one elsewhere is the sign-out's to refuse,
  // after the question, as "in every window".
  if (operation_busy(window))
    return window.show_toast(translate("Finish the current file operation before signing out."));
  const auto server = smb_server_of_address(address);
  if (!server) return window.show_toast(MountError(MountError::Kind::SignOutNeedsSmb).message());
  TwDialog* dialog = Dialog::create(
      GTK_WINDOW(window.widget()), translate_format("Sign out of {host}?", {{"host", server->host}}),
      translate("This disconnects all SMB mounts for this server in your desktop session, including other "
                "applications. Close files on this server first."));
  Dialog& d = Dialog::of(dialog);
  GtkCheckButton* forget = d.add_check_row(translate("Forget saved credentials for this server"), true);
  GtkCheckButton* names = d.add_check_row(translate("Also clear cached filenames for this server"), false);
  dialog_message_label(dialog,
                       translate("Pinned shortcuts remain. With saved credentials removed, opening a share will ask "
                                 "you to sign in again. This does not delete files on the server. Hostname aliases "
                                 "may have separate saved credentials."),
                       "dialog-note");
  d.add_cancel_button();
  d.add_response(translate("Sign out"), DialogButtonStyle::Accent);
  // The focus starts on Cancel: a stray Enter must not sign every program out of the server.
  d.present();
  // The loop hands the whole address on: the sign-out reads its host and port itself.
  run_sign_out_loop(dialog, GTK_WINDOW(window.widget()), address, forget, names,
                    [address](GtkWindow* parent, const SignOutJob& job) {
                      if (TwBrowserWindow* browser = BrowserWindow::from(parent))
                        start_sign_out(BrowserWindow::of(browser), address, job);
                    });
}

}  // namespace tw
