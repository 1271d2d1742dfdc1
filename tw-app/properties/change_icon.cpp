/*
 * Shows a grid of folder icons in a child properties window and hands the URI of the selected one
 * to a callback. The grid is filled from the icon theme, then from the pending icon if the theme
 * lacks it, and later from files the user browses for. Each grid child has its URI at the same
 * index in the values vector, which is how a selection becomes a value. The dialog state is shared
 * by the Browse handler and the window's change probe, while an open file picker holds it only
 * weakly. Nothing is written to the folder here.
 */
#include "tw-app/properties/change_icon.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <climits>
#include <set>

#include "tw-app/icons/themed_icons.hpp"
#include "tw-app/properties/custom_icon.hpp"
#include "tw-app/properties/properties_window.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {
namespace {

constexpr int kChoiceSize = 32;

using Shared = std::shared_ptr<ChangeIconDialog>;

// A file without a base name gives an empty string, which callers must be ready for.
std::string base_name_of(const std::string& uri) {
  Ref<GFile> file = adopt(g_file_new_for_uri(uri.c_str()));
  GLibPtr<char> name{g_file_get_basename(file.get())};
  return name ? std::string(name.get()) : std::string();
}

// The picker can outlast the dialog, so it holds a weak pointer and a file picked too late is
// dropped.
void browse_for_icon(GtkButton* button, const Shared& dialog) {
  open_picture_file(GTK_WIDGET(button), translate("Change Icon"), [weak = std::weak_ptr<ChangeIconDialog>(dialog)](std::string uri) {
    if (auto alive = weak.lock()) add_custom_icon_choice(*alive, uri);
  });
}

}  // namespace

std::vector<ThemeFolderIcon> list_folder_theme_icons(GtkIconTheme* theme, int scale) {
  std::vector<std::string> names;
  char** all = gtk_icon_theme_get_icon_names(theme);
  for (char** n = all; n != nullptr && *n != nullptr; ++n) {
    const std::string_view name = *n;
    // "folder" and "folder-music" pass; "folders" and "folder-symbolic" do not.
    if (name == "folder" || (name.starts_with("folder-") && !name.ends_with("-symbolic"))) names.emplace_back(name);
  }
  g_strfreev(all);
  // std::unique removes only neighbouring duplicates, so the sort must come first. It also decides
  // which name wins when several lead to one file.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::vector<ThemeFolderIcon> out;
  std::set<std::string> seen;
  for (const std::string& name : names) {
    GtkIconPaintable* icon =
        gtk_icon_theme_lookup_icon(theme, name.c_str(), nullptr, kChoiceSize, std::max(scale, 1), GTK_TEXT_DIR_NONE,
                                   GtkIconLookupFlags(0));
    if (icon == nullptr) continue;
    // Both the paintable and its file arrive as references owned here, hence the two unrefs below.
    GFile* file = gtk_icon_paintable_get_file(icon);
    std::optional<std::string> uri;
    if (file != nullptr) {
      GLibPtr<char> path{g_file_get_path(file)};
      GLibPtr<char> text{g_file_get_uri(file)};
      // The path serves only as a test: an icon whose file has no local path is left out, and the
      // URI is what gets stored.
      if (path && text) uri = text.get();
      g_object_unref(file);
    }
    g_object_unref(icon);
    // One choice per file, under the first name that reaches it.
    if (uri && seen.insert(*uri).second) out.push_back({name, *uri});
  }
  return out;
}

// Adds one choice to the grid and its URI to the values, keeping both in step. This is the one
// place that inserts into either; a child added to the flow box alone would shift the meaning of
// the indices after it.
void add_icon_choice(ChangeIconDialog& dialog, GtkWidget* image, std::string uri, const std::string& label,
                     int position) {
  if (GTK_IS_IMAGE(image)) gtk_image_set_pixel_size(GTK_IMAGE(image), kChoiceSize);
  GtkWidget* child = gtk_flow_box_child_new();
  gtk_flow_box_child_set_child(GTK_FLOW_BOX_CHILD(child), image);
  gtk_widget_set_tooltip_text(child, label.c_str());
  gtk_accessible_update_property(GTK_ACCESSIBLE(child), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
  // The position is limited to the valid range: with three values, 9 becomes 3 and appends, while
  // -1 becomes 0.
  const auto at = std::clamp<std::size_t>(std::size_t(std::max(position, 0)), 0, dialog.values.size());
  gtk_flow_box_insert(dialog.flow_box, child, int(std::min<std::size_t>(at, INT_MAX)));
  dialog.values.insert(dialog.values.begin() + std::ptrdiff_t(at), std::move(uri));
}

// Puts a picture file in front of the grid and selects it, which moves the existing choices up by
// one index. Its tooltip is the file name, or the whole URI when there is no name.
void add_custom_icon_choice(ChangeIconDialog& dialog, const std::string& uri) {
  const std::string name = base_name_of(uri);
  add_icon_choice(dialog, GTK_WIDGET(new_icon_file_image(uri, kChoiceSize)), uri, name.empty() ? uri : name, 0);
  gtk_flow_box_select_child(dialog.flow_box, gtk_flow_box_get_child_at_index(dialog.flow_box, 0));
}

// Maps the selected child to its URI by index. No selection, or an index beyond the values, gives
// an empty result.
std::optional<std::string> selected_icon_value(const ChangeIconDialog& dialog) {
  GList* selected = gtk_flow_box_get_selected_children(dialog.flow_box);
  std::optional<std::string> value;
  if (selected != nullptr) {
    const int index = gtk_flow_box_child_get_index(GTK_FLOW_BOX_CHILD(selected->data));
    if (index >= 0 && std::size_t(index) < dialog.values.size()) value = dialog.values[std::size_t(index)];
  }
  // Only the list is owned here; the children in it belong to the flow box.
  g_list_free(selected);
  return value;
}

GtkWindow* show_change_icon(GtkWindow* parent, const std::string& folder, std::optional<std::string> initial,
                            std::function<void(std::string uri)> on_chosen) {
  const std::string title = translate_format("Change Icon for {folder} Folder", {{"folder", base_name_of(folder)}});
  auto* window = GTK_WINDOW(PropertiesWindow::create_child(parent, title));
  // Apply is hidden because the choice is only passed back to the opener, which keeps it as
  // pending.
  gtk_widget_set_visible(GTK_WIDGET(PropertiesWindow::buttons(window).apply), FALSE);
  auto dialog = std::make_shared<ChangeIconDialog>();
  dialog->initial = std::move(initial);
  dialog->on_chosen = std::move(on_chosen);
  GtkBox* content = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 6));
  GtkWidget* caption = gtk_label_new_with_mnemonic(translate("_Select an icon from the list below:").c_str());
  gtk_label_set_xalign(GTK_LABEL(caption), 0);
  gtk_widget_add_css_class(caption, "properties-caption");
  dialog->flow_box = GTK_FLOW_BOX(gtk_flow_box_new());
  gtk_flow_box_set_selection_mode(dialog->flow_box, GTK_SELECTION_SINGLE);
  // A single click only selects, so a choice can be looked at first; a double click or Enter
  // activates the child, which is connected to OK below.
  gtk_flow_box_set_activate_on_single_click(dialog->flow_box, FALSE);
  gtk_flow_box_set_homogeneous(dialog->flow_box, TRUE);
  gtk_flow_box_set_min_children_per_line(dialog->flow_box, 4);
  gtk_flow_box_set_max_children_per_line(dialog->flow_box, 16);
  gtk_widget_set_valign(GTK_WIDGET(dialog->flow_box), GTK_ALIGN_START);
  gtk_widget_add_css_class(GTK_WIDGET(dialog->flow_box), "properties-icon-grid");
  gtk_label_set_mnemonic_widget(GTK_LABEL(caption), GTK_WIDGET(dialog->flow_box));
  gtk_box_append(content, caption);
  GtkWidget* frame = gtk_frame_new(nullptr);
  gtk_widget_add_css_class(frame, "properties-list-frame");
  GtkWidget* scroller = gtk_scrolled_window_new();
  // Without horizontal scrolling the grid has to wrap to the window's width, and only its height
  // scrolls.
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_min_content_height(GTK_SCROLLED_WINDOW(scroller), 192);
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), GTK_WIDGET(dialog->flow_box));
  gtk_frame_set_child(GTK_FRAME(frame), scroller);
  gtk_box_append(content, frame);
  GtkBox* row = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6));
  gtk_widget_add_css_class(GTK_WIDGET(row), "properties-button-row");
  GtkButton* browse = GTK_BUTTON(gtk_button_new_with_label(translate("Browse...").c_str()));
  gtk_box_append(row, GTK_WIDGET(browse));
  gtk_box_append(content, GTK_WIDGET(row));
  PropertiesWindow::append_tab(window, "change-icon", title, GTK_WIDGET(content));

  const int scale = std::max(gtk_widget_get_scale_factor(GTK_WIDGET(parent)), 1);
  for (const ThemeFolderIcon& icon : list_folder_theme_icons(gtk_icon_theme_get_for_display(gtk_widget_get_display(GTK_WIDGET(parent))), scale)) {
    GtkWidget* image = new_themed_image(icon.name, kChoiceSize);
    // Passing the current count appends, so the new child sits at count - 1 if it has to be
    // selected next.
    add_icon_choice(*dialog, image, icon.uri, icon.name, int(dialog->values.size()));
    if (dialog->initial == icon.uri)
      gtk_flow_box_select_child(dialog->flow_box, gtk_flow_box_get_child_at_index(dialog->flow_box, int(dialog->values.size()) - 1));
  }
  // A pending icon from outside the theme, such as a picture file chosen earlier, still has to
  // appear as the current choice.
  if (dialog->initial && std::find(dialog->values.begin(), dialog->values.end(), *dialog->initial) == dialog->values.end())
    add_custom_icon_choice(*dialog, *dialog->initial);

  // Connected only after the grid is filled, so the initial selection does not call into the
  // window; the explicit update further down covers it. The swapped form passes the window as the
  // first argument.
  g_signal_connect_swapped(dialog->flow_box, "selected-children-changed", G_CALLBACK(PropertiesWindow::update_apply_button),
                           window);
  g_signal_connect_swapped(dialog->flow_box, "child-activated", G_CALLBACK(PropertiesWindow::ok), window);
  // The closure owns a heap copy of the shared pointer, which keeps the state alive as long as the
  // button's handler exists and is deleted with it.
  g_signal_connect_data(browse, "clicked", G_CALLBACK(+[](GtkButton* b, gpointer data) {
                          browse_for_icon(b, *static_cast<Shared*>(data));
                        }),
                        new Shared(dialog), +[](gpointer data, GClosure*) { delete static_cast<Shared*>(data); },
                        GConnectFlags(0));
  // The first function reports a change when something is selected that differs from the initial
  // icon: with no initial icon any selection counts, and no selection never does. The second
  // passes the URI on and reports success at once, as nothing here can fail.
  PropertiesWindow::add_change_probe(
      window, ChangeProbe{[dialog] {
                            const auto selected = selected_icon_value(*dialog);
                            return selected && (!dialog->initial || *selected != *dialog->initial);
                          },
                          [dialog](std::function<void(ApplyOutcome)> done) {
                            if (auto selected = selected_icon_value(*dialog); selected && dialog->on_chosen)
                              dialog->on_chosen(*selected);
                            done({});
                          }});
  // The button state depends on the probe, so this follows its registration.
  PropertiesWindow::update_apply_button(window);
  gtk_window_present(window);
  return window;
}

}  // namespace tw
