// The Open with dialog (GObject type TwOpenWithDialog).
// Hook: the least form, holding what the software-centre search needs of it: the "Find an app
// in Software" link and the error line. The app lists, the default choice and the custom
// command grow here.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>

G_BEGIN_DECLS
#define TW_TYPE_OPEN_WITH_DIALOG (tw_open_with_dialog_get_type())
G_DECLARE_FINAL_TYPE(TwOpenWithDialog, tw_open_with_dialog, TW, OPEN_WITH_DIALOG, GtkWindow)
G_END_DECLS

namespace tw::open_with_dialog {

// A new dialog over `parent` (may be null), with no subject yet.
[[nodiscard]] TwOpenWithDialog* create(GtkWindow* parent);
// The subject's file type as the software centre is asked for it, or none while the dialog has
// no subject. The link shows while the software centre is installed, unless `hide_software_link`.
void set_subject(TwOpenWithDialog* dialog, std::optional<std::string> type_search_text,
                 bool hide_software_link = false);
// Shows the text in the error line, or empties and hides the line.
void set_error_line(TwOpenWithDialog* dialog, const std::optional<std::string>& text);

[[nodiscard]] GtkButton* find_software_button(TwOpenWithDialog* dialog);
[[nodiscard]] GtkLabel* error_label(TwOpenWithDialog* dialog);

}  // namespace tw::open_with_dialog
