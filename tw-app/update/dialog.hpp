// The "Software updates" dialog: the installed and the available version, a live status line,
// a hint for builds that cannot install themselves, and Close, Check again, Install update…
// and Restart now. It does no update work itself: it follows and drives the one `Updates`.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "tw-app/update/updates.hpp"
#include "tw-core/base/gobject.hpp"

G_BEGIN_DECLS
#define TW_TYPE_UPDATE_DIALOG (tw_update_dialog_get_type())
G_DECLARE_FINAL_TYPE(TwUpdateDialog, tw_update_dialog, TW, UPDATE_DIALOG, GtkWindow)
G_END_DECLS

namespace tw {

// "Installed: …", with the available version while one is offered.
[[nodiscard]] std::string update_versions_text(const UpdateStatus& status, const Version& running);
// The status line of the settings page's Updates row.
[[nodiscard]] std::string update_row_status_text(const UpdateStatus& status, const Version& running);
// Why this build cannot install the offered update itself, or nothing.
[[nodiscard]] std::optional<std::string> update_install_hint(const UpdateStatus& status);

// Keeps the desktop from logging out or suspending for the widget's window, giving `reason`;
// the application and the cookie, or nothing without a window of an application.
[[nodiscard]] std::pair<Ref<GtkApplication>, guint> inhibit_logout_and_suspend(GtkWidget* widget,
                                                                                std::string_view reason);

class UpdateDialog {
 public:
  // A new dialog over `parent`, bound to `updates`; `busy_probe` answers whether any window
  // runs a file operation. Starts a check where a fresh answer helps.
  static TwUpdateDialog* present_for(GtkWindow* parent, TwUpdates* updates, std::function<bool()> busy_probe);
  static UpdateDialog& of(TwUpdateDialog* dialog);

  explicit UpdateDialog(TwUpdateDialog* owner);
  ~UpdateDialog();

  // Brings every part in line with the status of the bound `Updates`.
  void refresh();
  [[nodiscard]] bool refuses_close() const;

  struct Parts {
    GtkScrolledWindow* scroller = nullptr;
    GtkLabel* versions_label = nullptr;
    GtkLabel* status_label = nullptr;
    GtkLabel* hint_label = nullptr;
    GtkButton* close_button = nullptr;
    GtkButton* check_button = nullptr;
    GtkButton* install_button = nullptr;
    GtkButton* restart_button = nullptr;
  };
  [[nodiscard]] const Parts& parts() const { return parts_; }
  [[nodiscard]] bool holds_inhibition() const { return inhibition_.first && inhibition_.second != 0; }

 private:
  void build();
  void on_close_clicked();
  void on_check_clicked();
  void on_install_clicked();
  void on_restart_clicked();
  void fit_body();
  void update_inhibition(bool installing);

  TwUpdateDialog* owner_;
  std::function<bool()> busy_probe_;
  Ref<TwUpdates> updates_;
  Connection state_changed_;
  Parts parts_;
  std::optional<std::string> note_;
  std::pair<Ref<GtkApplication>, guint> inhibition_;
};

}  // namespace tw
