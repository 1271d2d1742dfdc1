// Translation of widgets built from the embedded interface templates: the templates are in
// English, and a fixed table names each text by template file, widget id and property.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tw {

struct WidgetTextRow {
  std::string_view template_name;  // such as "window.ui"
  std::string_view widget_id;      // "." is the template's root object
  std::string_view property;       // a string property, or "label"/"description" when accessible
  bool accessible;                 // set as the accessible LABEL or DESCRIPTION
  const char* context;             // translation context, or null
  std::string_view english;        // the message id
};

[[nodiscard]] std::span<const WidgetTextRow> widget_text_table();

// Takes (optional context, English text), gives the text to show; the program passes
// translate_template_text.
using TemplateTranslator =
    std::function<std::string(std::optional<std::string_view>, std::string_view)>;

// Sets every text that the table names for this template on the root and its descendants,
// leaving out the subtrees of the program's own widget classes (they translate themselves).
void translate_widget_tree(GtkWidget* root, std::string_view template_name,
                           const TemplateTranslator& translator);

}  // namespace tw
