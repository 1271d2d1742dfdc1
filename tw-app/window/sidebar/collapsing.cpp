// Section heads of the sidebar: collapsing and expanding by expander, action, double click,
// keys and drag hover, and the keyboard moves between heads, parents and children.
#include <gtk/gtk.h>

#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/window/network_pane.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/sidebar/sidebar.hpp"
#include "tw-app/window/sidebar/sidebar_state.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {

namespace {

// How long a drag must rest on the same collapsed head before the section opens, in milliseconds.
constexpr guint kDragExpandMs = 750;
constexpr GdkModifierType kArrowModifiers =
    GdkModifierType(GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK | GDK_HYPER_MASK | GDK_META_MASK);

GtkListBoxRow* row_at(TwSidebar* sidebar, int index) { return gtk_list_box_get_row_at_index(sidebar->list, index); }

// Nesting depth used to match parents with children: section heads (kind 1) and unlisted kinds are
// 0, kind 2 is 1, kind 3 is 2, and kind 4 carries its own depth.
int level_of(const SidebarEntry& entry) {
  switch (entry.kind) {
    case 2: return 1;
    case 3: return 2;
    case 4: return entry.depth;
    default: return 0;
  }
}

// Index of the row that has the focus or contains the focused widget, so focus on a button inside
// a row counts too. List rows and state entries share their indices, and an index without an entry
// is reported as no row.
std::optional<int> focused_index(TwSidebar* sidebar) {
  GtkWidget* child = gtk_widget_get_focus_child(GTK_WIDGET(sidebar->list));
  if (child == nullptr || !GTK_IS_LIST_BOX_ROW(child)) return std::nullopt;
  const int index = gtk_list_box_row_get_index(GTK_LIST_BOX_ROW(child));
  if (index < 0 || std::size_t(index) >= sidebar->state->entries.size()) return std::nullopt;
  return index;
}

// Depth-first search for the head's toggle button. The class alone is not enough, as the action
// name must match too; null when the row has no such button.
GtkWidget* find_head_expander(GtkWidget* widget) {
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr; c = gtk_widget_get_next_sibling(c)) {
    if (GTK_IS_BUTTON(c) && gtk_widget_has_css_class(c, "side-expander")) {
      const char* action = gtk_actionable_get_action_name(GTK_ACTIONABLE(c));
      if (action != nullptr && g_str_equal(action, "win.toggle-sidebar-section")) return c;
    }
    if (GtkWidget* found = find_head_expander(c)) return found;
  }
  return nullptr;
}

// The glyph shows the present state, but the accessible label names what a press will do: an
// expanded section gets the down chevron and "Collapse ...".
void set_expander_state(GtkWidget* button, SidebarSection section, bool expanded) {
  gtk_button_set_child(GTK_BUTTON(button), new_glyph_image(expanded ? "ChevronDown16" : "ChevronRight16", 9));
  const std::string title = sidebar_section_text(section).value_or(std::pair<std::string, std::string>{}).second;
  const std::string label = translate_format(expanded ? "Collapse {section}" : "Expand {section}", {{"section", title}});
  gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
}

// The expanded state is also set on the row itself, because the row rather than the button takes
// the keyboard focus here.
void update_head_expander(GtkListBoxRow* row, SidebarSection section, bool expanded) {
  if (GtkWidget* button = find_head_expander(GTK_WIDGET(row))) set_expander_state(button, section, expanded);
  gtk_accessible_update_state(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_STATE_EXPANDED, expanded, -1);
}

bool focus_row(TwSidebar* sidebar, int index) {
  GtkListBoxRow* row = row_at(sidebar, index);
  return row != nullptr && gtk_widget_grab_focus(GTK_WIDGET(row));
}

// Runs after the gesture's handler: an expandable row's toggle action with the key taken at the
// click, else its section head's collapsing.
void toggle_row_later(TwSidebar* sidebar, int index) {
  struct Toggle {
    WeakObject<TwSidebar> sidebar;
    int index;
    std::string action;
    std::string key;
  };
  // The idle source owns this object. The action and key are copied now because the entries may
  // have changed by the time the callback runs, and the sidebar is held weakly so that a pending
  // toggle does not keep it alive.
  auto* toggle = new Toggle{WeakObject<TwSidebar>(sidebar), index, {}, {}};
  const SidebarEntry& entry = sidebar->state->entries[std::size_t(index)];
  if (entry.expander_key) {
    toggle->action = entry.expander_is_folder ? "win.toggle-folder" : "win.toggle-computer";
    toggle->key = *entry.expander_key;
  }
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, +[](gpointer data) -> gboolean {
    auto* t = static_cast<Toggle*>(data);
    Ref<TwSidebar> sidebar = t->sidebar.lock();
    if (!sidebar) return G_SOURCE_REMOVE;
    if (!t->action.empty()) {
      gtk_widget_activate_action(GTK_WIDGET(sidebar.get()), t->action.c_str(), "s", t->key.c_str());
      return G_SOURCE_REMOVE;
    }
    const auto& entries = sidebar->state->entries;
    // The index dates from the click, so it is checked again against the current entries, and the
    // row there must still be a section head.
    if (std::size_t(t->index) < entries.size() && entries[t->index].kind == 1) {
      const SidebarSection section = entries[t->index].section;
      Sidebar::set_section_collapsed(sidebar.get(), section, !is_collapsed(*sidebar->state, section));
    }
    return G_SOURCE_REMOVE;
  }, toggle, +[](gpointer data) { delete static_cast<Toggle*>(data); });
}

}  // namespace

void install_section_controls(TwSidebar* sidebar) {
  GtkEventController* keys = gtk_event_controller_key_new();
  // In the capture phase the list sees the key before the focused row and before its own key
  // bindings, so the arrows can fold and unfold instead of getting their usual handling. Keys for
  // which key_pressed returns false travel on.
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(keys, "key-pressed", G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer data) -> gboolean {
    return Sidebar::key_pressed(TW_SIDEBAR(data), keyval, state);
  }), sidebar);
  // The widget takes ownership of the controller, so it is not released here; the same holds for
  // the click gesture below.
  gtk_widget_add_controller(GTK_WIDGET(sidebar->list), keys);

  GtkGesture* click = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), GDK_BUTTON_PRIMARY);
  g_signal_connect(click, "pressed", G_CALLBACK(+[](GtkGestureClick* gesture, int n_press, double x, double y, gpointer data) {
    // The press count rises with each quick click, so testing for exactly 2 makes a triple click
    // toggle once.
    if (n_press != 2) return;
    Sidebar::double_click(TW_SIDEBAR(data), x, y,
                          gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(gesture)));
  }), sidebar);
  gtk_widget_add_controller(GTK_WIDGET(sidebar->list), GTK_EVENT_CONTROLLER(click));
}

bool Sidebar::double_click(TwSidebar* sidebar, double x, double y, GdkModifierType state) {
  // The expander button toggles on each of its own clicks; keys or other buttons held mean
  // another gesture.
  constexpr GdkModifierType kHeld = GdkModifierType(GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK |
                                                    GDK_HYPER_MASK | GDK_META_MASK | GDK_BUTTON2_MASK |
                                                    GDK_BUTTON3_MASK | GDK_BUTTON4_MASK | GDK_BUTTON5_MASK);
  if ((state & kHeld) != 0 || on_expander(sidebar, x, y)) return false;
  GtkListBoxRow* row = gtk_list_box_get_row_at_y(sidebar->list, int(y));
  if (row == nullptr) return false;
  const int index = gtk_list_box_row_get_index(row);
  const auto& entries = sidebar->state->entries;
  if (index < 0 || std::size_t(index) >= entries.size()) return false;
  // Only rows with something to fold qualify: those with an expander key and the section heads.
  if (!entries[std::size_t(index)].expander_key && entries[std::size_t(index)].kind != 1) return false;
  toggle_row_later(sidebar, index);
  return true;
}

// Stops a pending expansion and resets both fields together. Zero means no timer, and it must not
// reach g_source_remove, which complains about an unknown source. Removing the source also frees
// its weak reference through the destroy notify.
void cancel_section_drag_hover(TwSidebar* sidebar) {
  SidebarState& state = *sidebar->state;
  if (state.drag_expand_timer != 0) g_source_remove(state.drag_expand_timer);
  state.drag_expand_timer = 0;
  state.drag_expand_section = kNoSection;
}

// The key is compared with the first half of the section's text pair; the second half is the title
// shown to people. An unknown key does nothing.
void Sidebar::toggle_section(TwSidebar* sidebar, const std::string& key) {
  for (const SidebarEntry& entry : sidebar->state->entries) {
    if (entry.kind != 1) continue;
    auto text = sidebar_section_text(entry.section);
    if (!text || text->first != key) continue;
    set_section_collapsed(sidebar, entry.section, !is_collapsed(*sidebar->state, entry.section));
    return;
  }
}

bool Sidebar::set_section_collapsed(TwSidebar* sidebar, SidebarSection section, bool collapsed) {
  SidebarState& state = *sidebar->state;
  // Erasing first keeps a section in the list at most once, even when it is collapsed twice in a
  // row.
  std::erase(state.collapsed, section);
  if (collapsed) state.collapsed.push_back(section);
  for (std::size_t i = 0; i < state.entries.size(); ++i) {
    const SidebarEntry& entry = state.entries[i];
    if (entry.section != section) continue;
    GtkListBoxRow* row = row_at(sidebar, int(i));
    if (row == nullptr) continue;
    // Rows are hidden, not removed, so row indices keep matching the entries. The head stays
    // visible and only changes its expander.
    if (entry.kind >= 2 && entry.kind <= 4) gtk_widget_set_visible(GTK_WIDGET(row), !collapsed);
    else if (entry.kind == 1) update_head_expander(row, section, !collapsed);
  }
  select_current(sidebar);
  // Opening the network section is what asks for computers to be discovered, and this needs the
  // browser window, so it is skipped while the sidebar is not inside one.
  if (!collapsed && section == SidebarSection::Network)
    if (GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(sidebar)); root != nullptr && TW_IS_BROWSER_WINDOW(root))
      ensure_computers_discovered(BrowserWindow::of(TW_BROWSER_WINDOW(root)));
  return true;
}

// Returns true only if something was folded or unfolded. A row already in the wanted state gives
// false, which lets key_pressed move the focus instead.
bool Sidebar::expand_focused(TwSidebar* sidebar, bool expand) {
  const auto index = focused_index(sidebar);
  if (!index) return false;
  const SidebarEntry& entry = sidebar->state->entries[*index];
  if (entry.expander_key && entry.expanded != expand) {
    // Copied so that the key stays valid whatever the action does to the entries.
    const std::string key = *entry.expander_key;
    GtkWidget* row = GTK_WIDGET(row_at(sidebar, *index));
    const bool ran = gtk_widget_activate_action(row, entry.expander_is_folder ? "win.toggle-folder" : "win.toggle-computer",
                                                "s", key.c_str());
    // The action may change the rows, so the focus is put back on the same index.
    focus_row(sidebar, *index);
    if (ran) return true;
  }
  if (entry.kind != 1) return false;
  const bool collapsed = is_collapsed(*sidebar->state, entry.section);
  if (expand && collapsed) return set_section_collapsed(sidebar, entry.section, false);
  if (!expand && !collapsed) return set_section_collapsed(sidebar, entry.section, true);
  return false;
}

// Left goes to the parent and Right to the first child. It looks only at levels and order in the
// flat entry list, where children follow their parent.
bool Sidebar::move_focus_sideways(TwSidebar* sidebar, bool expand) {
  const auto index = focused_index(sidebar);
  if (!index) return false;
  const auto& entries = sidebar->state->entries;
  const SidebarEntry& entry = entries[*index];
  if (!expand) {
    if (entry.kind == 2) {
      for (int i = *index - 1; i >= 0; --i)
        if (entries[i].kind == 1 && entries[i].section == entry.section) return focus_row(sidebar, i);
      return false;
    }
    if (entry.kind == 3 || entry.kind == 4) {
      // The nearest earlier row one level up that can expand is the parent: from a kind 4 row of
      // depth 3, the search passes siblings and deeper rows and stops at the first expandable row
      // of level 2.
      for (int i = *index - 1; i >= 0; --i)
        if (level_of(entries[i]) == level_of(entry) - 1 && entries[i].expander_key) return focus_row(sidebar, i);
    }
    return false;
  }
  const std::size_t next = std::size_t(*index) + 1;
  if (next >= entries.size()) return false;
  if (entry.kind == 1) {
    // Children of a collapsed section are still in the entries but hidden, so this check keeps the
    // focus from being sent to an invisible row.
    if (is_collapsed(*sidebar->state, entry.section)) return false;
    if (entries[next].section == entry.section && entries[next].kind == 2) return focus_row(sidebar, int(next));
    return false;
  }
  // Only the very next row can be the first child, and it counts only if it lies exactly one level
  // deeper.
  if (entry.expander_key && entry.expanded && level_of(entries[next]) == level_of(entry) + 1)
    return focus_row(sidebar, int(next));
  return false;
}

bool Sidebar::key_pressed(TwSidebar* sidebar, guint keyval, GdkModifierType state) {
  // With a modifier the key is the window's (Ctrl+keypad plus zooms, for one).
  if (state & kArrowModifiers) return false;
  switch (keyval) {
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right: {
      const bool expand = keyval == GDK_KEY_Right || keyval == GDK_KEY_KP_Right;
      // A focused row keeps the key even when there is nowhere to go.
      return expand_focused(sidebar, expand) || move_focus_sideways(sidebar, expand) || focused_index(sidebar).has_value();
    }
    case GDK_KEY_KP_Add:
    case GDK_KEY_KP_Multiply:
      // Unlike the arrows, these keys never move the focus, and they are consumed whether or not
      // anything changed.
      expand_focused(sidebar, true);
      return true;
    case GDK_KEY_KP_Subtract:
      expand_focused(sidebar, false);
      return true;
    default: return false;
  }
}

// Meant to be called repeatedly during a drag; active is false when the hover ends, which cancels
// any wait.
void Sidebar::section_drag_hover(TwSidebar* sidebar, bool active, double y) {
  SidebarState& state = *sidebar->state;
  std::uint8_t wanted = kNoSection;
  if (active)
    if (GtkListBoxRow* row = gtk_list_box_get_row_at_y(sidebar->list, int(y))) {
      const int index = gtk_list_box_row_get_index(row);
      if (index >= 0 && std::size_t(index) < state.entries.size()) {
        const SidebarEntry& entry = state.entries[index];
        if (entry.kind == 1 && is_collapsed(state, entry.section)) wanted = std::uint8_t(entry.section);
      }
    }
  // While the pointer stays on the same head the running timer is left alone. Restarting it on
  // every motion would keep the section closed until the pointer stood still.
  if (wanted == state.drag_expand_section) return;
  cancel_section_drag_hover(sidebar);
  if (wanted == kNoSection) return;
  state.drag_expand_section = wanted;
  // The timer holds only a weak reference, so a sidebar destroyed in the meantime is noticed in
  // the callback and nothing is touched.
  auto* weak = new WeakObject<TwSidebar>(sidebar);
  state.drag_expand_timer = g_timeout_add_full(G_PRIORITY_DEFAULT, kDragExpandMs, +[](gpointer data) -> gboolean {
    Ref<TwSidebar> self = static_cast<WeakObject<TwSidebar>*>(data)->lock();
    if (!self) return G_SOURCE_REMOVE;
    // Cleared before acting, so a stale id is never removed.
    const auto section = SidebarSection(self->state->drag_expand_section);
    self->state->drag_expand_timer = 0;
    self->state->drag_expand_section = kNoSection;
    Sidebar::set_section_collapsed(self.get(), section, false);
    return G_SOURCE_REMOVE;
  }, weak, +[](gpointer data) { delete static_cast<WeakObject<TwSidebar>*>(data); });
}

// Gives kNoSection when no expansion is waiting.
std::uint8_t Sidebar::pending_drag_section(TwSidebar* sidebar) { return sidebar->state->drag_expand_section; }

}  // namespace tw
