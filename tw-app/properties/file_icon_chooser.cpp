/*
 * Builds a menu button whose popover offers ten built-in icons and a picture browser, and passes
 * the choice to the caller's hooks. Nothing is stored here: opening the popover asks the hooks for
 * the ending and its current icon, and a click asks for the ending again before reporting. All
 * handlers share one Chooser, kept alive by the signal connections that hold it. A missing hook or
 * ending turns a click into merely closing the popover.
 */
#include "tw-app/properties/file_icon_chooser.hpp"

#include <memory>
#include <utility>
#include <vector>

#include "tw-app/icons/art_image.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/properties/custom_icon.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {
namespace {

using Icon = FileIconChoice::BuiltIn;

// The order here is the order in the grid: with five to a line, Folder to Text fill the first row
// and Spreadsheet to Code the second.
constexpr Icon kChoices[] = {Icon::Folder, Icon::ZipFolder, Icon::ZipDocument, Icon::Document, Icon::Text,
                             Icon::Spreadsheet, Icon::Image, Icon::Video, Icon::Audio, Icon::Code};

// The widgets are plain pointers, used only from handlers of those same widgets. The hooks, and
// whatever they capture, live as long as the last connection that shares this struct.
struct Chooser {
  FileIconChooserHooks hooks;
  GtkPopover* popover = nullptr;
  std::vector<std::pair<GtkButton*, Icon>> buttons;
};
using Shared = std::shared_ptr<Chooser>;

// Without an ending, a hook or a chosen icon, current stays empty. An empty optional equals no
// icon, so every button then loses its mark.
void mark_current(const Chooser& chooser) {
  std::optional<Icon> current;
  if (chooser.hooks.ending && chooser.hooks.current)
    if (auto ending = chooser.hooks.ending()) current = chooser.hooks.current(*ending);
  for (const auto& [button, icon] : chooser.buttons) {
    const bool chosen = current == icon;
    if (chosen)
      gtk_widget_add_css_class(GTK_WIDGET(button), "chosen");
    else
      gtk_widget_remove_css_class(GTK_WIDGET(button), "chosen");
    // The CSS class shows the choice only to the eye; the pressed state tells assistive technology
    // the same.
    gtk_accessible_update_state(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_STATE_PRESSED,
                                chosen ? GTK_ACCESSIBLE_TRISTATE_TRUE : GTK_ACCESSIBLE_TRISTATE_FALSE, -1);
  }
}

// The Handler argument serves only to deduce its type. A GTK callback must be a plain function, so
// the lambda captures nothing and creates the handler anew at each click; handlers must therefore
// be stateless and default-constructible.
template <typename Handler>
void on_click(GtkButton* button, const Shared& chooser, Handler) {
  g_signal_connect_data(button, "clicked", G_CALLBACK(+[](GtkButton* b, gpointer data) {
                          Handler{}(b, *static_cast<Shared*>(data));
                        }),
                        new Shared(chooser), +[](gpointer data, GClosure*) { delete static_cast<Shared*>(data); },
                        GConnectFlags(0));
}

}  // namespace

std::uint32_t built_in_icon_art(Icon icon) {
  switch (icon) {
    case Icon::Folder: return art_code(ArtKind::PlainFolder);
    case Icon::ZipFolder: return art_code(ArtKind::ZipFolder);
    case Icon::ZipDocument: return art_code(ArtKind::ArchiveFile);
    // Document gives variant 0 and the icons after it count up, so their enum order has to match
    // the FileArt variants. An icon placed before Document needs its own case, as the subtraction
    // would wrap: one place before gives 255.
    default: return art_code(ArtKind::FileArt, std::uint8_t(std::uint8_t(icon) - std::uint8_t(Icon::Document)));
  }
}

GtkMenuButton* new_file_icon_chooser(std::string_view text, FileIconChooserHooks hooks) {
  auto chooser = std::make_shared<Chooser>();
  chooser->hooks = std::move(hooks);
  const std::string label(text);
  GtkMenuButton* button = GTK_MENU_BUTTON(gtk_menu_button_new());
  GtkBox* inside = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8));
  gtk_box_append(inside, gtk_label_new(label.c_str()));
  gtk_box_append(inside, new_glyph_image("ChevronDown", 12));
  gtk_menu_button_set_child(button, GTK_WIDGET(inside));
  gtk_widget_set_valign(GTK_WIDGET(button), GTK_ALIGN_CENTER);
  for (const char* css : {"setting-button", "bordered", "file-icon-change"}) gtk_widget_add_css_class(GTK_WIDGET(button), css);
  gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);

  chooser->popover = GTK_POPOVER(gtk_popover_new());
  gtk_popover_set_has_arrow(chooser->popover, FALSE);
  gtk_widget_add_css_class(GTK_WIDGET(chooser->popover), "file-icon-chooser");
  GtkBox* body = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 6));
  GtkFlowBox* grid = GTK_FLOW_BOX(gtk_flow_box_new());
  // The buttons take the clicks and mark_current shows the choice, so the grid's own selection
  // would only add a second highlight.
  gtk_flow_box_set_selection_mode(grid, GTK_SELECTION_NONE);
  gtk_flow_box_set_min_children_per_line(grid, 5);
  gtk_flow_box_set_max_children_per_line(grid, 5);
  gtk_flow_box_set_homogeneous(grid, TRUE);
  gtk_flow_box_set_row_spacing(grid, 4);
  gtk_flow_box_set_column_spacing(grid, 4);
  for (Icon icon : kChoices) {
    GtkButton* choice = GTK_BUTTON(gtk_button_new());
    TwArtImage* art = ArtImage::create();
    ArtImage::set_art(art, built_in_icon_art(icon), 32);
    gtk_button_set_child(choice, GTK_WIDGET(art));
    // The button shows only a picture, so the translated name has to reach the user through
    // tooltip and accessible label.
    const std::string title = translate(file_icon_label(icon));
    gtk_widget_set_tooltip_text(GTK_WIDGET(choice), title.c_str());
    gtk_accessible_update_property(GTK_ACCESSIBLE(choice), GTK_ACCESSIBLE_PROPERTY_LABEL, title.c_str(), -1);
    gtk_widget_add_css_class(GTK_WIDGET(choice), "file-icon-choice");
    gtk_flow_box_append(grid, GTK_WIDGET(choice));
    chooser->buttons.emplace_back(choice, icon);
  }
  gtk_box_append(body, GTK_WIDGET(grid));
  GtkButton* browse = GTK_BUTTON(gtk_button_new_with_label(translate("Browse for a picture…").c_str()));
  for (const char* css : {"setting-button", "bordered", "file-icon-browse"}) gtk_widget_add_css_class(GTK_WIDGET(browse), css);
  gtk_box_append(body, GTK_WIDGET(browse));
  gtk_popover_set_child(chooser->popover, GTK_WIDGET(body));
  gtk_menu_button_set_popover(button, GTK_WIDGET(chooser->popover));

  struct Pick {
    void operator()(GtkButton* b, const Shared& c) const {
      gtk_popover_popdown(c->popover);
      if (!c->hooks.ending || !c->hooks.choose_built_in) return;
      // Asked at the click and kept as a copy, so the choice goes to the ending current now,
      // whatever it was when the popover opened.
      const auto ending = c->hooks.ending();
      if (!ending) return;
      for (const auto& [button, icon] : c->buttons)
        if (button == b) c->hooks.choose_built_in(*ending, icon);
    }
  };
  struct Browse {
    void operator()(GtkButton* b, const Shared& c) const {
      gtk_popover_popdown(c->popover);
      if (!c->hooks.ending || !c->hooks.browse) return;
      const auto ending = c->hooks.ending();
      if (!ending) return;
      GtkFileDialog* dialog = new_picture_file_dialog(translate("Choose an Icon"));
      // A popover is not a root of its own, so this finds the window around the menu button; the
      // dialog gets no parent if there is none.
      GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(b));
      c->hooks.browse(*ending, dialog, root != nullptr && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr);
      // Drops this handler's reference once the hook returns; a hook that keeps the dialog longer
      // needs its own.
      g_object_unref(dialog);
    }
  };
  for (const auto& [choice, icon] : chooser->buttons) on_click(choice, chooser, Pick{});
  on_click(browse, chooser, Browse{});
  // Marks are refreshed at each opening, because the ending or its icon may have changed while the
  // popover was closed.
  g_signal_connect_data(chooser->popover, "show", G_CALLBACK(+[](GtkPopover*, gpointer data) {
                          mark_current(**static_cast<Shared*>(data));
                        }),
                        new Shared(chooser), +[](gpointer data, GClosure*) { delete static_cast<Shared*>(data); },
                        GConnectFlags(0));
  return button;
}

}  // namespace tw
