// What the list box does not do by itself: access keys in the legacy look, keys that open and
// close submenus, wrapping at the ends and closing a submenu whose row lost the cursor.
#include "tw-app/window/menu_popover/menu_popover_private.hpp"

namespace tw {

void MenuPopover::clear_first_row_highlight() {
  first_row_highlight_ = false;
  if (GtkListBoxRow* first = row_at(0))
    gtk_widget_remove_css_class(GTK_WIDGET(first), "first-row-highlight");
}

// Run after the keyboard moved the cursor. A pending hover timer is dropped so that a resting
// pointer cannot undo the move, and an open submenu stays only while its own row has the focus.
void MenuPopover::after_cursor_move() {
  clear_first_row_highlight();
  if (hover_timer_ != 0) g_source_remove(std::exchange(hover_timer_, 0));
  if (submenu_ == nullptr) return;
  GtkWidget* focused = gtk_widget_get_focus_child(GTK_WIDGET(list()));
  if (focused != nullptr && focused == GTK_WIDGET(row_at(submenu_row_))) return;
  close_submenu();
}

// One matching row is run or opened at once; several only move the cursor, so the user can step
// through them. False leaves the key to others. Insensitive rows do not count, so a shared key can
// still run the one row that is usable.
bool MenuPopover::access_key_pressed(guint keyval, GdkModifierType state) {
  // Set for every key press that arrives here, even one that matches no row.
  keyboard_mode_ = true;
  const gunichar c = gdk_keyval_to_unicode(keyval);
  if ((state & (GDK_CONTROL_MASK | GDK_SUPER_MASK | GDK_META_MASK)) != 0) return false;
  // Keys without a character give 0; surrogates and values above U+10FFFF are no characters
  // either.
  if (c == 0 || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF || !legacy_) return false;
  const bool qualifies = c < 0x80 ? g_ascii_isalnum(static_cast<char>(c))
                                  : (g_unichar_isalpha(c) || access_key_char(c));
  if (!qualifies) return false;
  // Stored keys are lower case, so Shift and Caps Lock make no difference.
  const gunichar key = g_unichar_tolower(c);
  std::vector<int> rows;
  for (std::size_t i = 0; i < access_keys_.size(); ++i) {
    if (!access_keys_[i] || access_keys_[i]->key != key) continue;
    GtkListBoxRow* row = row_at(static_cast<int>(i));
    if (row != nullptr && gtk_widget_is_sensitive(GTK_WIDGET(row))) rows.push_back(static_cast<int>(i));
  }
  if (rows.empty()) return false;
  if (rows.size() == 1) {
    if (row_opens_submenu(rows[0])) {
      open_submenu(rows[0], true);
    } else if (auto entry = row_entry(rows[0])) {
      run_item(*entry);
    }
    return true;
  }
  GtkWidget* focused = gtk_widget_get_focus_child(GTK_WIDGET(list()));
  const int current = focused != nullptr && GTK_IS_LIST_BOX_ROW(focused)
                          ? row_index(GTK_LIST_BOX_ROW(focused))
                          : -1;
  // The next match after the cursor wins, else the first. With matches in rows 1, 4 and 6, a
  // cursor on 4 goes to 6 and a cursor on 6 goes back to 1.
  int target = rows.front();
  if (current >= 0)
    for (int r : rows)
      if (r > current) {
        target = r;
        break;
      }
  gtk_widget_grab_focus(GTK_WIDGET(row_at(target)));
  after_cursor_move();
  return true;
}

bool MenuPopover::submenu_key_pressed(guint keyval) {
  switch (keyval) {
    case GDK_KEY_space:
    case GDK_KEY_KP_Space:
    case GDK_KEY_Return:
    case GDK_KEY_ISO_Enter:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right: {
      GtkWidget* focused = gtk_widget_get_focus_child(GTK_WIDGET(list()));
      if (focused == nullptr || !GTK_IS_LIST_BOX_ROW(focused)) return false;
      const int index = row_index(GTK_LIST_BOX_ROW(focused));
      // On a row without a usable submenu the key is not consumed, so Return can still activate
      // the entry.
      if (index < 0 || !row_opens_submenu(index)) return false;
      open_submenu(index, true);
      return true;
    }
    case GDK_KEY_Escape:
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left: {
      TwMenuPopover* target = nullptr;
      if (submenu_ != nullptr) {
        target = owner_;
        // Finds the menu whose submenu is the innermost one, so each press closes a single level:
        // with A, B and C open in a chain, the target is B and C closes.
        while (of(target).submenu_ != nullptr && of(of(target).submenu_).submenu_ != nullptr)
          target = of(target).submenu_;
      } else {
        // With nothing open below, this menu itself is what closes, through its parent. The top
        // menu has no parent and leaves the key unhandled.
        target = parent_menu();
      }
      if (target == nullptr) return false;
      MenuPopover& m = of(target);
      GtkListBoxRow* row = m.row_at(m.submenu_row_);
      // If the target is the parent, this may release the present menu, so only local variables
      // are used afterwards.
      m.close_submenu();
      if (row != nullptr) gtk_widget_grab_focus(GTK_WIDGET(row));
      return true;
    }
    default:
      return false;
  }
}

bool MenuPopover::wrap_focus(GtkDirectionType direction) {
  clear_first_row_highlight();
  if (direction != GTK_DIR_DOWN && direction != GTK_DIR_UP) return false;
  GtkWidget* found = nullptr;
  for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(list())); c != nullptr;
       c = gtk_widget_get_next_sibling(c)) {
    if (!GTK_IS_LIST_BOX_ROW(c) || !gtk_widget_is_sensitive(c)) continue;
    found = c;
    // Down stops at the first sensitive row; Up runs through to the end and keeps the last one.
    if (direction == GTK_DIR_DOWN) break;
  }
  if (found == nullptr) return false;
  gtk_widget_grab_focus(found);
  return true;
}

}  // namespace tw
