// The card's code body: a read-only source view whose syntax comes from the file's extension
// and whose colours follow the card's light or dark look. The first screen is coloured when the
// view is made; the rest of the text goes in at idle in small pieces, each coloured as it goes in,
// a turn of the main loop at a time bounded by time, so a large file never holds it for long.
//
// Threading: main thread only.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <string_view>

#include "tw-core/preview/code_text.hpp"

namespace tw {

inline constexpr const char* kPlainTextSyntax = "Plain Text";

// The language id that fits the syntax key (an extension such as "cpp", or a file name such as
// "Makefile"), compared without letter case; empty when none fits.
[[nodiscard]] std::string code_language_for(std::string_view syntax_key);
// The shown name of that language, or "Plain Text".
[[nodiscard]] std::string code_syntax_name(std::string_view syntax_key);
// The colour scheme the card uses for its look.
[[nodiscard]] const char* code_scheme_id(bool dark);
// The view for a read file; its first kCodeColouredLines lines are coloured, unless a line is
// longer than kCodeLongLine (the text then stays uncoloured, and whole).
[[nodiscard]] GtkWidget* new_code_view(const CodePreview& code, std::string_view syntax_key, bool dark);

}  // namespace tw
