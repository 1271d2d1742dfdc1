/*
 * Gives a file cell a button that expands and collapses its tree row, made at the first bind with
 * the tree on. A click only asks TreeState to change the row; the glyph follows the row's
 * notify::expanded signal, so changes made elsewhere show as well. Cells are recycled, so each
 * bind first drops the connection to the earlier row, kept as data on the button, before it makes
 * a new one. connect_expander_handlers ties this to the factory's bind and unbind signals.
 */
#include "tw-app/folder_view/cells/expander.hpp"

#include "tw-app/folder_view/tree/tree_state.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/tooltip_text/tooltip_text.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

namespace {

constexpr const char* kBindingKey = "tw-expander-binding";

// The row an expander follows and its "notify::expanded" handler.
struct ExpanderBinding {
  // Holding the row keeps it alive for as long as the handler is connected, so the destructor can
  // still disconnect from it.
  Ref<GtkTreeListRow> row;
  gulong handler = 0;
  ~ExpanderBinding() {
    if (row && handler != 0) g_signal_handler_disconnect(row.get(), handler);
  }
};

// Clearing the data runs its destroy function, which deletes the binding and so disconnects the
// handler.
void forget_binding(GtkWidget* expander) { g_object_set_data(G_OBJECT(expander), kBindingKey, nullptr); }

}  // namespace

namespace file_cell {

void setup_expander(TwFileCell* cell, GtkListItem* list_item, std::shared_ptr<TreeState> tree) {
  GtkWidget* button = gtk_button_new();
  gtk_widget_add_css_class(button, "folder-expander");
  gtk_widget_add_css_class(button, "flat");
  gtk_widget_set_focusable(button, FALSE);
  gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
  GtkWidget* check = check_box_if_made(cell);
  if (check != nullptr && gtk_widget_get_parent(check) == GTK_WIDGET(cell))
    gtk_box_insert_child_after(GTK_BOX(cell), button, check);
  else
    gtk_box_prepend(GTK_BOX(cell), button);
  // show_expander_state finds the button through the cell, so the button must be stored before
  // that call.
  set_folder_expander(cell, button);
  // Hidden while its tooltip is set: a visible widget's new tooltip asks the display for the pointer.
  gtk_widget_set_visible(button, FALSE);
  show_expander_state(cell, false);
  gtk_widget_set_visible(button, tree->expandable());
  // The list item holds the cell and thus the button, so a strong reference in the handler would
  // form a cycle.
  auto weak = std::make_shared<WeakObject<GtkListItem>>(list_item);
  connect(button, "clicked", [weak, tree](GtkButton*) {
    Ref<GtkListItem> li = weak->lock();
    if (!li) {
      g_debug("Failed to upgrade `list_item`");
      return;
    }
    if (tree->tree() == nullptr) return;
    // The position is read at the click, since the list item may stand for another row by then.
    guint position = gtk_list_item_get_position(li.get());
    if (position == GTK_INVALID_LIST_POSITION) return;
    Ref<GtkTreeListRow> row = adopt(gtk_tree_list_model_get_row(tree->tree(), position));
    if (row) tree->set_expanded(row.get(), !gtk_tree_list_row_get_expanded(row.get()));
  }).release();
}

void show_expander_state(TwFileCell* cell, bool expanded) {
  GtkWidget* button = folder_expander(cell);
  if (button == nullptr) return;
  std::string text = translate(expanded ? "Collapse" : "Expand");
  // Every bind comes here, mostly with the state unchanged; a new tooltip costs a round trip
  // to the X server for the pointer, so the glyph, tooltip and label are only set anew.
  if (const char* now = gtk_widget_get_tooltip_text(button); now != nullptr && text == now) return;
  gtk_button_set_child(GTK_BUTTON(button), new_glyph_image(expanded ? "ChevronDown" : "ChevronRight", 16));
  tw::set_tooltip_text(button, text.c_str());
  gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, text.c_str(), -1);
}

// With a null row the button still shows or hides with the tree but follows no row, which is how
// unbind_tree_row lets go of one.
void bind_expander(TwFileCell* cell, GtkTreeListRow* row, const TreeState& tree) {
  GtkWidget* button = folder_expander(cell);
  if (button == nullptr) return;
  forget_binding(button);
  bool on = tree.expandable();
  gtk_widget_set_visible(button, on);
  widget_set_css_class(GTK_WIDGET(cell), "has-folder-expander", on);
  if (!on || row == nullptr) return;
  // A row at depth 2 gets a margin of 32 pixels.
  gtk_widget_set_margin_start(button, 16 * int(gtk_tree_list_row_get_depth(row)));
  bool expandable = gtk_tree_list_row_is_expandable(row);
  // A row that cannot expand keeps the expander's room, so names stay aligned.
  gtk_widget_set_opacity(button, expandable ? 1.0 : 0.0);
  // Opacity alone would leave the invisible button open to clicks.
  gtk_widget_set_can_target(button, expandable);
  show_expander_state(cell, gtk_tree_list_row_get_expanded(row));
  auto* binding = new ExpanderBinding();
  binding->row = share(row);
  auto weak = std::make_shared<WeakObject<TwFileCell>>(cell);
  // A strong cell reference would close a ring: cell, button, binding, row, handler and back to
  // the cell.
  binding->handler = connect(row, "notify::expanded", [weak](GtkTreeListRow* r, GParamSpec*) {
    Ref<TwFileCell> c = weak->lock();
    if (!c) {
      g_debug("Failed to upgrade `cell`");
      return;
    }
    show_expander_state(c.get(), gtk_tree_list_row_get_expanded(r));
  }).release();
  // The button owns the binding from here: replacing the key's data or destroying the button
  // deletes it.
  g_object_set_data_full(G_OBJECT(button), kBindingKey, binding,
                         [](gpointer data) { delete static_cast<ExpanderBinding*>(data); });
}

void bind_tree_row(TwFileCell* cell, GtkListItem* list_item, const std::shared_ptr<TreeState>& tree_state) {
  const TreeState& tree = *tree_state;
  // Flat folders never show the expander: it is made when the tree is first turned on.
  if (folder_expander(cell) == nullptr) {
    // A cell in heading mode waits for an ordinary item before its expander is made.
    if (!tree.expandable() || gtk_widget_has_css_class(GTK_WIDGET(cell), "group-slot")) {
      gtk_widget_remove_css_class(GTK_WIDGET(cell), "has-folder-expander");
      return;
    }
    setup_expander(cell, list_item, tree_state);
  }
  Ref<GtkTreeListRow> row;
  guint position = gtk_list_item_get_position(list_item);
  if (tree.tree() != nullptr && position != GTK_INVALID_LIST_POSITION)
    row = adopt(gtk_tree_list_model_get_row(tree.tree(), position));
  bind_expander(cell, row.get(), tree);
}

void unbind_tree_row(TwFileCell* cell, const TreeState& tree) { bind_expander(cell, nullptr, tree); }

}  // namespace file_cell

void connect_expander_handlers(GtkSignalListItemFactory* factory, std::shared_ptr<TreeState> tree) {
  auto cell_of = [](GObject* object) -> TwFileCell* {
    // g_error ends the process, because a factory that passes another object here is wired
    // wrongly.
    if (!GTK_IS_LIST_ITEM(object)) g_error("list factories receive list items");
    GtkWidget* child = gtk_list_item_get_child(GTK_LIST_ITEM(object));
    return child != nullptr && TW_IS_FILE_CELL(child) ? TW_FILE_CELL(child) : nullptr;
  };
  connect(factory, "bind", [tree, cell_of](GtkSignalListItemFactory*, GObject* object) {
    if (TwFileCell* cell = cell_of(object)) file_cell::bind_tree_row(cell, GTK_LIST_ITEM(object), tree);
  }).release();
  connect(factory, "unbind", [tree, cell_of](GtkSignalListItemFactory*, GObject* object) {
    if (TwFileCell* cell = cell_of(object)) file_cell::unbind_tree_row(cell, *tree);
  }).release();
}

}  // namespace tw
