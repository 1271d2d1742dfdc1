#include "tw-app/window/quick_preview/code/code_view.hpp"

#include <gtksourceview/gtksource.h>

#include <algorithm>
#include <cctype>

#include "tw-core/i18n/catalogue.hpp"

namespace tw {

namespace {

GtkSourceLanguage* language_for(std::string_view syntax_key) {
  if (syntax_key.empty()) return nullptr;
  static const bool started = (gtk_source_init(), true);
  (void)started;
  GtkSourceLanguageManager* manager = gtk_source_language_manager_get_default();
  std::string lower(syntax_key);
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  // An extension matches the language's "*.ext" globs; a whole name ("Makefile") its own glob.
  const std::string as_extension = "file." + lower;
  if (GtkSourceLanguage* found = gtk_source_language_manager_guess_language(manager, as_extension.c_str(), nullptr))
    return found;
  const std::string as_name(syntax_key);
  return gtk_source_language_manager_guess_language(manager, as_name.c_str(), nullptr);
}

}  // namespace

std::string code_language_for(std::string_view syntax_key) {
  GtkSourceLanguage* language = language_for(syntax_key);
  return language ? gtk_source_language_get_id(language) : std::string();
}

std::string code_syntax_name(std::string_view syntax_key) {
  GtkSourceLanguage* language = language_for(syntax_key);
  return language ? gtk_source_language_get_name(language) : kPlainTextSyntax;
}

const char* code_scheme_id(bool dark) { return dark ? "Adwaita-dark" : "Adwaita"; }

GtkWidget* new_code_view(const CodePreview& code, std::string_view syntax_key, bool dark) {
  GtkSourceBuffer* buffer = gtk_source_buffer_new(nullptr);
  GtkSourceLanguage* language = code.long_lines ? nullptr : language_for(syntax_key);
  gtk_source_buffer_set_language(buffer, language);
  gtk_source_buffer_set_highlight_syntax(buffer, language != nullptr);
  gtk_source_buffer_set_highlight_matching_brackets(buffer, FALSE);
  GtkSourceStyleSchemeManager* schemes = gtk_source_style_scheme_manager_get_default();
  gtk_source_buffer_set_style_scheme(buffer, gtk_source_style_scheme_manager_get_scheme(schemes, code_scheme_id(dark)));
  // Loading the text is not an edit the user could undo.
  gtk_text_buffer_set_enable_undo(GTK_TEXT_BUFFER(buffer), FALSE);
  gtk_text_buffer_set_text(GTK_TEXT_BUFFER(buffer), code.text.c_str(), static_cast<int>(code.text.size()));
  GtkTextIter start;
  gtk_text_buffer_get_start_iter(GTK_TEXT_BUFFER(buffer), &start);
  gtk_text_buffer_place_cursor(GTK_TEXT_BUFFER(buffer), &start);

  GtkWidget* view = gtk_source_view_new_with_buffer(buffer);
  g_object_unref(buffer);
  g_object_set(view, "editable", FALSE, "cursor-visible", FALSE, "monospace", TRUE, "wrap-mode", GTK_WRAP_NONE,
               "left-margin", 12, "right-margin", 12, "top-margin", 6, "bottom-margin", 6, nullptr);
  gtk_widget_add_css_class(view, "quick-preview-code");
  gtk_accessible_update_property(GTK_ACCESSIBLE(view), GTK_ACCESSIBLE_PROPERTY_LABEL, translate("Preview").c_str(), -1);
  return view;
}

}  // namespace tw
