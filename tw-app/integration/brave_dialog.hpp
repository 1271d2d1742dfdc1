// TwBraveDialog: "Use this Downloads folder in Brave". Lists the native Brave profiles, says
// whether Brave runs, and points the chosen profiles' download folder at the caller's folder or
// puts one profile's previous setting back. The scans and changes run on the worker pool.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "tw-core/integration/brave_downloads.hpp"

G_BEGIN_DECLS
#define TW_TYPE_BRAVE_DIALOG (tw_brave_dialog_get_type())
G_DECLARE_FINAL_TYPE(TwBraveDialog, tw_brave_dialog, TW, BRAVE_DIALOG, GtkWindow)
G_END_DECLS

namespace tw {

// The row of one profile: its name, channel and current download setting.
[[nodiscard]] std::string brave_profile_row_label(const BraveProfile& profile);
// The status line after a scan.
[[nodiscard]] std::string brave_status_text(const BraveStatus& status);

class BraveDialog {
 public:
  // Called with the success text; the dialog closes after it.
  using Done = std::function<void(const std::string&)>;
  static TwBraveDialog* present_for(GtkWindow* parent, const BraveIntegration& brave, const std::string& folder,
                                    Done done);

  static void refresh(TwBraveDialog* dialog);
  static void apply(TwBraveDialog* dialog);
  static void restore(TwBraveDialog* dialog);
};

}  // namespace tw
