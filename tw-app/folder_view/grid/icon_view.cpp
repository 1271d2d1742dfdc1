/*
 * Shows a folder's items in a GtkGridView inside a scroller and keeps its columns, padding, cells
 * and model in step with the view mode, text size, space and grouping. IconState holds what these
 * steps share. Mode, model, text size and page size changes lead to fit_columns, which measures
 * the scroller and applies the result to the grid and to a grouped selection's layout. With
 * grouping, a grid position is a slot and no longer an item position: the mapper turns slots into
 * items for the cells, and scroll_to_item goes the other way.
 */
#include "tw-app/folder_view/grid/icon_view.hpp"

#include <algorithm>
#include <cmath>
#include <format>

#include "tw-app/folder_view/cells/file_cell.hpp"
#include "tw-app/folder_view/grid/grouped.hpp"
#include "tw-app/folder_view/icon_size.hpp"
#include "tw-app/text_size/text_size.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace {

struct IconState {
  GtkWidget* scroller = nullptr;
  GtkGridView* grid = nullptr;
  tw::Ref<GtkCssProvider> css;
  std::shared_ptr<tw::CellOwners> owners;
  tw::PositionMap mapper;
  tw::GridMode mode{};
  std::uint8_t last_icon_size = 9;
  unsigned text_step = tw::TextSize::kDefaultStep;
  // The ungrouped selection model. It stays here while a grouped selection wraps it, so
  // rebuild_model can add or drop the wrapper without being handed the model again.
  tw::Ref<GtkSelectionModel> model;
  bool last_kind_compact = false;
  // The padding last loaded into css; fit_columns compares against it to avoid needless style
  // reloads.
  int padding = 0;
  // Empty means ungrouped. A grouped selection needs both this and model.
  tw::GroupTitles titles;
  tw::CollapsedGroups collapsed = std::make_shared<std::unordered_set<std::string>>();
  // The holder is shared with the mapper's lambda, so replace the Ref inside it and not the
  // shared_ptr. With a new holder the cells would go on translating positions through the old one.
  std::shared_ptr<tw::Ref<TwGroupedSelection>> grouped = std::make_shared<tw::Ref<TwGroupedSelection>>();
};

}  // namespace

struct _TwIconView {
  GtkWidget parent_instance;
  // Owned; made in init and deleted in finalize. GObject allocates instances as zeroed memory
  // without running C++ constructors, so the C++ members need an object of their own.
  IconState* state;
};

G_DEFINE_FINAL_TYPE(TwIconView, tw_icon_view, GTK_TYPE_WIDGET)

static void tw_icon_view_init(TwIconView* self) { self->state = new IconState(); }

// Dispose can run more than once, hence the null checks and resets. The scroller was attached with
// gtk_widget_set_parent, so it must be unparented here before the view is finalized. The state
// itself lives on until finalize.
static void tw_icon_view_dispose(GObject* object) {
  auto* self = TW_ICON_VIEW(object);
  if (self->state->grid != nullptr) gtk_grid_view_set_model(self->state->grid, nullptr);
  if (self->state->scroller != nullptr) {
    gtk_widget_unparent(self->state->scroller);
    self->state->scroller = nullptr;
    self->state->grid = nullptr;
  }
  G_OBJECT_CLASS(tw_icon_view_parent_class)->dispose(object);
}

static void tw_icon_view_finalize(GObject* object) {
  delete TW_ICON_VIEW(object)->state;
  G_OBJECT_CLASS(tw_icon_view_parent_class)->finalize(object);
}

static void tw_icon_view_class_init(TwIconViewClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_icon_view_dispose;
  G_OBJECT_CLASS(klass)->finalize = tw_icon_view_finalize;
  gtk_widget_class_set_layout_manager_type(GTK_WIDGET_CLASS(klass), GTK_TYPE_BIN_LAYOUT);
  gtk_widget_class_set_css_name(GTK_WIDGET_CLASS(klass), "iconview");
}

namespace tw {

namespace {

IconState& st(TwIconView* view) { return *view->state; }

// The icon size must already be clamped, since Icons uses it as an index into the table.
const char* mode_class(GridMode mode) {
  switch (mode.kind) {
    case GridMode::Kind::Compact: return "compact";
    case GridMode::Kind::Tiles: return "tiles";
    case GridMode::Kind::Content: return "content";
    case GridMode::Kind::Icons: break;
  }
  return kIconSizes[mode.icon_size].css_class;
}

// Puts the fit off to an idle callback, because page sizes change while GTK is allocating widgets,
// a bad time to alter the grid's columns. The callback holds a weak reference, so a view that goes
// away first is skipped. Calls are not merged; a repeated fit finds nothing changed and sets
// nothing.
void schedule_fit(TwIconView* view) {
  auto* weak = new WeakObject<TwIconView>(view);
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, [](gpointer data) -> gboolean {
    auto* w = static_cast<WeakObject<TwIconView>*>(data);
    if (Ref<TwIconView> v = w->lock())
      IconView::fit_columns(v.get());
    else
      g_debug("Failed to upgrade `view`");
    return G_SOURCE_REMOVE;
  }, weak, [](gpointer data) { delete static_cast<WeakObject<TwIconView>*>(data); });
}

}  // namespace

// Details is not shown as a grid and gives no value. The 0 passed for the other kinds is a filler,
// as just Icons reads the size.
std::optional<GridMode> grid_mode_of(ViewMode mode) {
  switch (mode.kind) {
    case ViewMode::Kind::Compact: return GridMode{GridMode::Kind::Compact, 0};
    case ViewMode::Kind::Tiles: return GridMode{GridMode::Kind::Tiles, 0};
    case ViewMode::Kind::Content: return GridMode{GridMode::Kind::Content, 0};
    case ViewMode::Kind::Icons: return GridMode{GridMode::Kind::Icons, clamp_icon_size_index(mode.icon_size)};
    case ViewMode::Kind::Details: break;
  }
  return std::nullopt;
}

// Takes a long so that out-of-range values are clamped before they are narrowed: -1 becomes 0 and
// 200 becomes 13, where narrowing first would turn -1 into 255.
std::uint8_t clamp_icon_size_index(long index) { return std::uint8_t(std::clamp<long>(index, 0, 13)); }

// Works out columns and right padding from plain numbers, without touching widgets. Content
// returns the default fit.
ColumnFit fit_grid_columns(GridMode mode, int width, int height, unsigned text_step, bool compact_density) {
  double s = TextSize(std::min(text_step, TextSize::kSteps - 1)).scale();
  int e = width - 20;
  ColumnFit fit;
  int f = 0;
  switch (mode.kind) {
    case GridMode::Kind::Compact: {
      // Compact runs sideways, so its "columns" are the lines stacked in the height. With t at 26,
      // a height of 600 gives 23; a height below t still gives 1.
      long t = compact_density ? ceil_px(std::max(s, 1.0) * 21 - 0.5) : std::max<long>(ceil_px(24 * s + 2), 26);
      fit.columns = std::max(int(height / t), 1);
      return fit;
    }
    case GridMode::Kind::Tiles:
      f = int(ceil_px(std::max(s, 1.0) * 254 - 0.5));
      break;
    case GridMode::Kind::Content:
      return fit;
    case GridMode::Kind::Icons:
      f = int(icon_cell_size(clamp_icon_size_index(mode.icon_size), TextSize(std::min(text_step, 7u))).width);
      break;
  }
  // Whole cells that fit, at least one even when the width is 0 and e is negative. For tiles at
  // scale 1, f is 254: a width of 800 leaves e = 780, so 3 columns use 762 and left is 18, which
  // makes the padding 18 + 8 + 4 = 30. An exact fit, or a view narrower than one cell, adds no
  // padding.
  fit.columns = std::max(e / std::max(f, 1), 1);
  if (f >= 1) {
    int left = e - std::max(e / f, 1) * f;
    if (left > 0) fit.padding = left + 8 + ((mode.kind == GridMode::Kind::Icons && mode.icon_size == 0) ? 0 : 4);
  }
  return fit;
}

TwIconView* IconView::create(std::shared_ptr<CellOwners> owners) {
  auto* view = TW_ICON_VIEW(g_object_new(TW_TYPE_ICON_VIEW, nullptr));
  IconState& s = st(view);
  s.scroller = gtk_scrolled_window_new();
  s.grid = GTK_GRID_VIEW(gtk_grid_view_new(nullptr, nullptr));
  s.css = adopt(gtk_css_provider_new());
  gtk_widget_add_css_class(GTK_WIDGET(s.grid), "files");
  // The provider is added to this grid's own style context, so each view can have its own padding.
  // Priority 810 ranks above GTK_STYLE_PROVIDER_PRIORITY_USER, which is 800.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(s.grid)), GTK_STYLE_PROVIDER(s.css.get()), 810);
  G_GNUC_END_IGNORE_DEPRECATIONS
  gtk_grid_view_set_tab_behavior(s.grid, GTK_LIST_TAB_ITEM);
  gtk_accessible_update_property(GTK_ACCESSIBLE(s.grid), GTK_ACCESSIBLE_PROPERTY_LABEL, translate("Items View").c_str(),
                                 GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                 translate("Folder contents \u2014 type a filename prefix to select").c_str(), -1);
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(s.scroller), GTK_WIDGET(s.grid));
  gtk_widget_set_parent(s.scroller, GTK_WIDGET(view));
  // The handlers hold the view weakly; a strong reference would form a cycle through the
  // scroller's adjustments and keep the view alive. Both directions are watched because Compact
  // fits by height and the other modes by width.
  auto weak = std::make_shared<WeakObject<TwIconView>>(view);
  for (GtkAdjustment* adjustment : {gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(s.scroller)),
                                    gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(s.scroller))}) {
    connect(adjustment, "notify::page-size", [weak](GtkAdjustment*, GParamSpec*) {
      if (Ref<TwIconView> v = weak->lock()) schedule_fit(v.get());
    }).release();
  }
  if (s.owners) g_error("a new IconView has no registries yet");
  s.owners = std::move(owners);
  // A grid position is an item position unless a grouped selection is shown.
  auto grouped = s.grouped;
  // Must be set before set_mode below, which passes the mapper to the cell factory. It looks into
  // the holder on each call, so turning grouping on or off needs no new mapper.
  s.mapper = std::make_shared<const std::function<std::optional<std::uint32_t>(std::uint32_t)>>(
      [grouped](std::uint32_t position) -> std::optional<std::uint32_t> {
        if (!*grouped) return position;
        return GroupedSelection::item_at_slot(grouped->get(), position);
      });
  set_mode(view, GridMode{GridMode::Kind::Icons, 9});
  return view;
}

void IconView::set_mode(TwIconView* view, GridMode mode) {
  IconState& s = st(view);
  // Clamp first: the size is used below as a table index for the style class and the pixels.
  mode.icon_size = clamp_icon_size_index(mode.icon_size);
  s.mode = mode;
  GtkWidget* grid = GTK_WIDGET(s.grid);
  for (const char* c : {"compact", "tiles", "content"}) gtk_widget_remove_css_class(grid, c);
  for (const IconSizeEntry& size : kIconSizes) gtk_widget_remove_css_class(grid, size.css_class);
  // Other modes leave this alone, so the last icon size survives a switch to Tiles and back.
  if (mode.kind == GridMode::Kind::Icons) s.last_icon_size = mode.icon_size;
  gtk_widget_add_css_class(grid, mode_class(mode));
  gtk_orientable_set_orientation(GTK_ORIENTABLE(s.grid), mode.kind == GridMode::Kind::Compact
                                                             ? GTK_ORIENTATION_HORIZONTAL
                                                             : GTK_ORIENTATION_VERTICAL);
  if (!s.owners) g_error("IconView::new sets the registries first");
  CellKind kind = CellKind::Icon;
  std::uint32_t pixels = 16;
  switch (mode.kind) {
    case GridMode::Kind::Icons:
      kind = mode.icon_size == 0 ? CellKind::SmallIcon : CellKind::Icon;
      pixels = kIconSizes[mode.icon_size].pixels;
      break;
    case GridMode::Kind::Compact: kind = CellKind::Compact; pixels = 16; break;
    case GridMode::Kind::Tiles: kind = CellKind::Tile; pixels = 48; break;
    case GridMode::Kind::Content: kind = CellKind::Content; pixels = 32; break;
  }
  // Cell kind and pixel size are fixed when the factory is connected, so each mode change needs a
  // new one. The grid takes its own reference, hence the unref.
  GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
  connect_file_cell_factory(GTK_SIGNAL_LIST_ITEM_FACTORY(factory), kind, pixels, s.owners, s.mapper);
  gtk_grid_view_set_factory(s.grid, factory);
  g_object_unref(factory);
  // Inline headings are chosen when the grouped selection is created, so entering or leaving
  // Compact with grouping on needs a new one. Other mode changes keep it.
  bool was_compact = std::exchange(s.last_kind_compact, mode.kind == GridMode::Kind::Compact);
  if (was_compact != s.last_kind_compact && s.model && s.titles) rebuild_model(view);
  // The smallest icons get this class just when grouped. It has to follow the rebuild above, which
  // may replace the grouped selection.
  widget_set_css_class(grid, "icon-groups",
                       mode.kind == GridMode::Kind::Icons && (mode.icon_size != 0 || bool(*s.grouped)));
  fit_columns(view);
}

// Makes the grid show either the plain model or a new grouped selection around it. The column
// count passed on is the grid's current one; fit_columns at the end lays the slots out again if it
// no longer suits.
void IconView::rebuild_model(TwIconView* view) {
  IconState& s = st(view);
  *s.grouped = {};
  if (s.model && s.titles)
    *s.grouped = adopt(GroupedSelection::create(s.model.get(), s.titles, s.collapsed,
                                                std::max(1u, gtk_grid_view_get_max_columns(s.grid)),
                                                s.mode.kind == GridMode::Kind::Compact));
  GtkWidget* grid = GTK_WIDGET(s.grid);
  widget_set_css_class(grid, "grouped", bool(*s.grouped));
  widget_set_css_class(grid, "icon-groups",
                       s.mode.kind == GridMode::Kind::Icons && (s.mode.icon_size != 0 || bool(*s.grouped)));
  gtk_grid_view_set_model(s.grid, *s.grouped ? GTK_SELECTION_MODEL(s.grouped->get()) : s.model.get());
  fit_columns(view);
}

void IconView::set_grouping(TwIconView* view, GroupTitles titles) {
  IconState& s = st(view);
  // Read before titles is overwritten, to tell "still ungrouped" from "grouping just removed",
  // which must rebuild.
  bool had = bool(s.titles);
  s.titles = std::move(titles);
  if (*s.grouped && s.titles) {
    GroupedSelection::lay_out(s.grouped->get(), GroupedSelection::groups(s.grouped->get())->columns());
    return;
  }
  if (!had && !s.titles) return;
  rebuild_model(view);
}

// Null is ignored, so the set is never null. It is handed over when rebuild_model creates a
// grouped selection, so set it before the call that turns grouping on.
void IconView::set_collapsed_groups(TwIconView* view, CollapsedGroups collapsed) {
  if (collapsed) st(view).collapsed = std::move(collapsed);
}

TwGroupedSelection* IconView::grouped(TwIconView* view) { return st(view).grouped->get(); }

GridMode IconView::mode(TwIconView* view) { return st(view).mode; }
std::uint8_t IconView::last_icon_size(TwIconView* view) { return st(view).last_icon_size; }
GtkGridView* IconView::grid(TwIconView* view) { return st(view).grid; }
GtkScrolledWindow* IconView::scroller(TwIconView* view) { return GTK_SCROLLED_WINDOW(st(view).scroller); }
int IconView::padding(TwIconView* view) { return st(view).padding; }

void IconView::set_model(TwIconView* view, GtkSelectionModel* model) {
  IconState& s = st(view);
  bool has = gtk_grid_view_get_model(s.grid) != nullptr;
  // Setting the same model again is skipped, which avoids a rebuild, provided the grid agrees on
  // whether there is a model.
  if (s.model.get() == model && has == (model != nullptr)) return;
  s.model = share(model);
  rebuild_model(view);
}

void IconView::set_text_size(TwIconView* view, unsigned step) {
  st(view).text_step = std::min(step, TextSize::kSteps - 1);
  fit_columns(view);
}

void IconView::fit_columns(TwIconView* view) {
  IconState& s = st(view);
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view));
  // A view that is not in a window has no root and counts as normal density.
  bool compact_density = root != nullptr && gtk_widget_has_css_class(GTK_WIDGET(root), "compact-density");
  ColumnFit fit = fit_grid_columns(s.mode, gtk_widget_get_width(s.scroller), gtk_widget_get_height(s.scroller),
                                   s.text_step, compact_density);
  // Reloading the provider restyles the grid, so it is done on a real change alone. A padding of
  // 30 yields "gridview { padding-right: 30px; }"; the doubled braces are std::format escapes.
  if (fit.padding != s.padding) {
    s.padding = fit.padding;
    std::string css = fit.padding > 0 ? std::format("gridview {{ padding-right: {}px; }}", fit.padding) : std::string();
    gtk_css_provider_load_from_string(s.css.get(), css.c_str());
  }
  if (gtk_grid_view_get_max_columns(s.grid) != guint(fit.columns)) gtk_grid_view_set_max_columns(s.grid, guint(fit.columns));
  // A grouped grid has exactly the columns of its slot layout.
  guint min = *s.grouped ? guint(fit.columns) : 1u;
  // Slots are addressed as row times columns, so a grouped grid that chose fewer columns would
  // break the rows apart. Ungrouped, a minimum of 1 leaves the grid that freedom.
  if (gtk_grid_view_get_min_columns(s.grid) != min) gtk_grid_view_set_min_columns(s.grid, min);
  if (*s.grouped) {
    auto layout = GroupedSelection::groups(s.grouped->get());
    if ((layout ? layout->columns() : 1) != std::uint32_t(fit.columns))
      GroupedSelection::lay_out(s.grouped->get(), std::uint32_t(fit.columns));
  }
}

// Empty for a slot that shows no item, such as a heading. Ungrouped, the position comes back
// unchanged.
std::optional<std::uint32_t> IconView::item_at_slot(TwIconView* view, std::uint32_t position) {
  IconState& s = st(view);
  if (s.mapper) return (*s.mapper)(position);
  return position;
}

// Takes an item position and checks it against the item model before translating, since the grid
// expects a slot when grouped. An item without a slot is not scrolled to.
void IconView::scroll_to_item(TwIconView* view, std::uint32_t position, GtkListScrollFlags flags) {
  IconState& s = st(view);
  if (!s.model || position >= g_list_model_get_n_items(G_LIST_MODEL(s.model.get()))) return;
  if (*s.grouped) {
    auto slot = GroupedSelection::slot_of_item(s.grouped->get(), position);
    if (!slot) return;
    position = *slot;
  }
  gtk_grid_view_scroll_to(s.grid, position, flags, nullptr);
}

RowMetrics grid_row_metrics(TwIconView* view) {
  IconState& s = st(view);
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view));
  const bool compact_density = root != nullptr && gtk_widget_has_css_class(GTK_WIDGET(root), "compact-density");
  const TextSize size(std::min(s.text_step, TextSize::kSteps - 1));
  ItemMode mode = ItemMode::Icons;
  switch (s.mode.kind) {
    case GridMode::Kind::Icons: mode = ItemMode::Icons; break;
    case GridMode::Kind::Content: mode = ItemMode::Content; break;
    case GridMode::Kind::Tiles:
    case GridMode::Kind::Compact: mode = ItemMode::Tiles; break;  // one rule for both
  }
  const PageMetrics page = page_metrics(mode, compact_density, clamp_icon_size_index(s.mode.icon_size), size);
  GtkScrolledWindow* scroller = GTK_SCROLLED_WINDOW(s.scroller);
  // Compact scrolls sideways, so its page is measured along the horizontal adjustment.
  GtkAdjustment* adjustment = s.mode.kind == GridMode::Kind::Compact ? gtk_scrolled_window_get_hadjustment(scroller)
                                                                     : gtk_scrolled_window_get_vadjustment(scroller);
  RowMetrics metrics;
  metrics.page_height = adjustment != nullptr ? gtk_adjustment_get_page_size(adjustment) : 0;
  metrics.item_row_height = int(page.item_height);
  metrics.heading_row_height = int(page.line_step);
  return metrics;
}

// Scrolls back far enough to show a group's heading when the given item is in the first row
// beneath it. Does nothing without a grouped selection or with inline headings, which have no row
// of their own.
void IconView::reveal_group_heading(TwIconView* view, std::uint32_t position) {
  IconState& s = st(view);
  TwGroupedSelection* grouped = s.grouped->get();
  if (grouped == nullptr || GroupedSelection::inline_headings(grouped)) return;
  const std::optional<GroupSlots> layout = GroupedSelection::groups(grouped);
  if (!layout) return;
  const std::vector<SlotGroup>& groups = layout->groups();
  // Finds the first group whose end lies past the position; ends are exclusive. With groups 0 to 4
  // and 4 to 9, position 4 skips the first and finds the second. The start check then rejects a
  // position that falls between groups.
  auto it = std::upper_bound(groups.begin(), groups.end(), position,
                             [](std::uint32_t p, const SlotGroup& g) { return p < g.end; });
  if (it == groups.end() || it->start > position) return;
  const auto group = std::uint32_t(it - groups.begin());
  const std::optional<std::uint32_t> heading_row = layout->row_of(SlotHeading{group});
  const std::optional<std::uint32_t> item_row = layout->row_of(SlotItem{position});
  if (!heading_row || !item_row || *item_row != *heading_row + 1) return;
  const RowMetrics metrics = grid_row_metrics(view);
  const std::uint32_t columns = layout->columns();
  double y = 0;
  // Adds up the heights of the rows above the heading, telling each row's type by its first slot.
  // One heading row of 30 and two item rows of 100 give y = 230. The product is 64-bit so that it
  // cannot wrap round to a wrong slot.
  for (std::uint32_t r = 0; r < *heading_row; ++r) {
    const std::uint64_t slot = std::uint64_t(r) * columns;
    const bool heading = slot <= G_MAXUINT32 && std::holds_alternative<SlotHeading>(layout->slot(std::uint32_t(slot)));
    y += heading ? metrics.heading_row_height : metrics.item_row_height;
  }
  GtkScrolledWindow* scroller = GTK_SCROLLED_WINDOW(s.scroller);
  GtkAdjustment* adjustment = s.mode.kind == GridMode::Kind::Compact ? gtk_scrolled_window_get_hadjustment(scroller)
                                                                     : gtk_scrolled_window_get_vadjustment(scroller);
  // Moves towards the start only; if the value is at or before y, the heading is not cut off at
  // the leading edge and the view stays put.
  if (adjustment != nullptr && gtk_adjustment_get_value(adjustment) > y)
    gtk_adjustment_set_value(adjustment, std::max(gtk_adjustment_get_lower(adjustment), y));
}

}  // namespace tw
