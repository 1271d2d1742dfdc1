/*
 * Gives a control an access key by rewriting its label with GTK's underscore marker. The text
 * first has its own underscores doubled, then the marker goes before the first character that
 * equals the key once both are lower-cased, or into an appended bracket. Which label receives the
 * result depends on the widget: a check button's, a button's own, or the first one nested inside.
 */
#include "tw-app/properties/access_keys.hpp"

#include "tw-core/base/gobject.hpp"

namespace tw {
namespace {

std::string folded(const char* start, const char* end) {
  GLibPtr<char> lower{g_utf8_strdown(start, end - start)};
  return lower.get();
}

std::string folded_key(gunichar key) {
  // g_unichar_to_utf8 writes at most six bytes and no terminator, so the returned length marks the
  // end.
  char buffer[8] = {};
  const int length = g_unichar_to_utf8(key, buffer);
  return folded(buffer, buffer + length);
}

}  // namespace

std::string mnemonic_text_for_key(std::string_view text, gunichar key) {
  std::string escaped;
  escaped.reserve(text.size() + 4);
  for (char c : text) {
    // Doubling comes first because a lone underscore would be read as a marker: "my_file" with key
    // f ends as "my___file".
    if (c == '_') escaped += '_';
    escaped += c;
  }
  const std::string wanted = folded_key(key);
  // g_utf8_next_char needs valid UTF-8; other text skips the search and takes the bracket.
  if (g_utf8_validate(escaped.data(), gssize(escaped.size()), nullptr)) {
    const char* begin = escaped.data();
    const char* end = begin + escaped.size();
    for (const char* p = begin; p < end; p = g_utf8_next_char(p)) {
      const char* next = g_utf8_next_char(p);
      if (folded(p, next) == wanted) return std::string(begin, p) + "_" + std::string(p, end);
    }
  }
  char upper[8] = {};
  g_unichar_to_utf8(g_unichar_toupper(key), upper);
  return escaped + " (_" + upper + ")";
}

std::string strip_mnemonic_underscores(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '_') {
      out += text[i];
      continue;
    }
    // The character after an underscore is copied unexamined, so "__" yields one underscore and a
    // single one at the end is dropped.
    if (i + 1 < text.size()) out += text[++i];
  }
  return out;
}

GtkLabel* first_descendant_label(GtkWidget* widget) {
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (GTK_IS_LABEL(child)) return GTK_LABEL(child);
    if (GtkLabel* inner = first_descendant_label(child)) return inner;
  }
  return nullptr;
}

void set_access_key_underlines(GtkWidget* widget, gunichar key) {
  if (GTK_IS_CHECK_BUTTON(widget)) {
    GtkCheckButton* check = GTK_CHECK_BUTTON(widget);
    const char* label = gtk_check_button_get_label(check);
    if (label == nullptr) return;
    // An existing marker is removed first, so a new key replaces the old one.
    const std::string plain =
        gtk_check_button_get_use_underline(check) ? strip_mnemonic_underscores(label) : std::string(label);
    gtk_check_button_set_label(check, mnemonic_text_for_key(plain, key).c_str());
    gtk_check_button_set_use_underline(check, TRUE);
    // Assistive tools get the plain text, without marker or bracket.
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, plain.c_str(), -1);
    return;
  }
  if (GTK_IS_BUTTON(widget)) {
    if (const char* label = gtk_button_get_label(GTK_BUTTON(widget)); label != nullptr) {
      gtk_button_set_label(GTK_BUTTON(widget), mnemonic_text_for_key(label, key).c_str());
      gtk_button_set_use_underline(GTK_BUTTON(widget), TRUE);
      return;
    }
  }
  GtkLabel* label = first_descendant_label(widget);
  if (label == nullptr) return;
  gtk_label_set_text_with_mnemonic(label, mnemonic_text_for_key(gtk_label_get_text(label), key).c_str());
  // A label cannot be activated itself, so the key is directed to the widget around it.
  gtk_label_set_mnemonic_widget(label, widget);
}

}  // namespace tw
