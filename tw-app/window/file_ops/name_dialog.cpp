/*
 * Judges a typed name: cleans or refuses it, picks a warning for it, and tells whether the
 * extension changes. attach_name_hint connects check_name_hint to the field's "changed" signal;
 * that starts an asynchronous lookup of the text in the parent folder, and name_hint_done turns
 * the answer into a warning or hides the label. Answers can come late or after the widgets are
 * gone, so each lookup carries the text it was made for and weak pointers to the field and label.
 */
#include "tw-app/window/file_ops/name_dialog.hpp"

#include <memory>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {

namespace {

// The extension as the question compares it: after the last dot that is neither first nor last.
std::optional<std::string> folded_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // "Report.TXT" gives "txt" and "a.tar.gz" gives "gz", while ".bashrc", "name." and "name" give
  // none.
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return std::nullopt;
  const std::string_view tail = name.substr(dot + 1);
  char* folded = g_utf8_casefold(tail.data(), static_cast<gssize>(tail.size()));
  std::string out = folded != nullptr ? folded : std::string(tail);
  g_free(folded);
  return out;
}

// The no-break spaces 0xA0 and 0x202F count too; the zero-width space 0x200B, just past the range,
// does not.
bool unicode_space(gunichar c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

struct NameHint {
  std::string current_name;
  WeakObject<GtkLabel> label;
  Ref<GFile> folder;
};

struct HintQuery {
  WeakObject<GtkEditable> field;
  WeakObject<GtkLabel> label;
  std::string typed;
};

void name_hint_done(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes over the query that check_name_hint allocated, so the early returns below free it as
  // well.
  std::unique_ptr<HintQuery> query(static_cast<HintQuery*>(data));
  Ref<GFileInfo> info = adopt(g_file_query_info_finish(G_FILE(source), result, nullptr));
  Ref<GtkEditable> field = query->field.lock();
  Ref<GtkLabel> label = query->label.lock();
  if (!field) return g_debug("Failed to upgrade `field`");
  if (!label) return g_debug("Failed to upgrade `warning`");
  // A later change owns the label now.
  if (query->typed != gtk_editable_get_text(field.get())) return;
  // A lookup that failed for whatever reason leaves `info` null and counts as "not taken", so the
  // hint is advice and no proof that the name is free.
  const std::optional<std::string> warning = name_warning(query->typed, bool(info));
  gtk_label_set_text(label.get(), warning ? warning->c_str() : "");
  gtk_widget_set_visible(GTK_WIDGET(label.get()), warning.has_value());
}

void check_name_hint(GtkEditable* field, gpointer data) {
  const auto* hint = static_cast<const NameHint*>(data);
  Ref<GtkLabel> label = hint->label.lock();
  if (!label) return;
  const std::string typed = gtk_editable_get_text(field);
  // The item's own name would be found in the folder and reported as taken. An answer still on its
  // way for older text is dropped in name_hint_done, since the field no longer holds that text.
  if (typed == hint->current_name || !clean_typed_name(typed)) {
    gtk_widget_set_visible(GTK_WIDGET(label.get()), false);
    return;
  }
  // As typed, not cleaned: the hint speaks of the text in the field.
  Ref<GFile> candidate = adopt(g_file_resolve_relative_path(hint->folder.get(), typed.c_str()));
  // Links are not followed, so a link whose target is missing still counts as an existing item.
  g_file_query_info_async(candidate.get(), G_FILE_ATTRIBUTE_STANDARD_TYPE, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS,
                          G_PRIORITY_DEFAULT, nullptr, name_hint_done,
                          new HintQuery{WeakObject<GtkEditable>(field), WeakObject<GtkLabel>(label.get()), typed});
}

}  // namespace

std::expected<std::string, std::string> checked_new_name(std::string_view text) {
  if (auto cleaned = clean_typed_name(text)) return std::string(*cleaned);
  return std::unexpected(translate("Use a name without slashes or control characters."));
}

std::optional<std::string> name_warning(std::string_view typed, bool exists) {
  if (exists) return translate_format("An item named “{name}” already exists here.", {{"name", std::string(typed)}});
  if (typed.empty()) return std::nullopt;
  // Invalid UTF-8 gives a value that matches none of the tests below, so such a name gets no
  // warning.
  const gunichar first = g_utf8_get_char_validated(typed.data(), static_cast<gssize>(typed.size()));
  if (first == '.') return translate("A name starting with a dot hides the item.");
  if (unicode_space(first)) return translate("A name starting with a space is unusual.");
  if (first == '~') return translate("A name starting with a tilde is unusual.");
  return std::nullopt;
}

bool extension_changed(std::string_view old_name, std::string_view new_name, bool skip) {
  if (skip) return false;
  const auto before = folded_extension(old_name);
  const auto after = folded_extension(new_name);
  // "a.JPG" to "b.jpg" is no change, "a.txt" to "a" is one, and "a" to "b" is none.
  if (!before && !after) return false;
  if (!before || !after) return true;
  return *before != *after;
}

GtkLabel* attach_name_hint(TwDialog* dialog, GtkEditable* field, std::string_view current_name,
                           std::string_view parent_location) {
  GtkLabel* label = dialog_message_label(dialog, "", "dialog-hint");
  gtk_widget_set_visible(GTK_WIDGET(label), false);
  const std::string folder(parent_location);
  auto* hint = new NameHint{std::string(current_name), WeakObject<GtkLabel>(label),
                            adopt(g_file_new_for_uri(folder.c_str()))};
  // The connection owns `hint` and deletes it when the handler goes, at the latest with the field.
  g_signal_connect_data(field, "changed", G_CALLBACK(check_name_hint), hint,
                        GClosureNotify(+[](gpointer data, GClosure*) { delete static_cast<NameHint*>(data); }),
                        GConnectFlags(0));
  return label;
}

}  // namespace tw
