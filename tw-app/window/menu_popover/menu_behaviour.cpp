// Running a menu's entries, its closing callbacks, and submenus beside their rows.

#include "tw-app/window/menu_popover/menu_popover_private.hpp"
#include "tw-core/base/saturate.hpp"

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/wayland/gdkwayland.h>
#endif

namespace tw {
namespace {

// Weak on both sides, because either menu may be gone by the time an idle callback runs.
struct TwoMenus {
  WeakMenu parent;
  WeakMenu child;
};

// Takes ownership of data, which must come from new: the destroy notify deletes it once the source
// is gone, so the callback itself must not. The callback has to return G_SOURCE_REMOVE to run only
// once.
template <typename T>
guint idle_once(T* data, GSourceFunc run) {
  return g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, run, data,
                         +[](gpointer d) { delete static_cast<T*>(d); });
}

// Tells whether a submenu may take a grab of its own; open_submenu turns on autohide only then.
// One of the listed registry globals is enough, and a display other than Wayland gives false.
bool compositor_grabs_submenus(GtkWidget* widget) {
#ifdef GDK_WINDOWING_WAYLAND
  GdkDisplay* display = gtk_widget_get_display(widget);
  if (!GDK_IS_WAYLAND_DISPLAY(display)) return false;
  for (const char* global : {"hyprland_global_shortcuts_manager_v1",
                             "hyprland_focus_grab_manager_v1", "hyprland_surface_manager_v1"})
    if (gdk_wayland_display_query_registry(display, global)) return true;
  return false;
#else
  (void)widget;
  return false;
#endif
}

// The row's rectangle in the menu's coordinates, or nothing while the row has no height yet, which
// is how open_submenu notices that it must wait for a layout.
std::optional<GdkRectangle> row_rect(GtkWidget* row, GtkWidget* menu, bool point_anchor) {
  if (row == nullptr || gtk_widget_get_height(row) <= 0) return std::nullopt;
  graphene_rect_t bounds;
  if (!gtk_widget_compute_bounds(row, menu, &bounds)) return std::nullopt;
  GdkRectangle r{static_cast<int>(bounds.origin.x), static_cast<int>(bounds.origin.y),
                 static_cast<int>(bounds.size.width), static_cast<int>(bounds.size.height)};
  // Shrinks the anchor to one pixel at the row's top end corner: a row at x 4, y 30 and 200 wide
  // gives x 203, y 30, size 1 by 1.
  if (point_anchor) r = GdkRectangle{r.x + r.width - 1, r.y, 1, 1};
  return r;
}

TwMenuPopover* top_menu_of(TwMenuPopover* menu) {
  while (TwMenuPopover* parent = MenuPopover::of(menu).parent_menu()) menu = parent;
  return menu;
}

}  // namespace

// Rows are numbered without separators: with Open, a separator and Cut, row 1 is Cut. The entry is
// returned as a copy, so it stays usable when the menu's own list changes or goes away.
std::optional<MenuItem> MenuPopover::row_entry(int row) const {
  if (row < 0) return std::nullopt;
  int i = 0;
  for (const MenuItem& item : items_) {
    if (item.separator) continue;
    if (i++ == row) return item;
  }
  return std::nullopt;
}

void MenuPopover::activate_row(int index) {
  std::optional<MenuItem> entry = row_entry(index);
  if (!entry || entry->availability == MenuAvailability::Refused || !action_enabled(*entry))
    return;
  run_item(*entry);
}

// An entry with a submenu opens it and activates nothing; its row number is found again by
// comparing entries. Otherwise the whole chain closes and the action runs. The item is still read
// after the popdown, so callers pass a copy and not an element of items_.
void MenuPopover::run_item(const MenuItem& item) {
  if (!item.submenu.empty()) {
    int i = 0;
    for (const MenuItem& e : items_) {
      if (e.separator) continue;
      if (e == item) {
        open_submenu(i, false);
        return;
      }
      ++i;
    }
    return;
  }
  TwMenuPopover* top = top_menu_of(owner_);
  // The menu chain goes first, so a dialog or another menu opened by the action finds none.
  Ref<TwMenuPopover> hold = share(top);
  // Set before the popdown, because the closing callback from refocus_on_close reads it to decide
  // whether to leave the focus alone.
  of(top).closed_by_activation_ = true;
  gtk_popover_popdown(GTK_POPOVER(top));
  // Activated from the top menu, which hold keeps alive; this menu may be a submenu that went away
  // with the popdown.
  gtk_widget_activate_action_variant(GTK_WIDGET(top), item.action.c_str(),
                                     item.target ? item.target.get() : nullptr);
}

void MenuPopover::run_closing_callback() {
  // Emptied before the call, so a callback runs at most once and may install a new one while it
  // runs.
  ClosingCallback callback = std::exchange(closing_callback_, nullptr);
  if (callback) callback(owner_);
}

// Clears the pressed look of the widget that opened the menu and gives it the focus back. It
// shares one slot with refocus_on_close, so the later call of the two replaces the earlier one.
// The weak reference lets the widget die while the menu is open.
void MenuPopover::restore_widget_on_close(GtkWidget* widget) {
  auto weak = std::make_shared<WeakObject<GtkWidget>>(widget);
  closing_callback_ = [weak](TwMenuPopover*) {
    Ref<GtkWidget> w = weak->lock();
    if (!w) return;
    gtk_widget_unset_state_flags(w.get(), GTK_STATE_FLAG_ACTIVE);
    if (gtk_widget_is_drawable(w.get())) gtk_widget_grab_focus(w.get());
  };
}

void MenuPopover::refocus_on_close(GtkWindow* window, GtkWidget* widget) {
  auto weak_window = std::make_shared<WeakObject<GtkWindow>>(window);
  auto weak_widget = std::make_shared<WeakObject<GtkWidget>>(widget);
  closing_callback_ = [weak_window, weak_widget](TwMenuPopover* popover) {
    Ref<GtkWindow> w = weak_window->lock();
    if (!w) {
      g_debug("Failed to upgrade `window`");
      return;
    }
    struct Later {
      Ref<GtkWindow> window;
      WeakObject<GtkWidget> widget;
      bool activated;
    };
    // The activation flag is read now, since the popover may no longer exist when the idle
    // callback runs. The window is held strongly until then, the widget only weakly.
    auto* later = new Later{w, *weak_widget, of(popover).closed_by_activation()};
    idle_once(later, +[](gpointer data) -> gboolean {
      auto* l = static_cast<Later*>(data);
      Ref<GtkWidget> target = l->widget.lock();
      // After an activated entry the focus stays where the action put it, for instance in a
      // dialog. A widget that already has the focus is not asked again.
      if (!l->activated && target && gtk_widget_is_drawable(target.get()) &&
          gtk_root_get_focus(GTK_ROOT(l->window.get())) != target.get())
        gtk_widget_grab_focus(target.get());
      return G_SOURCE_REMOVE;
    });
  };
}

// The y is in list box coordinates; a position with no row under it gives nothing.
std::optional<MenuItem> MenuPopover::entry_at_y(double y) const {
  GtkListBoxRow* row = gtk_list_box_get_row_at_y(list(), saturated_int(y));
  if (row == nullptr) return std::nullopt;
  return row_entry(row_index(row));
}

// Sets the class on matching rows and removes it from the others, so it can be called again with a
// new target. A null target clears every row. The loop ends at the first index without a row.
void MenuPopover::mark_rows_with_target(GVariant* target, const char* css_class) {
  for (int i = 0;; ++i) {
    GtkListBoxRow* row = row_at(i);
    if (row == nullptr) return;
    std::optional<MenuItem> entry = row_entry(i);
    const bool match =
        target != nullptr && entry && entry->target && g_variant_equal(entry->target.get(), target);
    if (match)
      gtk_widget_add_css_class(GTK_WIDGET(row), css_class);
    else
      gtk_widget_remove_css_class(GTK_WIDGET(row), css_class);
  }
}

// Each layout can move the row a submenu hangs on, and the first one also gives a waiting submenu
// its anchor.
void MenuPopover::on_size_allocate() { follow_submenu_row(); }

bool MenuPopover::row_opens_submenu(int row) const {
  std::optional<MenuItem> entry = row_entry(row);
  return entry && !entry->submenu.empty() &&
         entry->availability != MenuAvailability::Refused && action_enabled(*entry);
}

// Opens the submenu of a row in place of the one now open. The new popover is a child of this
// menu, which holds the reference; submenu_ is a bare pointer that stays valid until close_submenu
// unparents it. When the row has no size yet, the popup is left to follow_submenu_row.
void MenuPopover::open_submenu(int row, bool from_keyboard) {
  if (submenu_ != nullptr && submenu_row_ == row) {
    // A repeated request opens nothing twice. While the popup is still waiting, a key press only
    // upgrades it to a keyboard opening; once it is shown, a key press moves the focus to its
    // first row.
    if (pending_submenu_popup_)
      pending_submenu_popup_ = *pending_submenu_popup_ || from_keyboard;
    else if (from_keyboard)
      of(submenu_).focus_first_row();
    return;
  }
  if (!row_opens_submenu(row)) return;
  // A hover timer still running could close or replace the submenu that is about to open.
  if (hover_timer_ != 0) g_source_remove(std::exchange(hover_timer_, 0));
  close_submenu();
  std::optional<MenuItem> entry = row_entry(row);
  GtkListBoxRow* row_widget = row_at(row);
  if (!entry || row_widget == nullptr) return;

  TwMenuPopover* sub = TW_MENU_POPOVER(g_object_new(TW_TYPE_MENU_POPOVER, nullptr));
  MenuPopover& s = of(sub);
  s.is_submenu_ = true;
  s.set_legacy(legacy_, underline_access_keys_);
  gtk_popover_set_autohide(GTK_POPOVER(sub), gtk_popover_get_autohide(GTK_POPOVER(owner_)) &&
                                                 compositor_grabs_submenus(GTK_WIDGET(owner_)));
  gtk_popover_set_position(GTK_POPOVER(sub), GTK_POS_RIGHT);
  gtk_widget_set_valign(GTK_WIDGET(sub), GTK_ALIGN_START);
  gtk_popover_set_offset(GTK_POPOVER(sub), 0, legacy_ ? -4 : (compact_ ? -5 : -4));
  gtk_widget_add_css_class(GTK_WIDGET(sub), "submenu");
  s.set_style(compact_);
  s.set_items(entry->submenu);
  gtk_widget_set_parent(GTK_WIDGET(sub), GTK_WIDGET(owner_));
  // The handler belongs to the submenu, so it holds its parent weakly and does nothing once the
  // parent is gone.
  const WeakMenu weak_parent(owner_);
  connect(sub, "closed", [weak_parent](GtkPopover* closed) {
    auto parent = upgrade(weak_parent, "popover");
    if (parent) of(parent.get()).submenu_closed(TW_MENU_POPOVER(closed));
  }).release();

  gtk_widget_add_css_class(GTK_WIDGET(row_widget), "submenu-open");
  gtk_accessible_update_state(GTK_ACCESSIBLE(row_widget), GTK_ACCESSIBLE_STATE_EXPANDED, TRUE, -1);
  // Recorded before the popup, so anything that runs during it already finds this submenu as the
  // current one.
  submenu_ = sub;
  submenu_row_ = row;
  if (auto rect = row_rect(GTK_WIDGET(row_widget), GTK_WIDGET(owner_), false))
    s.popup_at_rect(*rect, from_keyboard);
  else
    pending_submenu_popup_ = from_keyboard;
}

void MenuPopover::close_submenu() {
  // Cleared first: when hiding the submenu emits "closed", submenu_closed finds another value here
  // and returns without queueing a second close.
  TwMenuPopover* sub = std::exchange(submenu_, nullptr);
  if (sub == nullptr) return;
  pending_submenu_popup_.reset();
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(owner_));
  GtkWidget* focus = root != nullptr ? gtk_root_get_focus(root) : nullptr;
  // Worked out before anything is hidden, since hiding would already move the focus and the answer
  // would be lost.
  const bool focus_inside = focus != nullptr && gtk_widget_is_ancestor(focus, GTK_WIDGET(sub));
  MenuPopover& s = of(sub);
  // Deeper submenus go first, from the innermost outwards, and their timers must not fire into a
  // menu that is being taken down.
  s.close_submenu();
  s.cancel_timers();
  GtkListBoxRow* row = row_at(submenu_row_);
  // The focus leaves the submenu before it goes, also while this menu is closing (still
  // mapped, its own closing then moves the focus on): a submenu hidden and unparented with
  // the focus inside it was never freed.
  if (row != nullptr && focus_inside && gtk_widget_get_mapped(GTK_WIDGET(owner_)))
    gtk_widget_grab_focus(GTK_WIDGET(row));
  gtk_widget_set_visible(GTK_WIDGET(sub), FALSE);
  // Drops the parent's reference, which may free the submenu; neither sub nor s is used after
  // this.
  gtk_widget_unparent(GTK_WIDGET(sub));
  if (row != nullptr) {
    gtk_widget_remove_css_class(GTK_WIDGET(row), "submenu-open");
    gtk_accessible_update_state(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_STATE_EXPANDED, FALSE, -1);
  }
}

// Handles a submenu that closed by itself, not through close_submenu. The remaining work waits for
// an idle callback, so the submenu is not unparented in the middle of its own "closed" emission.
void MenuPopover::submenu_closed(TwMenuPopover* sub) {
  if (submenu_ != sub) return;
  MenuPopover& s = of(sub);
  if (gtk_popover_get_autohide(GTK_POPOVER(sub))) {
    restore_focus_after_grab();
    armed_ = true;
  }
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(sub));
  auto* pair = new TwoMenus{WeakMenu(owner_), WeakMenu(sub)};
  // A surface smaller than the natural size in either direction counts as squeezed. Setting
  // point_anchor_ limits this to one retry: if the submenu closes again, the test fails and it is
  // removed for good.
  if (surface != nullptr && !s.point_anchor_ &&
      (gdk_surface_get_width(surface) < s.natural_width_ ||
       gdk_surface_get_height(surface) < s.natural_height_)) {
    // Squeezed beside its row: one more try below the row's end.
    s.point_anchor_ = true;
    idle_once(pair, +[](gpointer data) -> gboolean {
      auto* p = static_cast<TwoMenus*>(data);
      auto parent = upgrade(p->parent, "popover");
      auto child = upgrade(p->child, "popover");
      // In the meantime another submenu may have opened or this one may have been closed; only the
      // submenu that is still current is shown again.
      if (!parent || !child || of(parent.get()).submenu_ != child.get()) return G_SOURCE_REMOVE;
      MenuPopover& m = of(parent.get());
      MenuPopover& c = of(child.get());
      gtk_popover_set_position(GTK_POPOVER(child.get()), GTK_POS_BOTTOM);
      gtk_widget_set_halign(GTK_WIDGET(child.get()), GTK_ALIGN_START);
      auto rect = row_rect(GTK_WIDGET(m.row_at(m.submenu_row_)), GTK_WIDGET(parent.get()), false);
      if (rect)
        c.popup_at_rect(*rect, c.opened_by_keyboard_);
      else
        m.close_submenu();
      return G_SOURCE_REMOVE;
    });
    return;
  }
  idle_once(pair, +[](gpointer data) -> gboolean {
    auto* p = static_cast<TwoMenus*>(data);
    auto parent = upgrade(p->parent, "popover");
    auto child = p->child.lock();
    if (parent && child && of(parent.get()).submenu_ == child.get()) of(parent.get()).close_submenu();
    return G_SOURCE_REMOVE;
  });
}

// Keeps the open submenu beside its row after a layout, or starts the popup that open_submenu had
// to put off. Without a usable rectangle it changes nothing, so a waiting popup survives until a
// later layout.
void MenuPopover::follow_submenu_row() {
  if (submenu_ == nullptr) return;
  GtkListBoxRow* row = row_at(submenu_row_);
  MenuPopover& s = of(submenu_);
  auto rect = row_rect(GTK_WIDGET(row), GTK_WIDGET(owner_), s.point_anchor_);
  if (!rect) return;
  std::optional<bool> pending = std::exchange(pending_submenu_popup_, std::nullopt);
  if (!pending) {
    GdkRectangle current{};
    // The anchor is set only when it differs, because this runs on every allocation and setting it
    // can ask for yet another layout.
    if (!gtk_popover_get_pointing_to(GTK_POPOVER(submenu_), &current) || current.x != rect->x ||
        current.y != rect->y || current.width != rect->width || current.height != rect->height)
      gtk_popover_set_pointing_to(GTK_POPOVER(submenu_), &*rect);
    return;
  }
  struct Pending {
    TwoMenus menus;
    bool keyboard;
  };
  // The popup is shown after the current allocation has finished, not inside it. The rectangle is
  // measured again then, as the row may have moved.
  idle_once(new Pending{{WeakMenu(owner_), WeakMenu(submenu_)}, *pending},
            +[](gpointer data) -> gboolean {
              auto* p = static_cast<Pending*>(data);
              auto parent = upgrade(p->menus.parent, "popover");
              auto child = upgrade(p->menus.child, "popover");
              if (!parent || !child || of(parent.get()).submenu_ != child.get())
                return G_SOURCE_REMOVE;
              MenuPopover& m = of(parent.get());
              auto r = row_rect(GTK_WIDGET(m.row_at(m.submenu_row_)), GTK_WIDGET(parent.get()),
                                false);
              if (r) of(child.get()).popup_at_rect(*r, p->keyboard);
              return G_SOURCE_REMOVE;
            });
}

// Takes the first entry with this label. The result tells whether the submenu of that row is open
// afterwards, so an entry that is disabled or has no submenu gives false.
bool MenuPopover::open_submenu_by_label(std::string_view label) {
  int i = 0;
  for (const MenuItem& e : items_) {
    if (e.separator) continue;
    if (e.label == label) {
      open_submenu(i, true);
      return submenu_ != nullptr && submenu_row_ == i;
    }
    ++i;
  }
  return false;
}

// Remembers the focused widget when it lies inside the menu chain and puts it back once the grab's
// end has been processed. A focus outside the chain is left alone.
void MenuPopover::restore_focus_after_grab() {
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(owner_));
  if (root == nullptr || !GTK_IS_WINDOW(root)) return;
  TwMenuPopover* top = top_menu_of(owner_);
  GtkWidget* focus = gtk_root_get_focus(root);
  if (focus == nullptr || !gtk_widget_is_ancestor(focus, GTK_WIDGET(top))) return;
  struct Later {
    WeakMenu top;
    WeakObject<GtkWidget> focus;
    WeakObject<GtkWidget> row;
  };
  MenuPopover& t = of(top);
  // The fallback for a focus widget that vanished with the submenu: the top menu's row whose
  // submenu is open.
  GtkWidget* row = t.submenu_ != nullptr ? GTK_WIDGET(t.row_at(t.submenu_row_)) : nullptr;
  idle_once(new Later{WeakMenu(top), WeakObject<GtkWidget>(focus), WeakObject<GtkWidget>(row)},
            +[](gpointer data) -> gboolean {
              auto* l = static_cast<Later*>(data);
              auto menu = upgrade(l->top, "popover");
              if (!menu || !gtk_widget_get_visible(GTK_WIDGET(menu.get()))) return G_SOURCE_REMOVE;
              GtkRoot* r = gtk_widget_get_root(GTK_WIDGET(menu.get()));
              GtkWidget* now = r != nullptr ? gtk_root_get_focus(r) : nullptr;
              // A focus that is still, or again, somewhere in the chain needs no repair.
              if (now != nullptr && gtk_widget_is_ancestor(now, GTK_WIDGET(menu.get())))
                return G_SOURCE_REMOVE;
              Ref<GtkWidget> f = l->focus.lock();
              if (f && gtk_widget_get_mapped(f.get()))
                gtk_widget_grab_focus(f.get());
              else if (Ref<GtkWidget> row_widget = l->row.lock())
                gtk_widget_grab_focus(row_widget.get());
              return G_SOURCE_REMOVE;
            });
}

}  // namespace tw
