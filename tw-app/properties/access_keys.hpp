// Access keys for properties controls: the caller names the letter, so a translated label still
// gets a working key (appended in brackets when the translation lacks the letter).
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <string_view>

namespace tw {

// The label with its mnemonic marker placed before the first character matching `key` (case
// folded); without a match " (_K)" is appended. Underscores of the text are kept as text.
[[nodiscard]] std::string mnemonic_text_for_key(std::string_view text, gunichar key);
// The text without mnemonic markers ("__" gives "_").
[[nodiscard]] std::string strip_mnemonic_underscores(std::string_view text);
// The first GtkLabel among the widget's descendants, depth first, or null.
[[nodiscard]] GtkLabel* first_descendant_label(GtkWidget* widget);
// Gives a check button, a button or a widget holding a label the access key; a widget without a
// label stays as it is.
void set_access_key_underlines(GtkWidget* widget, gunichar key);

}  // namespace tw
