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

// The first screen's lines go into the buffer and are coloured when the view is made (a tall
// card of small type shows about this many), so its first frame only draws them; text shown
// uncoloured starts with more, as it costs the buffer only its lines.
constexpr int kFirstScreenLines = 120;
constexpr std::size_t kFirstPlainLines = 400;
// The rest goes in at idle priority, each piece coloured as it goes in: GtkSourceView colours
// text it finds uncoloured in passes of 10 ms and more, which held the main loop for 12 ms and
// more under load, so it is left none. A turn stops after kTurnMicroseconds whatever the load.
constexpr gint64 kTurnMicroseconds = 2500;
constexpr std::size_t kPlainLinesPerStep = 200;
constexpr std::size_t kColouredBytesPerStep = 512;

// The end of the run of `lines` lines starting at `from`, or of the lines that first reach
// `bytes` bytes.
std::size_t run_end(const std::string& text, std::size_t from, std::size_t lines,
                    std::size_t bytes = std::string::npos) {
  std::size_t at = from;
  while (lines-- > 0 && at < text.size() && at - from < bytes) {
    const std::size_t newline = text.find('\n', at);
    if (newline == std::string::npos) return text.size();
    at = newline + 1;
  }
  return at;
}

// Whether some line is longer than kCodeLongLine characters.
bool has_long_line(std::string_view text) {
  std::size_t run = 0;
  for (const char c : text) {
    if (c == '\n') run = 0;
    else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++run > kCodeLongLine) return true;
  }
  return false;
}

struct PendingText {
  std::string text;
  std::size_t done = 0;
  GtkTextBuffer* buffer = nullptr;  // a reference of its own: the view may drop its buffer first
  bool colour = false;
  std::size_t coloured_end = 0;  // where the lines that are shown plain start
  GtkTextTag* plain = nullptr;
  guint source = 0;
};

// Text past the coloured lines wears the plain tag, kept above the highlighter's own tags,
// which it makes as it meets new styles.
void keep_plain_on_top(GtkTextTag* plain) {
  GtkTextTagTable* table = nullptr;
  g_object_get(plain, "table", &table, nullptr);
  if (table == nullptr) return;
  const int top = gtk_text_tag_table_get_size(table) - 1;
  if (gtk_text_tag_get_priority(plain) != top) gtk_text_tag_set_priority(plain, top);
  g_object_unref(table);
}

GtkTextTag* new_plain_tag(GtkSourceBuffer* buffer, GtkSourceStyleScheme* scheme) {
  GtkTextTag* plain =
      gtk_text_buffer_create_tag(GTK_TEXT_BUFFER(buffer), "tw-plain", "weight", PANGO_WEIGHT_NORMAL, "style",
                                 PANGO_STYLE_NORMAL, "underline", PANGO_UNDERLINE_NONE, "strikethrough", FALSE, nullptr);
  gboolean set = FALSE;
  gchar* foreground = nullptr;
  if (GtkSourceStyle* text = scheme ? gtk_source_style_scheme_get_style(scheme, "text") : nullptr)
    g_object_get(text, "foreground-set", &set, "foreground", &foreground, nullptr);
  if (set && foreground != nullptr) g_object_set(plain, "foreground", foreground, nullptr);
  g_free(foreground);
  g_signal_connect_object(gtk_text_buffer_get_tag_table(GTK_TEXT_BUFFER(buffer)), "tag-added",
                          G_CALLBACK(+[](GtkTextTagTable*, GtkTextTag*, gpointer tag) {
                            keep_plain_on_top(GTK_TEXT_TAG(tag));
                          }),
                          plain, G_CONNECT_DEFAULT);
  return plain;
}

// Marks the text from character `from` to the end as plain.
void mark_plain_from(GtkTextBuffer* buffer, GtkTextTag* plain, int from) {
  GtkTextIter start, end;
  gtk_text_buffer_get_iter_at_offset(buffer, &start, from);
  gtk_text_buffer_get_end_iter(buffer, &end);
  gtk_text_buffer_apply_tag(buffer, plain, &start, &end);
}

gboolean append_run(gpointer data) {
  auto* pending = static_cast<PendingText*>(data);
  const gint64 until = g_get_monotonic_time() + kTurnMicroseconds;
  do {
    const bool coloured = pending->colour && pending->done < pending->coloured_end;
    const std::size_t end = coloured ? std::min(run_end(pending->text, pending->done, std::string::npos,
                                                        kColouredBytesPerStep),
                                                pending->coloured_end)
                                     : run_end(pending->text, pending->done, kPlainLinesPerStep);
    GtkTextIter at;
    gtk_text_buffer_get_end_iter(pending->buffer, &at);
    const int from = gtk_text_iter_get_offset(&at);
    gtk_text_buffer_insert(pending->buffer, &at, pending->text.data() + pending->done,
                           static_cast<int>(end - pending->done));
    pending->done = end;
    if (pending->colour && !coloured) mark_plain_from(pending->buffer, pending->plain, from);
    if (coloured) {
      // An empty range: the text up to it is worked out now, and tagged where it is drawn.
      gtk_text_buffer_get_end_iter(pending->buffer, &at);
      gtk_source_buffer_ensure_highlight(GTK_SOURCE_BUFFER(pending->buffer), &at, &at);
    }
  } while (pending->done < pending->text.size() && g_get_monotonic_time() < until);
  if (pending->done < pending->text.size()) return G_SOURCE_CONTINUE;
  pending->source = 0;
  return G_SOURCE_REMOVE;
}

// A language's compiled definition lives only while a buffer uses it: one buffer of our own
// keeps the last one, so the next file of that language does not compile it again (10-25 ms
// of the main loop for C++).
void keep_compiled(GtkSourceLanguage* language) {
  if (language == nullptr) return;
  static GtkSourceBuffer* const keeper = gtk_source_buffer_new(nullptr);
  if (gtk_source_buffer_get_language(keeper) == language) return;
  gtk_source_buffer_set_language(keeper, language);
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
  gtk_source_buffer_set_highlight_matching_brackets(buffer, FALSE);
  GtkSourceStyleSchemeManager* schemes = gtk_source_style_scheme_manager_get_default();
  GtkSourceStyleScheme* scheme = gtk_source_style_scheme_manager_get_scheme(schemes, code_scheme_id(dark));
  gtk_source_buffer_set_style_scheme(buffer, scheme);
  // Loading the text is not an edit the user could undo.
  gtk_text_buffer_set_enable_undo(GTK_TEXT_BUFFER(buffer), FALSE);
  // The highlighter gives up on a very long line after seconds of work, and then on the whole
  // buffer: text holding one is shown as it is, uncoloured.
  GtkSourceLanguage* language = has_long_line(code.text) ? nullptr : language_for(syntax_key);
  const std::size_t first = run_end(code.text, 0, language != nullptr ? kFirstScreenLines : kFirstPlainLines);
  gtk_text_buffer_set_text(GTK_TEXT_BUFFER(buffer), code.text.c_str(), static_cast<int>(first));
  GtkTextIter start;
  gtk_text_buffer_get_start_iter(GTK_TEXT_BUFFER(buffer), &start);
  gtk_text_buffer_place_cursor(GTK_TEXT_BUFFER(buffer), &start);
  // The language comes after the text: the highlighter then marks the whole text for its idle
  // passes once, instead of following the insertion, which held the main loop for tens of ms.
  gtk_source_buffer_set_language(buffer, language);
  gtk_source_buffer_set_highlight_syntax(buffer, language != nullptr);
  keep_compiled(language);
  if (language != nullptr) {
    GtkTextIter from, to;
    gtk_text_buffer_get_start_iter(GTK_TEXT_BUFFER(buffer), &from);
    gtk_text_buffer_get_iter_at_line(GTK_TEXT_BUFFER(buffer), &to, kFirstScreenLines);
    gtk_source_buffer_ensure_highlight(buffer, &from, &to);
  }

  GtkWidget* view = gtk_source_view_new_with_buffer(buffer);
  g_object_unref(buffer);
  g_object_set(view, "editable", FALSE, "cursor-visible", FALSE, "monospace", TRUE, "wrap-mode", GTK_WRAP_NONE,
               "left-margin", 12, "right-margin", 12, "top-margin", 6, "bottom-margin", 6, nullptr);
  if (first < code.text.size()) {
    const std::size_t coloured_end = run_end(code.text, 0, kCodeColouredLines);
    GtkTextTag* plain = language != nullptr && coloured_end < code.text.size() ? new_plain_tag(buffer, scheme) : nullptr;
    auto* pending = new PendingText{code.text, first, GTK_TEXT_BUFFER(g_object_ref(buffer)), language != nullptr,
                                    coloured_end, plain, 0};
    pending->source = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, append_run, pending, nullptr);
    g_object_set_data_full(G_OBJECT(view), "tw-pending-text", pending, +[](gpointer data) {
      auto* pending = static_cast<PendingText*>(data);
      if (pending->source != 0) g_source_remove(pending->source);
      g_object_unref(pending->buffer);
      delete pending;
    });
  }
  gtk_widget_add_css_class(view, "quick-preview-code");
  gtk_accessible_update_property(GTK_ACCESSIBLE(view), GTK_ACCESSIBLE_PROPERTY_LABEL, translate("Preview").c_str(), -1);
  return view;
}

}  // namespace tw
