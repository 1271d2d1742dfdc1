// The close request and dispose of a browser window.
#include <algorithm>
#include <vector>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/network/mount_prompts.hpp"
#include "tw-app/window/archive_password.hpp"
#include "tw-app/window/closing/close_questions.hpp"
#include "tw-app/window/imp/window_parts.hpp"
#include "tw-app/window/input/star_prompt_watch.hpp"
#include "tw-app/window/input/window_input.hpp"
#include "tw-app/window/quick_preview/quick_preview.hpp"
#include "tw-app/window/session/session_file.hpp"
#include "tw-app/window/timers/window_timers.hpp"
#include "tw-app/window/toast.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/transfer_panel/transfer_panel.hpp"
#include "tw-app/window/wiring/wire_parts.hpp"
#include "tw-app/window/file_ops/action_states.hpp"
#include "tw-app/window/folder_pane/rubber_band.hpp"
#include "tw-app/window/folder_size_scan/folder_size_scan.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/window_size/window_size.hpp"
#include "tw-core/entry/folder_watch.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

namespace {

void refuse(BrowserWindow& window, const char* text) {
  window.show_toast(translate(text));
}

bool other_browser_window_remains(BrowserWindow& window, bool count_pickers = true) {
  GtkApplication* application = gtk_window_get_application(GTK_WINDOW(window.widget()));
  for (GList* l = application ? gtk_application_get_windows(application) : nullptr; l != nullptr; l = l->next) {
    TwBrowserWindow* other = BrowserWindow::from(GTK_WINDOW(l->data));
    if (other == nullptr || other == window.widget()) continue;
    if (count_pickers || !BrowserWindow::of(other).serves_file_chooser()) return true;
  }
  return false;
}

gboolean save_from_first_window(gpointer data) {
  save_session_from_first_window(static_cast<GtkApplication*>(data));
  return G_SOURCE_REMOVE;
}

}  // namespace

bool may_close(BrowserWindow& window) {
  // The last window stays while a drive is formatted: closing it would end the program.
  if (TwAppContext* context = window.context();
      context != nullptr && AppContext::of(context).drive_formats->load() > 0 && !other_browser_window_remains(window, false)) {
    refuse(window, "Wait until the drive is formatted before closing Tidewell.");
    return false;
  }
  if (ask_before_closing_tabs(window)) return false;
  return !ask_before_closing_with_operations(window);
}

bool close_stopped(BrowserWindow& window) {
  if (window.refuse_close) return true;
  if (TwAppContext* context = window.context();
      context != nullptr && Updates::of(AppContext::of(context).updates()).service_state() == ServiceState::Running) {
    refuse(window, "Wait for the application update to finish before closing.");
    return true;
  }
  if (window.serves_file_chooser()) {
    if (!window.file_operations_running() && !TransferPanel::shows_action(window.built().transfer_panel.made())) return false;
    refuse(window, "Wait until the files are written, or cancel that, before closing this dialog.");
    return true;
  }
  return !may_close(window);
}

void BrowserWindow::add_child_window(GtkWindow* child) {
  if (child == nullptr) return;
  // Weak, so a child the user closes is freed at once rather than living on until this window goes.
  std::erase_if(child_windows_, [](const WeakObject<GtkWindow>& w) { return !w.lock(); });
  if (std::ranges::any_of(child_windows_, [&](const WeakObject<GtkWindow>& w) { return w.lock().get() == child; }))
    return;
  child_windows_.emplace_back(child);
}

std::size_t BrowserWindow::child_window_count() const {
  return static_cast<std::size_t>(
      std::ranges::count_if(child_windows_, [](const WeakObject<GtkWindow>& w) { return bool(w.lock()); }));
}

GtkWindow* BrowserWindow::find_child_window(const std::function<bool(GtkWindow*)>& matches) const {
  for (const WeakObject<GtkWindow>& weak : child_windows_)
    if (Ref<GtkWindow> child = weak.lock(); child && matches(child.get())) return child.get();
  return nullptr;
}

std::vector<GtkWindow*> BrowserWindow::child_windows() const {
  std::vector<GtkWindow*> live;
  for (const WeakObject<GtkWindow>& weak : child_windows_)
    if (Ref<GtkWindow> child = weak.lock()) live.push_back(child.get());
  return live;
}

void BrowserWindow::close_child_windows() {
  std::vector<WeakObject<GtkWindow>> children = std::move(child_windows_);
  child_windows_.clear();
  // They go with this window; one busy applying refuses and closes when its apply ends. One that
  // went over another window meanwhile is that window's now.
  for (const WeakObject<GtkWindow>& weak : children) {
    Ref<GtkWindow> child = weak.lock();
    if (!child) continue;
    GtkWindow* over = gtk_window_get_transient_for(child.get());
    if (over != nullptr && over != GTK_WINDOW(widget())) continue;
    gtk_window_close(child.get());
  }
}

std::vector<GtkWindow*> BrowserWindow::take_child_windows() {
  std::vector<GtkWindow*> live = child_windows();
  child_windows_.clear();
  return live;
}

void save_session_on_last_close(BrowserWindow& window) {
  // A quit saved the session already and takes the windows out of it before closing them.
  if (window.context() == nullptr || !window.presented_restored() || !window.in_session) return;
  if (!window.preferences_snapshot().restore_session) return;
  if (other_browser_window_remains(window)) {
    GtkApplication* application = gtk_window_get_application(GTK_WINDOW(window.widget()));
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, save_from_first_window, g_object_ref(application), g_object_unref);
  } else {
    write_session_snapshot(window, true);
  }
}

void run_closing_steps(BrowserWindow& window) {
  gtk_window_set_focus(GTK_WINDOW(window.widget()), nullptr);
  // A resize just before the close is kept, not lost with the save's delay.
  flush_window_size(window);
  save_session_on_last_close(window);
  // A mount still under way asks nothing more over a closed window.
  if (const auto& prompts = window.built().mount_prompts) prompts->shutdown();
  // A closed window may be held on to for a while: its listings and counts stop now.
  for (TwFolderPane* pane : window.panes())
    if (pane != nullptr) FolderPane::of(pane).cancel_loading();
  stop_folder_size_scan(window);
  window.close_child_windows();
  close_blocking_transient_windows(window);
  // The passwords typed into it go now too.
  forget_all_archive_passwords(window);
}

void unparent_all_children(GtkWidget* content) {
  if (content == nullptr) return;
  std::vector<GtkWidget*> children;
  for (GtkWidget* child = gtk_widget_get_first_child(content); child != nullptr; child = gtk_widget_get_next_sibling(child))
    children.push_back(child);
  // Through the container's own calls where it keeps a pointer to its child, so that none is
  // left pointing at a widget it no longer holds.
  for (GtkWidget* child : children) {
    if (GTK_IS_OVERLAY(content)) {
      if (gtk_overlay_get_child(GTK_OVERLAY(content)) == child) gtk_overlay_set_child(GTK_OVERLAY(content), nullptr);
      else gtk_overlay_remove_overlay(GTK_OVERLAY(content), child);
    } else if (GTK_IS_BOX(content)) {
      gtk_box_remove(GTK_BOX(content), child);
    } else {
      gtk_widget_unparent(child);
    }
  }
}

void dispose_parts(BrowserWindow& window) {
  BuiltParts& built = BrowserWindowAccess::built(window);
  // The parts leave the window's content first, so nothing below redraws or re-lays them out.
  unparent_all_children(gtk_window_get_child(GTK_WINDOW(window.widget())));
  guint& timer = BrowserWindowAccess::session_timer(window);
  if (timer != 0) g_source_remove(timer);
  timer = 0;
  stop_window_input(window);
  if (built.transfer_panel.made() != nullptr) stop_all_panels(window);
  stop_folder_size_scan(window);
  window.close_child_windows();
  forget_all_archive_passwords(window);
  disarm_star_prompt_watch(window);
  end_rubber_band(window);
  // The window's handlers on the application context and its skin go here.
  unwire_parts(window);
  stop_action_state_inputs(window);
  built.update_watch.disconnect();
  built.view_preferences_watch.disconnect();
  delete built.recycle_bin_watch;
  built.recycle_bin_watch = nullptr;
  stop_window_timers(window);
  built.transfer_panel.release();
  delete built.quick_preview;
  built.quick_preview = nullptr;
  // No sign-in asks over a window that has gone.
  if (built.mount_prompts) built.mount_prompts->shutdown();
  window.tabs() = WindowTabs{};
}

}  // namespace tw
