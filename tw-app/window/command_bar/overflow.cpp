/*
 * Measures and places the command box's children, dropping commands from the end until the rest
 * fit, and turns commands into menu entries. Each allocation starts again from the full child
 * list, so a wider box brings dropped commands back. Allocation then stores what it left out and,
 * if that list differs from the last one, calls the changed handler, which can read it through
 * hidden_commands. The entries do not depend on the layout: they hold weak or shared links to the
 * menu, glyph and scope, and read them only when menu_item is called.
 */
#include "tw-app/window/command_bar/overflow.hpp"

#include <new>

#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-core/i18n/catalogue.hpp"

// GObject allocates instances as zeroed memory without running C++ constructors, so the C++
// members are pointers, created in init and deleted in finalize. The hidden list holds references,
// keeping those widgets alive until another list replaces it.
struct _TwCommandOverflowLayout {
  GtkLayoutManager parent_instance;
  std::vector<tw::Ref<GtkWidget>>* hidden;
  std::function<void()>* changed;
  int spacing;
};

G_DEFINE_FINAL_TYPE(TwCommandOverflowLayout, tw_command_overflow_layout, GTK_TYPE_LAYOUT_MANAGER)

namespace {

struct Child {
  GtkWidget* widget;
  int width;
  bool separator;
  bool pinned;
  bool more;
};

// Measure and allocate both use this list, so they agree on which children count and how wide they
// are. Widths are natural widths; a child is never squeezed, only dropped.
std::vector<Child> laid_out_children(GtkWidget* widget) {
  std::vector<Child> children;
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr;
       c = gtk_widget_get_next_sibling(c)) {
    if (!gtk_widget_should_layout(c)) continue;
    int natural = 0;
    gtk_widget_measure(c, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &natural, nullptr, nullptr);
    const bool more = gtk_widget_has_css_class(c, "more-command");
    children.push_back({c, natural, GTK_IS_SEPARATOR(c),
                        more || gtk_widget_has_css_class(c, "new-command"), more});
  }
  return children;
}

// A separator shows only between two kept commands (See more does not count).
std::vector<bool> shown_marks(const std::vector<Child>& children, const std::vector<bool>& keep) {
  const int n = static_cast<int>(children.size());
  std::vector<bool> shown(n, false);
  // See more stays at the end whatever is dropped, so counting it would leave a separator in front
  // of it with no command between.
  auto kept_command = [&](int i) { return !children[i].separator && keep[i] && !children[i].more; };
  for (int i = 0; i < n; ++i) {
    if (!children[i].separator) {
      shown[i] = keep[i];
      continue;
    }
    bool before = false, after = false;
    // Each scan stops at the next separator, so only the group directly beside this one counts. In
    // "New | Cut Copy | Sort, See more", dropping Sort also hides the second separator, while the
    // first stays.
    for (int j = i - 1; j >= 0 && !children[j].separator; --j)
      if (kept_command(j)) {
        before = true;
        break;
      }
    for (int j = i + 1; j < n && !children[j].separator; ++j)
      if (kept_command(j)) {
        after = true;
        break;
      }
    shown[i] = before && after;
  }
  return shown;
}

// Gaps lie only between children: three children totalling 100 with spacing 4 need 108, and none
// need 0.
int with_gaps(int total, int count, int spacing) { return count > 0 ? total + spacing * (count - 1) : 0; }

}  // namespace

static void tw_command_overflow_layout_init(TwCommandOverflowLayout* self) {
  self->hidden = new std::vector<tw::Ref<GtkWidget>>();
  self->changed = new std::function<void()>();
  self->spacing = 4;
}

static void tw_command_overflow_layout_finalize(GObject* object) {
  auto* self = TW_COMMAND_OVERFLOW_LAYOUT(object);
  delete self->hidden;
  delete self->changed;
  G_OBJECT_CLASS(tw_command_overflow_layout_parent_class)->finalize(object);
}

static void tw_command_overflow_layout_measure(GtkLayoutManager* manager, GtkWidget* widget,
                                               GtkOrientation orientation, int, int* minimum,
                                               int* natural, int* minimum_baseline,
                                               int* natural_baseline) {
  auto* self = TW_COMMAND_OVERFLOW_LAYOUT(manager);
  *minimum = *natural = 0;
  *minimum_baseline = *natural_baseline = -1;
  // The height is that of the tallest child, including ones that may be dropped, so it does not
  // change as commands come and go.
  if (orientation == GTK_ORIENTATION_VERTICAL) {
    for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr;
         c = gtk_widget_get_next_sibling(c)) {
      if (!gtk_widget_should_layout(c)) continue;
      int m = 0, n = 0;
      gtk_widget_measure(c, GTK_ORIENTATION_VERTICAL, -1, &m, &n, nullptr, nullptr);
      *minimum = std::max(*minimum, m);
      *natural = std::max(*natural, n);
    }
    return;
  }
  const auto children = laid_out_children(widget);
  // The minimum covers only the pinned children, which lets the box shrink until the others have
  // gone; the natural width covers every child, separators included.
  int pinned = 0, pinned_count = 0, all = 0;
  for (const Child& c : children) {
    all += c.width;
    if (c.pinned) {
      pinned += c.width;
      ++pinned_count;
    }
  }
  *minimum = with_gaps(pinned, pinned_count, self->spacing);
  *natural = with_gaps(all, static_cast<int>(children.size()), self->spacing);
}

static void tw_command_overflow_layout_allocate(GtkLayoutManager* manager, GtkWidget* widget,
                                                int width, int height, int) {
  auto* self = TW_COMMAND_OVERFLOW_LAYOUT(manager);
  const auto children = laid_out_children(widget);
  const int n = static_cast<int>(children.size());
  std::vector<bool> keep(n);
  for (int i = 0; i < n; ++i) keep[i] = !children[i].separator;
  std::vector<bool> shown = shown_marks(children, keep);
  int candidate = n;
  // Drops one command per round, the last unpinned one still kept, then works out the separators
  // again, since they free width too. Widths New 60, separator 1, Cut 32, Copy 32, separator 1,
  // Sort 70, See more 32 with spacing 4 need 252. At width 200 Sort goes, its separator follows,
  // and the remaining five need 173, which fits.
  for (;;) {
    int sum = 0, count = 0;
    for (int i = 0; i < n; ++i)
      if (shown[i]) {
        sum += children[i].width;
        ++count;
      }
    if (candidate == 0 || with_gaps(sum, count, self->spacing) <= width) break;
    int taken = -1;
    for (int i = candidate - 1; i >= 0; --i)
      if (!children[i].separator && !children[i].pinned && keep[i]) {
        taken = i;
        break;
      }
    // Only pinned commands are left, so the loop ends even if they are wider than the box.
    if (taken < 0) break;
    keep[taken] = false;
    shown = shown_marks(children, keep);
    candidate = taken;
  }
  const bool rtl = gtk_widget_get_direction(widget) == GTK_TEXT_DIR_RTL;
  std::vector<tw::Ref<GtkWidget>> hidden;
  int x = 0;
  for (int i = 0; i < n; ++i) {
    GtkWidget* c = children[i].widget;
    // Child visibility is separate from the widget's own visible flag, which laid_out_children
    // relies on, so a dropped command is still considered in the next allocation.
    gtk_widget_set_child_visible(c, shown[i]);
    if (shown[i]) {
      // Right to left mirrors the position: at width 200, a first child 60 wide starts at 140, and
      // a next one 1 wide, with x at 64, starts at 135.
      const int at = rtl ? width - children[i].width - x : x;
      const graphene_point_t p = GRAPHENE_POINT_INIT(static_cast<float>(at), 0.f);
      gtk_widget_allocate(c, children[i].width, height, -1, gsk_transform_translate(nullptr, &p));
      x += children[i].width + self->spacing;
    } else if (!children[i].separator) {
      hidden.push_back(tw::share(c));
    }
  }
  // The new list is stored before the handler runs, so the handler reads current data. The
  // comparison keeps a resize that drops the same commands from calling it.
  if (hidden != *self->hidden) {
    *self->hidden = std::move(hidden);
    if (*self->changed) (*self->changed)();
  }
}

static void tw_command_overflow_layout_class_init(TwCommandOverflowLayoutClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = tw_command_overflow_layout_finalize;
  GtkLayoutManagerClass* layout_class = GTK_LAYOUT_MANAGER_CLASS(klass);
  layout_class->measure = tw_command_overflow_layout_measure;
  layout_class->allocate = tw_command_overflow_layout_allocate;
}

namespace tw {

TwCommandOverflowLayout* CommandOverflowLayout::create() {
  return TW_COMMAND_OVERFLOW_LAYOUT(g_object_new(TW_TYPE_COMMAND_OVERFLOW_LAYOUT, nullptr));
}

// Returns a copy with its own references, which a later allocation does not alter.
std::vector<Ref<GtkWidget>> CommandOverflowLayout::hidden_commands(TwCommandOverflowLayout* layout) {
  return *layout->hidden;
}

void CommandOverflowLayout::set_changed_handler(TwCommandOverflowLayout* layout,
                                                std::function<void()> handler) {
  *layout->changed = std::move(handler);
}

void CommandOverflowLayout::set_spacing(TwCommandOverflowLayout* layout, int spacing) {
  layout->spacing = spacing;
}

int CommandOverflowLayout::spacing(TwCommandOverflowLayout* layout) { return layout->spacing; }

OverflowEntry OverflowEntry::plain(std::string label, std::string glyph, std::string action) {
  OverflowEntry entry;
  entry.label = std::move(label);
  entry.glyph = std::move(glyph);
  entry.action = std::move(action);
  return entry;
}

// The menu is held weakly, so an entry does not keep it alive. The glyph of a View entry is not
// set here and has to be assigned to the result.
OverflowEntry OverflowEntry::of_menu(Kind kind, std::string label, std::string glyph,
                                     TwMenuPopover* menu) {
  OverflowEntry entry;
  entry.kind = kind;
  entry.label = std::move(label);
  entry.glyph = std::move(glyph);
  entry.menu = std::make_shared<WeakObject<TwMenuPopover>>(menu);
  return entry;
}

MenuItem OverflowEntry::menu_item() const {
  MenuItem item;
  item.label = label;
  item.glyph = glyph;
  switch (kind) {
    case Kind::Plain:
      item.action = action;
      return item;
    // The scope is read at the time of the call, so the entry follows the Restore button; without
    // a scope it restores all items.
    case Kind::Restore: {
      const bool selected = restore_scope && *restore_scope == RestoreScope::SelectedItems;
      item.label = translate(selected ? "Restore the selected items" : "Restore all items");
      item.glyph = "ArrowCounterclockwise";
      item.action = selected ? "win.restore" : "win.restore-all-items";
      return item;
    }
    case Kind::Filter:
      item.glyph = "Filter";
      item.action = "win.home-filter";
      break;
    case Kind::View:
      // Both the shared pointer and the optional inside it may be empty; either way the entry
      // falls back to "Grid". It then shares the Menu case's default action.
      item.glyph = view_glyph && *view_glyph ? **view_glyph : std::string("Grid");
      [[fallthrough]];
    case Kind::Menu:
      item.action = "win.view";
      break;
  }
  // If the menu is gone, the entry has no submenu and keeps the default action set above.
  Ref<TwMenuPopover> popover = menu ? menu->lock() : Ref<TwMenuPopover>();
  if (popover) {
    const auto& items = MenuPopover::of(popover.get()).items();
    item.submenu = items;
    // The entry takes the action of its menu's first item that is not a separator, replacing
    // "win.view". Filter keeps its own action.
    if (kind != Kind::Filter)
      for (const MenuItem& e : items)
        if (!e.separator) {
          item.action = e.action;
          break;
        }
  }
  return item;
}

}  // namespace tw
