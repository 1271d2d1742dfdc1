// The card's code body: the syntax follows the extension, the colours the card's look, lines
// stay as they are in the file, and only the first 5,000 are coloured.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtksourceview/gtksource.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/quick_preview/code/code_view.hpp"
#include "tw-app/window/quick_preview/quick_preview.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

TEST(CodeSyntax, TheLanguageFollowsTheKeyWithoutLetterCase) {
  struct Case {
    const char* key;
    const char* language;
    const char* name;
  } cases[] = {
      {"cpp", "cpp", "C++"}, {"CPP", "cpp", "C++"}, {"Rs", "rust", "Rust"},
      {"zzqx", "", "Plain Text"}, {"", "", "Plain Text"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(code_language_for(c.key), c.language) << c.key;
    EXPECT_EQ(code_syntax_name(c.key), c.name) << c.key;
  }
}

GtkSourceView* find_source_view(GtkWidget* widget) {
  if (GTK_SOURCE_IS_VIEW(widget)) return GTK_SOURCE_VIEW(widget);
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
    if (GtkSourceView* found = find_source_view(child)) return found;
  return nullptr;
}

// Whether some tag at `offset` gives the text a colour of its own.
bool coloured_at(GtkTextBuffer* buffer, int offset) {
  GtkTextIter at;
  gtk_text_buffer_get_iter_at_offset(buffer, &at, offset);
  GSList* tags = gtk_text_iter_get_tags(&at);
  bool coloured = false;
  for (GSList* l = tags; l != nullptr; l = l->next) {
    gboolean set = FALSE;
    g_object_get(l->data, "foreground-set", &set, nullptr);
    coloured = coloured || set;
  }
  g_slist_free(tags);
  return coloured;
}

class CodeColouring : public WindowFixture {
 protected:
  // Opens the card on the only item of a folder holding `name`.
  TwBrowserWindow* open_on(const std::string& name, const std::string& bytes) {
    const fs::path root = folder_ / "items";
    fs::create_directories(root);
    std::ofstream(root / name, std::ios::binary) << bytes;
    TwBrowserWindow* window = build().new_window(app_, std::nullopt);
    gtk_window_set_default_size(GTK_WINDOW(window), 1000, 700);
    gtk_window_present(GTK_WINDOW(window));
    EXPECT_EQ(BrowserWindow::of(window).navigate_to(uri_of(root)), std::nullopt);
    FolderPane& pane = FolderPane::of(BrowserWindow::of(window).parts().folder_pane);
    EXPECT_TRUE(testing::wait_for([&] { return pane.item_count() == 1; }, 10000));
    pane.scroll_to_position(0, kScrollFocus | kScrollSelect);
    QuickPreview::open_at_focus(BrowserWindow::of(window));
    EXPECT_TRUE(testing::wait_for([&] { return card(window).body_kind == BodyKind::Code; }, 5000));
    return window;
  }
  static QuickPreview& card(TwBrowserWindow* window) { return QuickPreview::for_window(BrowserWindow::of(window)); }
  static std::string subtitle(TwBrowserWindow* window) { return gtk_label_get_text(card(window).subtitle); }
};

TEST_F(CodeColouring, SourceIsColouredInTheSchemeOfTheCardsLook) {
  TwBrowserWindow* window = open_on("main.cpp", "int x = y;  // done\n");
  GtkSourceView* view = find_source_view(GTK_WIDGET(card(window).body));
  ASSERT_NE(view, nullptr);
  GtkSourceBuffer* buffer = GTK_SOURCE_BUFFER(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)));
  ASSERT_NE(gtk_source_buffer_get_language(buffer), nullptr);
  EXPECT_STREQ(gtk_source_language_get_id(gtk_source_buffer_get_language(buffer)), "cpp");
  EXPECT_STREQ(gtk_source_style_scheme_get_id(gtk_source_buffer_get_style_scheme(buffer)),
               code_scheme_id(card(window).text_is_light()));
  EXPECT_FALSE(gtk_text_view_get_editable(GTK_TEXT_VIEW(view)));
  EXPECT_TRUE(subtitle(window).ends_with(" \u00B7 C++")) << subtitle(window);
  // The keyword and the comment get colours; the plain name between them does not.
  EXPECT_TRUE(testing::wait_for([&] { return coloured_at(GTK_TEXT_BUFFER(buffer), 0); }, 5000));
  EXPECT_TRUE(coloured_at(GTK_TEXT_BUFFER(buffer), 16));
  EXPECT_FALSE(coloured_at(GTK_TEXT_BUFFER(buffer), 4));
}

// A minified file keeps its one line as it is; too long for the highlighter, it stays
// uncoloured, and the note still names its language.
TEST_F(CodeColouring, AMinifiedOneLineFileIsShownAsItIs) {
  std::string line = "var a=1;";
  while (line.size() < 1'000'000) line += line;
  TwBrowserWindow* window = open_on("bundle.js", line);
  GtkSourceView* view = find_source_view(GTK_WIDGET(card(window).body));
  ASSERT_NE(view, nullptr);
  GtkSourceBuffer* buffer = GTK_SOURCE_BUFFER(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)));
  EXPECT_TRUE(testing::wait_for([&] { return gtk_text_buffer_get_char_count(GTK_TEXT_BUFFER(buffer)) ==
                                             static_cast<int>(line.size()); }, 10000));
  EXPECT_EQ(gtk_text_buffer_get_line_count(GTK_TEXT_BUFFER(buffer)), 1);
  EXPECT_EQ(gtk_source_buffer_get_language(buffer), nullptr);
  EXPECT_TRUE(subtitle(window).ends_with(" \u00B7 JavaScript")) << subtitle(window);
}

// The first screen is coloured when the view is made, so its first frame draws colours
// without colouring them itself.
TEST(CodeView, TheFirstScreenIsColouredBeforeTheViewIsDrawn) {
  CodePreview code;
  for (int i = 0; i < 1000; ++i) code.text += "int line_" + std::to_string(i) + " = 1;  // note\n";
  GtkWidget* view = g_object_ref_sink(new_code_view(code, "cpp", false));
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(find_source_view(view)));
  for (int line : {0, 60, 110}) {
    GtkTextIter at;
    gtk_text_buffer_get_iter_at_line(buffer, &at, line);
    EXPECT_TRUE(coloured_at(buffer, gtk_text_iter_get_offset(&at))) << "line " << line;
  }
  g_object_unref(view);
}

// The names of the colouring tags at each offset of the buffer's text (not the context classes,
// which say what the text is for spell checking, not how it looks).
std::vector<std::string> tags_by_offset(GtkTextBuffer* buffer) {
  std::vector<std::string> out;
  GtkTextIter at;
  gtk_text_buffer_get_start_iter(buffer, &at);
  do {
    std::string names;
    GSList* tags = gtk_text_iter_get_tags(&at);
    for (GSList* l = tags; l != nullptr; l = l->next) {
      gchar* name = nullptr;
      g_object_get(l->data, "name", &name, nullptr);
      if (name == nullptr || !g_str_has_prefix(name, "gtksourceview:context-classes:"))
        names += (name != nullptr ? name : "?") + std::string(" ");
      g_free(name);
    }
    g_slist_free(tags);
    out.push_back(std::move(names));
  } while (gtk_text_iter_forward_char(&at));
  return out;
}

// Text past the first screen goes in piece by piece, each coloured as it goes in: a comment, a
// string or a directive that runs across the pieces takes the colours the whole text gives it.
TEST(CodeView, TheRestOfALongFileIsColouredAsTheWholeTextIs) {
  std::string filler;
  for (int i = 0; i < 150; ++i) filler += "int line_" + std::to_string(i) + " = 1;  // note\n";
  std::string long_comment = "/* opened here\n";
  for (int i = 0; i < 400; ++i) long_comment += " still a comment with int and \"quotes\" " + std::to_string(i) + "\n";
  long_comment += "closed */ int after_comment = 2;\n";
  std::string raw = "const char* raw = R\"x(\n";
  for (int i = 0; i < 300; ++i) raw += "raw text int " + std::to_string(i) + " */ /*\n";
  raw += ")x\"; int after_raw = 3;\n";
  std::string directive = "#define LONG_MACRO(a) \\\n";
  for (int i = 0; i < 200; ++i) directive += "  (a) + " + std::to_string(i) + " + \\\n";
  directive += "  0\nint after_macro = 4;\n";
  const struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"a comment across pieces", filler + long_comment + filler},
      {"a raw string across pieces", filler + raw + filler},
      {"a continued directive across pieces", filler + directive + filler},
  };
  GtkSourceLanguage* cpp = gtk_source_language_manager_get_language(gtk_source_language_manager_get_default(), "cpp");
  ASSERT_NE(cpp, nullptr);
  for (const Case& c : cases) {
    CodePreview code;
    code.text = c.text;
    GtkWidget* view = g_object_ref_sink(new_code_view(code, "cpp", false));
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(find_source_view(view)));
    const int lines = static_cast<int>(std::ranges::count(c.text, '\n')) + 1;
    EXPECT_TRUE(testing::wait_for([&] { return gtk_text_buffer_get_line_count(buffer) == lines; }, 10000)) << c.what;
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gtk_source_buffer_ensure_highlight(GTK_SOURCE_BUFFER(buffer), &start, &end);

    GtkSourceBuffer* whole = gtk_source_buffer_new_with_language(cpp);
    GtkSourceStyleSchemeManager* schemes = gtk_source_style_scheme_manager_get_default();
    gtk_source_buffer_set_style_scheme(whole, gtk_source_style_scheme_manager_get_scheme(schemes, code_scheme_id(false)));
    gtk_text_buffer_set_text(GTK_TEXT_BUFFER(whole), c.text.c_str(), static_cast<int>(c.text.size()));
    gtk_text_buffer_get_bounds(GTK_TEXT_BUFFER(whole), &start, &end);
    gtk_source_buffer_ensure_highlight(whole, &start, &end);

    const auto shown = tags_by_offset(buffer);
    const auto expected = tags_by_offset(GTK_TEXT_BUFFER(whole));
    ASSERT_EQ(shown.size(), expected.size()) << c.what;
    EXPECT_GT(std::ranges::count_if(expected, [](const std::string& names) { return !names.empty(); }), 0) << c.what;
    std::size_t differing = 0, first = 0;
    for (std::size_t i = shown.size(); i-- > 0;)
      if (shown[i] != expected[i]) ++differing, first = i;
    EXPECT_EQ(differing, 0u) << c.what << ": first at offset " << first << " \"" << shown[first] << "\" against \""
                             << expected[first] << "\"";
    g_object_unref(whole);
    g_object_unref(view);
  }
}

// The colour the text shows at `offset`: that of the highest tag that sets one, or none.
std::string shown_colour(GtkTextBuffer* buffer, int offset) {
  GtkTextIter at;
  gtk_text_buffer_get_iter_at_offset(buffer, &at, offset);
  GSList* tags = gtk_text_iter_get_tags(&at);  // lowest priority first
  std::string colour = "none";
  for (GSList* l = tags; l != nullptr; l = l->next) {
    gboolean set = FALSE;
    GdkRGBA* rgba = nullptr;
    g_object_get(l->data, "foreground-set", &set, "foreground-rgba", &rgba, nullptr);
    if (set && rgba != nullptr) {
      gchar* text = gdk_rgba_to_string(rgba);
      colour = text;
      g_free(text);
    }
    if (rgba != nullptr) gdk_rgba_free(rgba);
  }
  g_slist_free(tags);
  return colour;
}

// Only the first 5,000 lines are coloured; the rest shows as plain text, however it is drawn.
TEST(CodeView, LinesFromTheFiveThousandthOnAreShownPlain) {
  CodePreview code;
  for (int i = 0; i < 5100; ++i) code.text += "int line_" + std::to_string(i) + " = 1;  // note\n";
  GtkWidget* view = g_object_ref_sink(new_code_view(code, "cpp", false));
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(find_source_view(view)));
  EXPECT_TRUE(testing::wait_for([&] { return gtk_text_buffer_get_line_count(buffer) == 5101; }, 10000));
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  gtk_source_buffer_ensure_highlight(GTK_SOURCE_BUFFER(buffer), &start, &end);
  const auto line_start = [&](int line) {
    GtkTextIter at;
    gtk_text_buffer_get_iter_at_line(buffer, &at, line);
    return gtk_text_iter_get_offset(&at);
  };
  const int last_coloured = line_start(4999);
  // "int", the name after it, and the comment.
  EXPECT_NE(shown_colour(buffer, last_coloured), shown_colour(buffer, last_coloured + 5));
  EXPECT_TRUE(coloured_at(buffer, last_coloured + 20));
  for (int line : {5000, 5099}) {
    const int at = line_start(line);
    const std::string plain = shown_colour(buffer, at + 5);
    EXPECT_EQ(shown_colour(buffer, at), plain) << "line " << line;
    EXPECT_EQ(shown_colour(buffer, at + 23), plain) << "line " << line;
    EXPECT_NE(shown_colour(buffer, at), shown_colour(buffer, last_coloured)) << "line " << line;
  }
  g_object_unref(view);
}

// A long file goes into the view in runs: its first screen at once, then the rest, whole and
// in order.
TEST_F(CodeColouring, ALongFileArrivesWholeAfterItsFirstScreen) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "int line_" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
  TwBrowserWindow* window = open_on("long.cpp", text);
  GtkSourceView* view = find_source_view(GTK_WIDGET(card(window).body));
  ASSERT_NE(view, nullptr);
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
  EXPECT_TRUE(testing::wait_for([&] { return gtk_text_buffer_get_line_count(buffer) == 5001; }, 10000));
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  char* shown = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
  EXPECT_EQ(shown, text);
  g_free(shown);
  GtkTextIter cursor;
  gtk_text_buffer_get_iter_at_mark(buffer, &cursor, gtk_text_buffer_get_insert(buffer));
  EXPECT_EQ(gtk_text_iter_get_offset(&cursor), 0) << "the view stays at the top";
}

}  // namespace
}  // namespace tw
