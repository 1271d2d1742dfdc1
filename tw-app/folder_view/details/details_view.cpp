/*
 * Shows a folder's items as rows of a GtkColumnView inside a scroller, with a horizontal scrollbar
 * laid over its bottom edge. The state lives in DetailsState: the chosen columns, the list context
 * and the narrow flag decide order and visibility, while widths are held by the columns
 * themselves. A width change arrives at the handler connected in create, which clamps it,
 * refreshes the accessible values and, when the program did not set it, reports it after a pause.
 * With grouping on, the base selection model is wrapped so that headings become rows, and row
 * numbers must then be mapped to item positions.
 */
#include "tw-app/folder_view/details/details_view.hpp"
#include "tw-app/folder_view/item_lists.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>

#include "tw-app/folder_view/cells/cell_inscription.hpp"
#include "tw-app/folder_view/cells/cell_tooltips.hpp"
#include "tw-app/folder_view/cells/expander.hpp"
#include "tw-app/folder_view/cells/file_cell.hpp"
#include "tw-app/folder_view/details/column_choice.hpp"
#include "tw-app/folder_view/details/column_edges.hpp"
#include "tw-app/folder_view/columns.hpp"
#include "tw-app/folder_view/grid/grouped.hpp"
#include "tw-app/folder_view/sorting.hpp"
#include "tw-app/folder_view/tree/tree_state.hpp"
#include "tw-app/resizer_control/resizer_control.hpp"
#include "tw-app/text_size/text_size.hpp"
#include "tw-app/tooltip_text/tooltip_text.hpp"
#include "tw-core/entry/colour_tags.hpp"
#include "tw-core/format/number_text.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace {

// The C++ side of the widget, reached through st(). The child widgets here are plain pointers that
// the widget tree owns; the models are held by reference.
struct DetailsState {
  GtkWidget* scroller = nullptr;
  GtkColumnView* column_view = nullptr;
  GtkWidget* columns_scrollbar = nullptr;
  GtkWidget* select_all = nullptr;
  std::shared_ptr<tw::CellOwners> owners;
  tw::FolderModel* model = nullptr;
  // The order of the columns as the user has it, hidden ones included. Name is left out while it
  // stands first, and its absence means exactly that; it appears here only with another column
  // before it.
  std::vector<tw::Column> chosen{tw::Column::Modified, tw::Column::Type, tw::Column::Size};
  // Paired with the columns once, before anything is reordered, and looked up by column from then
  // on. header_titles() instead reads the header's present order.
  std::vector<std::pair<tw::Column, GtkWidget*>> titles;
  std::vector<std::pair<tw::Column, TwResizerControl*>> resizers;  // one in each title's box
  // Holds width_field() numbers, not Column values, so Date modified and Date deleted share one
  // entry.
  std::set<std::size_t> user_widths;  // columns whose width the user or the settings gave
  // Zero until a scale is set; scale_of() reads that as 1, so widths can be divided by it.
  double text_scale = 0;
  tw::ColumnContext context = tw::ColumnContext::Folder;
  bool narrow = false;
  bool git_status_shown = false;
  bool exact_dates = true;  // as the settings have it by default: no rebuild at the first pass
  std::optional<std::array<int, 3>> today;  // the local date the date cells were worded against
  // True while set_fixed_width() writes. The width handler then still clamps and updates the
  // accessible values but does not take the width for the user's.
  bool setting_widths = false;
  bool name_fixed_width = false;
  bool reordering = false;  // the program itself moves columns
  // Set from the first reported column move until the idle callback has run, so a burst of moves
  // queues one callback.
  bool adopt_pending = false;
  // The source id of the pending "columns-resized" report, or 0 when none waits. It has to be
  // zeroed when the source ends, since removing a finished source id is an error in GLib.
  guint resize_timeout = 0;
  int size_text_width = 0;  // the Size sample's width last measured; 0 before the first
  // The sample's measure, kept while its text and the column view's fonts stay the same: every
  // allocation asks for it.
  struct SizeSample {
    std::string text;
    PangoContext* context = nullptr;
    // Pango raises a context's serial when its font settings change, so the same context with
    // another serial means a new measurement.
    guint serial = 0;
    int width = 0;
  } size_sample;
  // The check box's handler id, needed to block the handler while update_select_all() writes the
  // box.
  gulong select_all_toggled = 0;
  // The model as it was given, without headings. Select-all and the accessible row count work on
  // this one, so headings are not counted as items.
  tw::Ref<GtkSelectionModel> base;
  tw::GroupTitles group_titles;
  tw::CollapsedGroups collapsed;
  // The outer pointer is shared with the row-mapping functions inside the cell factories.
  // Replacing the inner reference turns grouping on or off for cells that already exist; an empty
  // inner reference means rows and items have the same numbers.
  std::shared_ptr<tw::Ref<TwGroupedSelection>> grouped = std::make_shared<tw::Ref<TwGroupedSelection>>();
  tw::Connection base_selection_changed;
  tw::Connection base_items_changed;
  // The rows now bound, so their descriptions can be rewritten without binding again. The address
  // serves only as a key; the row itself is reached through the weak reference.
  std::unordered_map<GtkColumnViewRow*, tw::WeakObject<GtkColumnViewRow>> live_rows;  // by address
};

}  // namespace

// GObject allocates the instance as zeroed memory and runs no C++ constructors on it, so members
// that need construction live in a separate object, created in init and deleted in finalize.
struct _TwDetailsView {
  GtkWidget parent_instance;
  DetailsState* state;
};

G_DEFINE_FINAL_TYPE(TwDetailsView, tw_details_view, GTK_TYPE_WIDGET)

static guint columns_resized_signal = 0;

static void details_view_measure(GtkWidget*, GtkOrientation, int, int*, int*, int*, int*);
static void details_view_allocate(GtkWidget*, int, int, int);

// Builds the parts that need no folder model. The columns, their titles and the handlers on them
// are added by DetailsView::create, so a bare g_object_new gives a view without columns.
static void tw_details_view_init(TwDetailsView* self) {
  gtk_widget_set_layout_manager(GTK_WIDGET(self), gtk_custom_layout_new(nullptr, details_view_measure, details_view_allocate));
  self->state = new DetailsState();
  DetailsState& s = *self->state;
  s.scroller = gtk_scrolled_window_new();
  gtk_widget_set_vexpand(s.scroller, TRUE);
  gtk_widget_set_hexpand(s.scroller, TRUE);
  s.column_view = GTK_COLUMN_VIEW(gtk_column_view_new(nullptr));
  gtk_widget_add_css_class(GTK_WIDGET(s.column_view), "files");
  gtk_column_view_set_show_row_separators(s.column_view, FALSE);
  gtk_column_view_set_show_column_separators(s.column_view, FALSE);
  gtk_column_view_set_reorderable(s.column_view, TRUE);
  gtk_column_view_set_tab_behavior(s.column_view, GTK_LIST_TAB_ITEM);
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(s.scroller), GTK_WIDGET(s.column_view));
  // With the external policy the scroller shows no horizontal bar of its own yet still scrolls
  // sideways through its adjustment, which the separate scrollbar shares.
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(s.scroller), GTK_POLICY_EXTERNAL, GTK_POLICY_AUTOMATIC);
  gtk_widget_set_parent(s.scroller, GTK_WIDGET(self));
  s.columns_scrollbar = gtk_scrollbar_new(GTK_ORIENTATION_HORIZONTAL,
                                          gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(s.scroller)));
  gtk_widget_add_css_class(s.columns_scrollbar, "columns-scrollbar");
  gtk_widget_set_visible(s.columns_scrollbar, FALSE);
  // Parented after the scroller, because later siblings are drawn above earlier ones and the bar
  // has to lie on top.
  gtk_widget_set_parent(s.columns_scrollbar, GTK_WIDGET(self));
  // The scrollbar shows while the columns are wider than the view, from an idle callback: its
  // own height changes the page it is asked about.
  GtkAdjustment* columns = gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(s.scroller));
  // Runs at each change of the horizontal adjustment. A page of zero means there is no allocation
  // to judge yet. The half pixel absorbs rounding: an upper of 800.3 over a page of 800 shows no
  // bar, 801 does.
  const auto follow = [weak = tw::WeakObject<TwDetailsView>(self)](GtkAdjustment* adjustment) {
    const double page = gtk_adjustment_get_page_size(adjustment);
    if (page <= 0) return;
    const bool wanted = gtk_adjustment_get_upper(adjustment) > page + 0.5;
    struct Wanted {
      tw::WeakObject<TwDetailsView> view;
      bool shown;
    };
    // The answer is worked out now and applied later, and the data is freed by the destroy
    // function whether or not the callback ran. The mapped test stands before the first use of the
    // bar, and an unmapped view leaves the bar as it is.
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, +[](gpointer data) -> gboolean {
      auto* w = static_cast<Wanted*>(data);
      tw::Ref<TwDetailsView> view = w->view.lock();
      GtkWidget* bar = view ? view->state->columns_scrollbar : nullptr;
      if (bar != nullptr && gtk_widget_get_mapped(GTK_WIDGET(view.get())) && gtk_widget_get_visible(bar) != w->shown)
        gtk_widget_set_visible(bar, w->shown);
      return G_SOURCE_REMOVE;
    }, new Wanted{weak, wanted}, +[](gpointer data) { delete static_cast<Wanted*>(data); });
  };
  tw::connect(columns, "changed", [follow](GtkAdjustment* a) { follow(a); }).release();
  tw::connect(columns, "notify::page-size", [follow](GtkAdjustment* a, GParamSpec*) { follow(a); }).release();
}

// GObject may run dispose more than once, so each step tolerates a second pass: the source id is
// zeroed, the column view is nulled and the loop finds no children. The state itself stays until
// finalize, because late callbacks may still read it.
static void tw_details_view_dispose(GObject* object) {
  auto* self = TW_DETAILS_VIEW(object);
  DetailsState& s = *self->state;
  if (s.resize_timeout != 0) {
    g_source_remove(s.resize_timeout);
    s.resize_timeout = 0;
  }
  // The base model can outlive the view, so its handlers are cut before the children they update
  // go away.
  s.base_selection_changed.disconnect();
  s.base_items_changed.disconnect();
  if (s.column_view != nullptr) gtk_column_view_set_model(s.column_view, nullptr);
  while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(self))) gtk_widget_unparent(child);
  // A null column view is what details_view_allocated() tests before it measures with the view's
  // fonts.
  s.column_view = nullptr;
  G_OBJECT_CLASS(tw_details_view_parent_class)->dispose(object);
}

static void tw_details_view_finalize(GObject* object) {
  delete TW_DETAILS_VIEW(object)->state;
  G_OBJECT_CLASS(tw_details_view_parent_class)->finalize(object);
}

namespace tw {
// Declared ahead because the allocation function above the namespace calls it, while the
// definition needs the helpers further down.
void details_view_allocated(TwDetailsView* view);
}

// The columns' scrollbar lies over the scroller's bottom edge; every allocation also measures
// the Size column's text again (the text size may have changed).
static void details_view_measure(GtkWidget* widget, GtkOrientation orientation, int for_size, int* minimum,
                                 int* natural, int* minimum_baseline, int* natural_baseline) {
  *minimum = *natural = 0;
  *minimum_baseline = *natural_baseline = -1;
  // Takes the largest child, not the sum, because the bar overlaps the scroller: minimum heights
  // of 60 and 12 give 60, not 72. Children that are not laid out, such as the hidden bar, count
  // for nothing.
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr; c = gtk_widget_get_next_sibling(c)) {
    if (!gtk_widget_should_layout(c)) continue;
    int cmin = 0, cnat = 0;
    // The proposed size is passed on for heights only; widths are asked for with -1, without
    // regard to the height.
    gtk_widget_measure(c, orientation, orientation == GTK_ORIENTATION_VERTICAL ? for_size : -1, &cmin, &cnat, nullptr,
                       nullptr);
    *minimum = std::max(*minimum, cmin);
    *natural = std::max(*natural, cnat);
  }
}

// Gives the scroller the whole area and the bar its natural height at the bottom, so showing the
// bar takes no room from the rows.
static void details_view_allocate(GtkWidget* widget, int width, int height, int baseline) {
  DetailsState& s = *TW_DETAILS_VIEW(widget)->state;
  if (s.scroller != nullptr && gtk_widget_should_layout(s.scroller)) {
    GtkAllocation at{0, 0, width, height};
    gtk_widget_size_allocate(s.scroller, &at, baseline);
  }
  if (s.columns_scrollbar != nullptr && gtk_widget_should_layout(s.columns_scrollbar)) {
    int bar = 0;
    gtk_widget_measure(s.columns_scrollbar, GTK_ORIENTATION_VERTICAL, width, nullptr, &bar, nullptr, nullptr);
    // Keeps the bar inside a very low view: with a height of 8 and a bar of 12 it becomes 8 high
    // at y 0 instead of starting at -4.
    bar = std::min(bar, height);
    GtkAllocation at{0, height - bar, width, bar};
    gtk_widget_size_allocate(s.columns_scrollbar, &at, -1);
  }
  // Comes last and changes no width itself; it queues the refit, since a new column width would
  // ask for another layout in the middle of this one.
  tw::details_view_allocated(TW_DETAILS_VIEW(widget));
}

static void tw_details_view_class_init(TwDetailsViewClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_details_view_dispose;
  G_OBJECT_CLASS(klass)->finalize = tw_details_view_finalize;
  gtk_widget_class_set_css_name(GTK_WIDGET_CLASS(klass), "detailsview");
  // Emitted half a second after the last width change that counts as the user's. The id is kept
  // for schedule_columns_resized().
  columns_resized_signal = g_signal_new("columns-resized", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0,
                                        nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
  // Emitted when a column is toggled or a dragged order is adopted, but not by
  // set_chosen_columns(), so applying stored columns does not report them back.
  g_signal_new("columns-chosen", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr,
               G_TYPE_NONE, 0);
}

namespace tw {

// GTK has no getter for the header row, so it is found among the column view's children by its CSS
// name. Returns null when there is none, which callers have to test.
GtkWidget* column_view_header(GtkColumnView* view) {
  for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(view)); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (std::string_view(gtk_widget_get_css_name(c)) == "header") return c;
  return nullptr;
}

namespace {

DetailsState& st(TwDetailsView* view) { return *view->state; }

// Indexed by the number of the Column value, so the order must match the enumeration. The strings
// are catalogue keys and are translated where they are used.
constexpr const char* kTitles[kDetailsColumnCount] = {
    "Name", "Date modified", "Folder path", "Original location", "Date deleted", "Type", "Size",
    "Date created", "File extension", "Owner", "Permissions", "Git status", "Tags"};
constexpr const char* kHeaderHelp = "Enter sorts by this column; Left and Right resize it; Home fits it to the listed items";
// The bounds the column resizers share.
constexpr const auto& kBounds = kColumnBounds;

// Name counts as choosable because a chosen list may hold it to record its place; toggle_column()
// refuses it separately. The folder path, original location, deletion date and Git status are left
// out, since the context decides on those.
bool is_choosable(Column c) {
  switch (c) {
    case Column::Name: case Column::Modified: case Column::Type: case Column::Size: case Column::Created:
    case Column::Extension: case Column::Owner: case Column::Permissions: case Column::Tags:
      return true;
    default:
      return false;
  }
}

// The widest size the column words in kilobytes as the locale writes it (9,999,999 KB).
constexpr std::uint64_t kSizeSampleBytes = 10'239'998'976;

// Measures the sample in the column view's font, adds 26 pixels and keeps the result between 70
// and 600: a text of 80 gives 106, one of 30 gives 70. The result is therefore above zero, which
// lets a kept width of 0 stand for "not measured".
int size_sample_width(TwDetailsView* view) {
  DetailsState::SizeSample& kept = st(view).size_sample;
  std::string sample = format_value_with_unit(true, kSizeSampleBytes);
  PangoContext* context = gtk_widget_get_pango_context(GTK_WIDGET(st(view).column_view));
  const guint serial = pango_context_get_serial(context);
  // The text is compared too, because the unit and the digits follow the locale's wording and not
  // the font.
  if (kept.width > 0 && kept.context == context && kept.serial == serial && kept.text == sample) return kept.width;
  Ref<PangoLayout> layout = adopt(pango_layout_new(context));
  pango_layout_set_text(layout.get(), sample.c_str(), -1);
  int width = 0;
  pango_layout_get_pixel_size(layout.get(), &width, nullptr);
  kept = {std::move(sample), context, serial, std::clamp(width + 26, 70, 600)};
  return kept.width;
}

// Today's local date (year, month, day); none when the clock cannot be read.
std::optional<std::array<int, 3>> local_today() {
  GDateTime* now = now_local();
  if (now == nullptr) return std::nullopt;
  std::array<int, 3> date{};
  g_date_time_get_ymd(now, &date[0], &date[1], &date[2]);
  g_date_time_unref(now);
  return date;
}

// The substitute of 1 also keeps column_widths_to_save() from dividing by zero before a scale is
// known.
double scale_of(TwDetailsView* view) { return st(view).text_scale > 0 ? st(view).text_scale : 1.0; }

// Restarts the wait at each call, so a drag that changes the width at 0, 100 and 300 ms reports
// once, at 800 ms. Removing the old source also runs its destroy function, which frees the earlier
// weak reference.
void schedule_columns_resized(TwDetailsView* view) {
  DetailsState& s = st(view);
  if (s.resize_timeout != 0) g_source_remove(s.resize_timeout);
  auto* weak = new WeakObject<TwDetailsView>(view);
  s.resize_timeout = g_timeout_add_full(G_PRIORITY_DEFAULT, 500, [](gpointer data) -> gboolean {
    auto* w = static_cast<WeakObject<TwDetailsView>*>(data);
    if (Ref<TwDetailsView> v = w->lock()) {
      // Cleared before the signal goes out. A handler that changes a width again can then start a
      // new wait whose id is not overwritten, and nobody removes the source that is ending here.
      st(v.get()).resize_timeout = 0;
      g_signal_emit(v.get(), columns_resized_signal, 0);
    }
    return G_SOURCE_REMOVE;
  }, weak, [](gpointer data) { delete static_cast<WeakObject<TwDetailsView>*>(data); });
}

// Drops a waiting report. Used after the program has replaced the widths, when the report would
// speak of widths that are gone.
void cancel_columns_resized(TwDetailsView* view) {
  DetailsState& s = st(view);
  if (s.resize_timeout != 0) g_source_remove(s.resize_timeout);
  s.resize_timeout = 0;
}

// The way for the program to set a width without it counting as the user's. The notification runs
// inside the setter, so the flag needs to hold for these calls only; the earlier value is put back
// so that nested calls keep it.
void set_fixed_width(TwDetailsView* view, GtkColumnViewColumn* column, int width, bool expand) {
  DetailsState& s = st(view);
  bool was = s.setting_widths;
  s.setting_widths = true;
  gtk_column_view_column_set_expand(column, expand);
  // GTK takes -1 as "no fixed width". keep_within_limits() leaves such a column alone, so the
  // expand flag set just before survives.
  gtk_column_view_column_set_fixed_width(column, width < 0 ? -1 : width);
  s.setting_widths = was;
}

// Supplies text for a cell's tooltip where the column has more to tell than the cell shows. None
// means the column adds nothing, as for a Size cell without a known folder size.
std::optional<std::string> column_detail(Column column, TwFileItem* item) {
  switch (column) {
    // The item's own path (or where a deleted item was), not the folder text the cell shows.
    case Column::FolderPath: return folder_column_tooltip(item);
    case Column::OriginalLocation: return file_item::original_location(item).text;
    case Column::Size:
      if (auto size = file_item::folder_size(item)) return folder_size_tooltip(*size);
      return std::nullopt;
    default: return std::nullopt;
  }
}

// Fills a cell for whatever the row now holds. Cells are reused, so the traces of the last item
// are undone first: a cell that showed a group heading still carries its class and is neither
// selectable nor activatable.
void bind_text_cell(TwDetailsView* view, GtkListItem* list_item, Column column) {
  DetailsState& s = st(view);
  GtkWidget* child = gtk_list_item_get_child(list_item);
  if (child == nullptr || !GTK_IS_INSCRIPTION(child)) return;
  gtk_widget_set_visible(child, TRUE);
  gtk_list_item_set_selectable(list_item, TRUE);
  gtk_list_item_set_activatable(list_item, TRUE);
  gtk_widget_remove_css_class(child, "group-rule");
  if (column == Column::GitStatus) set_git_status_classes(child, std::nullopt);
  gpointer object = gtk_list_item_get_item(list_item);
  if (object != nullptr && TW_IS_GROUP_SLOT(object)) {
    // Empty, not none: a screen reader asks every cell for its text, and an inscription without
    // one hands the accessibility bridge no characters at all.
    gtk_inscription_set_text(GTK_INSCRIPTION(child), "");
    // The cell may have shown a file that was cut, dragged or hidden; a heading must not keep
    // those looks.
    for (const char* c : {"cut", "drag-source", "hidden-item"}) gtk_widget_remove_css_class(child, c);
    gtk_list_item_set_selectable(list_item, FALSE);
    gtk_list_item_set_activatable(list_item, FALSE);
    gtk_widget_add_css_class(child, "group-rule");
    return;
  }
  if (object == nullptr || !TW_IS_FILE_ITEM(object)) return;
  auto* item = TW_FILE_ITEM(object);
  std::string text = item_column_text(column, item, s.exact_dates, s.owners->counts_items);
  gtk_inscription_set_text(GTK_INSCRIPTION(child), text.c_str());
  s.owners->apply_marks(child, item);
  // The count arrives later, so the callback holds the cell and the item weakly and keeps nothing
  // but the shared owners alive.
  if (column == Column::Size && s.owners->counts_items) {
    auto weak = std::make_shared<WeakObject<GtkWidget>>(child);
    auto owners = s.owners;
    auto weak_item = std::make_shared<WeakObject<TwFileItem>>(item);
    count_folder_items_task(item, [weak, owners, weak_item] {
      Ref<GtkWidget> cell = weak->lock();
      Ref<TwFileItem> it = weak_item->lock();
      if (!cell || !it) return;
      const OwnerEntry* entry = owners->entry_of_cell(cell.get());
      auto bound = entry != nullptr ? entry->bound_item() : std::nullopt;
      // Scrolling may have given the cell to another item before the count arrived; without this
      // test the count of one folder would appear in the row of another.
      if (!bound || bound->second.get() != it.get()) return;
      gtk_inscription_set_text(GTK_INSCRIPTION(cell.get()), item_column_text(Column::Size, it.get(), false, true).c_str());
    });
  }
  if (column == Column::GitStatus) {
    auto git = file_item::git_status(item);
    set_git_status_classes(child, git ? std::optional<int>(int(*git)) : std::nullopt);
  }
}

// Makes the factory for one column's cells and returns a reference that the caller owns. create()
// hands it over to the new column, while rebuild_column() releases it after setting it.
GtkListItemFactory* column_factory(TwDetailsView* view, Column column) {
  GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
  DetailsState& s = st(view);
  // A row is an item position unless grouped, where headings are rows too.
  auto grouped = s.grouped;
  auto rows = std::make_shared<const std::function<std::optional<std::uint32_t>(std::uint32_t)>>(
      [grouped](std::uint32_t row) -> std::optional<std::uint32_t> {
        // Looked up at each call rather than once, so a factory made before grouping was turned on
        // maps rows correctly afterwards.
        if (!*grouped) return row;
        return GroupedSelection::item_at_slot(grouped->get(), row);
      });
  if (column == Column::Name) {
    connect_file_cell_factory(GTK_SIGNAL_LIST_ITEM_FACTORY(factory), CellKind::DetailsRow, 16, s.owners, rows);
    if (s.model != nullptr) connect_expander_handlers(GTK_SIGNAL_LIST_ITEM_FACTORY(factory), s.model->tree_state());
    // The cells ask for no width of their own: in a narrow pane Name gives way before the
    // columns after it leave the view.
    return factory;
  }
  auto owners = s.owners;
  connect(factory, "setup", [owners, column, rows](GtkSignalListItemFactory*, GObject* object) {
    // A column view passes its column factories cells derived from GtkListItem, so another type
    // means the factory was attached to something else, and g_error ends the program.
    if (!GTK_IS_LIST_ITEM(object)) g_error("list factories receive list items");
    GtkWidget* inscription = cell_inscription_new();
    // A small natural width keeps long texts from asking for a wide column; what does not fit ends
    // in an ellipsis.
    gtk_inscription_set_nat_chars(GTK_INSCRIPTION(inscription), 4);
    gtk_inscription_set_text_overflow(GTK_INSCRIPTION(inscription), GTK_INSCRIPTION_OVERFLOW_ELLIPSIZE_END);
    if (column == Column::Size) gtk_inscription_set_xalign(GTK_INSCRIPTION(inscription), 1);
    gtk_widget_set_valign(inscription, GTK_ALIGN_CENTER);
    gtk_widget_add_css_class(inscription, "cell-dim");
    gtk_list_item_set_child(GTK_LIST_ITEM(object), inscription);
    // Registered with the row mapping so that the owners can find a cell's item later, as the
    // folder count in bind_text_cell() does through entry_of_cell().
    owners->register_cell(inscription, GTK_LIST_ITEM(object), rows);
    connect_cell_tooltip(inscription, owners, [column](TwFileItem* item) { return column_detail(column, item); }, true);
  }).release();
  // Held weakly because the view owns the column that owns this factory; a strong reference would
  // be a cycle and the view would not be freed.
  auto weak = std::make_shared<WeakObject<TwDetailsView>>(view);
  connect(factory, "bind", [weak, column](GtkSignalListItemFactory*, GObject* object) {
    if (!GTK_IS_LIST_ITEM(object)) g_error("list factories receive list items");
    if (Ref<TwDetailsView> v = weak->lock()) bind_text_cell(v.get(), GTK_LIST_ITEM(object), column);
  }).release();
  return factory;
}

// Joins the shown columns into one text for screen readers, such as "Type: Folder, Size: 12 KB".
// Name is skipped because it is the row's label, and blank values are skipped so that no title is
// read without a value.
std::string row_description(TwDetailsView* view, TwFileItem* item) {
  DetailsState& s = st(view);
  std::string out;
  // One walk over the columns in their order (rows bind by the hundred in a fling).
  GListModel* columns = gtk_column_view_get_columns(s.column_view);
  for (guint i = 0; i < g_list_model_get_n_items(columns); ++i) {
    Ref<GtkColumnViewColumn> c = adopt(GTK_COLUMN_VIEW_COLUMN(g_list_model_get_item(columns, i)));
    const std::optional<Column> kind = column_kind_of(c.get());
    if (!kind || *kind == Column::Name || !gtk_column_view_column_get_visible(c.get())) continue;
    const Column column = *kind;
    std::string text = item_column_text(column, item, s.exact_dates, s.owners->counts_items);
    // g_strstrip trims inside the copy and returns the same pointer, so the holder frees the block
    // that was allocated.
    GLibPtr<char> trimmed{g_strstrip(g_strdup(text.c_str()))};
    if (*trimmed == '\0') continue;
    if (!out.empty()) out += ", ";
    out += translate_format("{column}: {value}", {{"column", translate(kTitles[int(column)])}, {"value", trimmed.get()}});
  }
  return out;
}

// Headings span their whole row: after the columns changed they are laid out anew.
void reallocate_heading_spans(GtkWidget* widget) {
  // Goes down through the widget tree and stops at each file cell, which handles its own span.
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr; c = gtk_widget_get_next_sibling(c)) {
    if (TW_IS_FILE_CELL(c))
      file_cell::reallocate_heading_span(TW_FILE_CELL(c));
    else
      reallocate_heading_spans(c);
  }
}

// Rewrites the descriptions of the bound rows after the set, the order or the wording of the
// columns changed.
void refresh_row_descriptions(TwDetailsView* view) {
  DetailsState& s = st(view);
  // Rows that are gone are dropped first, so the references taken in the loop below are not null.
  std::erase_if(s.live_rows, [](const auto& entry) { return !entry.second.lock(); });
  for (const auto& [address, weak] : s.live_rows) {
    Ref<GtkColumnViewRow> row = weak.lock();
    gpointer item = gtk_column_view_row_get_item(row.get());
    // Group headings and rows without an item get an empty text, which also wipes what an earlier
    // item left there.
    std::string text = item != nullptr && TW_IS_FILE_ITEM(item) ? row_description(view, TW_FILE_ITEM(item)) : "";
    gtk_column_view_row_set_accessible_description(row.get(), text.c_str());
  }
}

// Gives rows, as opposed to cells, their label, description and selectability. Both handlers share
// the heading bindings, and they hold the view weakly because the column view owns the factory.
void setup_row_factory(TwDetailsView* view) {
  GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
  auto weak = std::make_shared<WeakObject<TwDetailsView>>(view);
  // A heading row reads its group's title; the binding goes with the row's next item.
  auto headings = std::make_shared<std::unordered_map<GtkColumnViewRow*, Ref<GBinding>>>();
  connect(factory, "bind", [weak, headings](GtkSignalListItemFactory*, GObject* object) {
    Ref<TwDetailsView> v = weak->lock();
    if (!v) return;
    auto* row = GTK_COLUMN_VIEW_ROW(object);
    // A row still bound to a heading's title would have its label overwritten whenever that title
    // changed, so the old binding goes before the new item is looked at.
    if (auto bound = headings->find(row); bound != headings->end()) {
      g_binding_unbind(bound->second.get());
      headings->erase(bound);
    }
    DetailsState& s = st(v.get());
    s.live_rows.insert_or_assign(row, WeakObject<GtkColumnViewRow>(row));
    gpointer item = gtk_column_view_row_get_item(row);
    if (item != nullptr && TW_IS_GROUP_SLOT(item)) {
      // Copies the title at once and follows it from then on, for instance when the group's text
      // changes. The map takes a reference of its own, because g_object_bind_property returns one
      // that belongs to the bound objects.
      GBinding* binding = g_object_bind_property(item, "text", row, "accessible-label", G_BINDING_SYNC_CREATE);
      headings->insert_or_assign(row, share(binding));
      gtk_column_view_row_set_selectable(row, FALSE);
      gtk_column_view_row_set_activatable(row, FALSE);
    }
    if (item == nullptr || !TW_IS_FILE_ITEM(item)) {
      gtk_column_view_row_set_accessible_description(row, "");
      return;
    }
    auto* file = TW_FILE_ITEM(item);
    gtk_column_view_row_set_accessible_label(row, file_item::shown_name(file, s.owners->shows_extensions()).c_str());
    s.owners->add_detail_row(row);
    // Set again for files, because the same row may have been a heading before.
    gtk_column_view_row_set_selectable(row, TRUE);
    gtk_column_view_row_set_activatable(row, TRUE);
    gtk_column_view_row_set_accessible_description(row, row_description(v.get(), file).c_str());
  }).release();
  connect(factory, "unbind", [weak, headings](GtkSignalListItemFactory*, GObject* object) {
    auto* row = GTK_COLUMN_VIEW_ROW(object);
    if (auto bound = headings->find(row); bound != headings->end()) {
      g_binding_unbind(bound->second.get());
      headings->erase(bound);
    }
    gtk_column_view_row_set_accessible_description(row, "");
    // Erased by address, so a later row allocated at the same place starts with an entry of its
    // own.
    if (Ref<TwDetailsView> v = weak->lock()) st(v.get()).live_rows.erase(row);
  }).release();
  gtk_column_view_set_row_factory(st(view).column_view, factory);
  g_object_unref(factory);
}

// Pairs the header's children with the columns by position. This is right only while the columns
// stand in the order of the enumeration, so create() calls it after appending them and before
// reorder_columns().
void read_column_titles(TwDetailsView* view) {
  DetailsState& s = st(view);
  GtkWidget* header = column_view_header(s.column_view);
  std::vector<GtkWidget*> children;
  for (GtkWidget* c = header ? gtk_widget_get_first_child(header) : nullptr; c != nullptr; c = gtk_widget_get_next_sibling(c))
    children.push_back(c);
  // The header is internal to GTK, so its shape is checked before it is relied on. When it
  // differs, the title list stays empty and the select-all box, the resizers and the title keys
  // have nothing to attach to; the rows still work.
  bool ok = children.size() == kDetailsColumnCount &&
            std::ranges::all_of(children, [](GtkWidget* c) {
              GtkWidget* first = gtk_widget_get_first_child(c);
              return first != nullptr && GTK_IS_BOX(first);
            });
  if (!ok) {
    g_warning("The column titles have an unexpected structure");
    return;
  }
  for (std::size_t i = 0; i < children.size(); ++i) s.titles.emplace_back(Column(i), children[i]);
  gtk_widget_add_css_class(children[0], "name-title");
  // An expanding column is given no less than its title asks for: a narrow pane squeezes Name
  // only to its least width and scrolls the columns past that.
  gtk_widget_set_size_request(children[0], int(kBounds[int(Column::Name)].min) + column_adjustment(Column::Name), -1);
}

// Finds the title by column, wherever it now stands; null when the titles could not be read.
GtkWidget* title_of(TwDetailsView* view, Column column) {
  for (auto& [c, w] : st(view).titles)
    if (c == column) return w;
  return nullptr;
}

// Sets the box from the selection of the base model. Of 10 items, 10 selected check it, 4 make it
// inconsistent and none clear it; an empty folder also leaves it clear, though zero of zero are
// selected.
void update_select_all(TwDetailsView* view) {
  DetailsState& s = st(view);
  if (s.select_all == nullptr) return;
  guint n = 0, selected = 0;
  if (s.base) {
    n = g_list_model_get_n_items(G_LIST_MODEL(s.base.get()));
    GtkBitset* set = gtk_selection_model_get_selection(s.base.get());
    selected = guint(gtk_bitset_get_size(set));
    gtk_bitset_unref(set);
  }
  bool active = n > 0 && selected >= n;
  // Changing the box emits "toggled", whose handler changes the selection; unblocked, showing the
  // state would alter it.
  g_signal_handler_block(s.select_all, s.select_all_toggled);
  gtk_check_button_set_active(GTK_CHECK_BUTTON(s.select_all), active);
  gtk_check_button_set_inconsistent(GTK_CHECK_BUTTON(s.select_all), !active && selected > 0);
  g_signal_handler_unblock(s.select_all, s.select_all_toggled);
}

// Puts the check box into the Name title's own box. Without that title or box nothing is added,
// and update_select_all() then returns at once.
void add_select_all(TwDetailsView* view) {
  DetailsState& s = st(view);
  GtkWidget* title = title_of(view, Column::Name);
  GtkWidget* box = title != nullptr ? gtk_widget_get_first_child(title) : nullptr;
  if (box == nullptr || !GTK_IS_BOX(box)) return;
  GtkWidget* check = gtk_check_button_new();
  gtk_widget_add_css_class(check, "item-check");
  gtk_widget_add_css_class(check, "select-all");
  gtk_widget_set_focusable(check, FALSE);
  gtk_widget_set_valign(check, GTK_ALIGN_CENTER);
  std::string text = translate("Select all");
  tw::set_tooltip_text(check, text.c_str());
  gtk_accessible_update_property(GTK_ACCESSIBLE(check), GTK_ACCESSIBLE_PROPERTY_LABEL, text.c_str(), -1);
  GtkGesture* claim = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(claim), GDK_BUTTON_PRIMARY);
  // The capture phase reaches the press before the title's gestures do.
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(claim), GTK_PHASE_CAPTURE);
  // The title would take the press as a sort click; the box keeps it.
  g_signal_connect(claim, "pressed", G_CALLBACK(+[](GtkGesture* g, int, double, double, gpointer data) {
                     gtk_gesture_set_state(g, GTK_EVENT_SEQUENCE_CLAIMED);
                     GtkCheckButton* box = GTK_CHECK_BUTTON(data);
                     // Claiming the press also keeps it from the check button's own click
                     // handling, so the box is switched here by hand, which emits "toggled".
                     gtk_check_button_set_active(box, !gtk_check_button_get_active(box));
                   }),
                   check);
  gtk_widget_add_controller(check, GTK_EVENT_CONTROLLER(claim));
  gtk_box_prepend(GTK_BOX(box), check);
  s.select_all = check;
  auto weak = std::make_shared<WeakObject<TwDetailsView>>(view);
  s.select_all_toggled = connect(check, "toggled", [weak](GtkCheckButton*) {
    Ref<TwDetailsView> v = weak->lock();
    if (!v) {
      g_debug("Failed to upgrade `view`");
      return;
    }
    DetailsState& ds = st(v.get());
    if (!ds.base) return;
    GtkBitset* set = gtk_selection_model_get_selection(ds.base.get());
    bool any = !gtk_bitset_is_empty(set);
    gtk_bitset_unref(set);
    // Decided by the selection, not by the state the box has just taken: with 3 of 10 selected a
    // click clears them, and the next click selects all 10.
    if (any)
      gtk_selection_model_unselect_all(ds.base.get());
    else
      gtk_selection_model_select_all(ds.base.get());
    // Writes the box once more from the selection, so it is right even when the model refused the
    // change and sent no signal.
    update_select_all(v.get());
  }).release();
}

// Takes a width without the column's adjustment, the same measure as the bounds, and clamps it so
// that the reported value lies within the reported range.
void set_title_accessible_value(GtkWidget* title, Column column, int width) {
  ColumnBounds b = kBounds[int(column)];
  int value = std::clamp(width, int(b.min), int(b.max));
  gtk_accessible_update_property(GTK_ACCESSIBLE(title), GTK_ACCESSIBLE_PROPERTY_VALUE_MIN, double(b.min),
                                 GTK_ACCESSIBLE_PROPERTY_VALUE_MAX, double(b.max),
                                 GTK_ACCESSIBLE_PROPERTY_VALUE_NOW, double(value), -1);
}

// The Size column's text as last measured, and what its column needs for it.
int size_text_width(TwDetailsView* view) {
  // Before the first allocation nothing has been stored, so the sample is measured on the spot.
  DetailsState& s = st(view);
  return s.size_text_width > 0 ? s.size_text_width : size_sample_width(view);
}

// A width given to a column (by a drag, a key, a set value or the settings) stays within the
// column's limits; Size also keeps room for its text.
void keep_within_limits(TwDetailsView* view, GtkColumnViewColumn* c, Column column) {
  const int fixed = gtk_column_view_column_get_fixed_width(c);
  // An expanding column has no fixed width and follows the space left over, so there is nothing to
  // limit.
  if (fixed < 0) return;
  if (gtk_column_view_column_get_expand(c)) gtk_column_view_column_set_expand(c, FALSE);
  const ColumnBounds b = kBounds[int(column)];
  const int adjustment = column_adjustment(column);
  // The bounds leave out the adjustment while the fixed width includes it, so it is added to both
  // ends.
  int least = int(b.min) + adjustment;
  // With a measured text of 106 the column is kept at 120 or more, whatever smaller minimum the
  // bounds give.
  if (column == Column::Size) least = std::max(least, size_text_width(view) + 14);
  // Large text can push the least width past the upper bound. std::clamp needs its lower limit no
  // higher than its upper one, so the upper one is raised along.
  const int most = std::max(int(b.max) + adjustment, least);
  const int kept = std::clamp(fixed, least, most);
  // This write notifies again and re-enters the handler; the second pass finds the width within
  // its limits and writes nothing, which ends the recursion.
  if (kept != fixed) gtk_column_view_column_set_fixed_width(c, kept);
}

// Uses the fixed width if there is one and the title's present width otherwise. Before the first
// layout both may be missing; the width is then 0 and is reported as the minimum.
void update_resizer_values(TwDetailsView* view, GtkWidget* title, TwResizerControl* resizer, Column column) {
  GtkColumnViewColumn* c = DetailsView::column_by_id(view, column);
  if (c == nullptr) return;
  const int fixed = gtk_column_view_column_get_fixed_width(c);
  int width = fixed >= 1 ? fixed : gtk_widget_get_width(title);
  width = width >= 1 ? std::max(0, width - column_adjustment(column)) : 0;
  const ColumnBounds b = kBounds[int(column)];
  gtk_accessible_update_property(GTK_ACCESSIBLE(resizer), GTK_ACCESSIBLE_PROPERTY_VALUE_MIN, double(b.min),
                                 GTK_ACCESSIBLE_PROPERTY_VALUE_MAX, double(b.max), GTK_ACCESSIBLE_PROPERTY_VALUE_NOW,
                                 double(std::clamp(width, int(b.min), int(b.max))), -1);
}

void update_resizer_of(TwDetailsView* view, Column column) {
  GtkWidget* title = title_of(view, column);
  for (auto& [c, resizer] : st(view).resizers)
    if (c == column && title != nullptr) update_resizer_values(view, title, resizer, column);
}

// The accessible face of each column's width, first in its title's box: a screen reader reads
// and sets the width there.
void add_column_resizers(TwDetailsView* view) {
  DetailsState& s = st(view);
  for (auto& [column, title] : s.titles) {
    GtkWidget* box = gtk_widget_get_first_child(title);
    // Titles without the expected box, or without a column, get no control and so no entry in the
    // resizer list.
    if (box == nullptr || !GTK_IS_BOX(box) || DetailsView::column_by_id(view, column) == nullptr) continue;
    TwResizerControl* control = ResizerControl::create();
    const std::string label = translate_format("Resize {name} column", {{"name", translate(kTitles[int(column)])}});
    gtk_accessible_update_property(GTK_ACCESSIBLE(control), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(),
                                   GTK_ACCESSIBLE_PROPERTY_ORIENTATION, GTK_ORIENTATION_VERTICAL, -1);
    gtk_box_prepend(GTK_BOX(box), GTK_WIDGET(control));
    auto weak = std::make_shared<WeakObject<TwDetailsView>>(view);
    const Column kind = column;
    // Runs when an assistive tool sets a value. The width is written without the program's flag,
    // so it is clamped, counted as the user's and reported like a drag.
    ResizerControl::set_value_handler(control, [weak, kind](double value) {
      Ref<TwDetailsView> v = weak->lock();
      if (!v) return g_debug("Failed to upgrade `view`");
      GtkColumnViewColumn* c = DetailsView::column_by_id(v.get(), kind);
      const std::optional<int> fixed = column_fixed_width_for(int(kind), value);
      if (c == nullptr || !fixed) return;
      gtk_column_view_column_set_expand(c, FALSE);
      gtk_column_view_column_set_fixed_width(c, *fixed);
    });
    // Read again on showing, because the value of a column without a fixed width comes from its
    // title's width, which may have changed in the meantime.
    connect(GTK_WIDGET(control), "map", [weak, kind](GtkWidget*) {
      if (Ref<TwDetailsView> v = weak->lock()) update_resizer_of(v.get(), kind);
    }).release();
    s.resizers.emplace_back(column, control);
    update_resizer_values(view, title, control, column);
  }
}


// A key on a focused column title: Enter and space sort by the column, Left and Right resize it
// by 10 pixels, Home fits it; true when taken. Modifiers make no difference.
bool title_key_pressed(TwDetailsView* view, DetailsColumn column, guint keyval) {
  switch (keyval) {
    case GDK_KEY_Return: case GDK_KEY_KP_Enter: case GDK_KEY_space: {
      // No sort at all counts as Name ascending.
      auto [order, sorted] = DetailsView::primary_sort(view);
      if (order == SortOrder::None) std::tie(order, sorted) = std::pair{SortOrder::Ascending, Column::Name};
      // A second Enter on an ascending column turns it descending, and a third makes it ascending
      // again. With no sort set, Enter on Name gives descending at once, while Enter on Size gives
      // ascending.
      if (sorted == column && order == SortOrder::Ascending) {
        DetailsView::sort_by(view, column, SortOrder::Descending);
      } else {
        DetailsView::sort_by(view, column, SortOrder::None);
        DetailsView::sort_by(view, column, SortOrder::Ascending);
      }
      return true;
    }
    // Ten pixels at a time, kept within the column's limits by resize_column_by(); at a limit the
    // key is still taken but changes nothing.
    case GDK_KEY_Left: case GDK_KEY_KP_Left: DetailsView::resize_column_by(view, column, -10); return true;
    case GDK_KEY_Right: case GDK_KEY_KP_Right: DetailsView::resize_column_by(view, column, 10); return true;
    case GDK_KEY_Home: case GDK_KEY_KP_Home: DetailsView::fit_column(view, column); return true;
    default: return false;
  }
}

// The column view keeps the focus out of its header, and its titles take keys only with the
// focus: Shift+Tab from the items opens the header to the focus and goes to the last title;
// once the focus leaves the header it is closed again, so the view focused as a whole and Tab
// from outside still land on the items.
void route_header_focus(TwDetailsView* view) {
  GtkWidget* header = column_view_header(st(view).column_view);
  if (header == nullptr) return;
  auto weak = std::make_shared<WeakObject<TwDetailsView>>(view);
  GtkEventController* keys = gtk_event_controller_key_new();
  // On the view in the capture phase, so that Shift+Tab is seen before the list moves its own
  // focus with it.
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  connect(keys, "key-pressed", [weak, header](GtkEventControllerKey*, guint keyval, guint, GdkModifierType state) -> gboolean {
    Ref<TwDetailsView> v = weak->lock();
    // Shift+Tab commonly arrives as its own key symbol, but may also come as Tab with Shift held.
    // With Control or Alt the key is left to others.
    if (!v || (keyval != GDK_KEY_ISO_Left_Tab && !(keyval == GDK_KEY_Tab && (state & GDK_SHIFT_MASK) != 0)) ||
        (state & (GDK_CONTROL_MASK | GDK_ALT_MASK)) != 0)
      return FALSE;
    GtkRoot* root = gtk_widget_get_root(header);
    GtkWidget* focus = root != nullptr ? gtk_root_get_focus(root) : nullptr;
    // Applies while the focus is among the items. Inside the header title_tab() does the moving,
    // and a focus outside the column view is none of this handler's business.
    if (focus == nullptr || !gtk_widget_is_ancestor(focus, GTK_WIDGET(st(v.get()).column_view)) ||
        focus == header || gtk_widget_is_ancestor(focus, header))
      return FALSE;
    GtkWidget* last = nullptr;
    // Walks the titles in their present order and keeps the last one shown, so the focus enters
    // the header at the end nearest to the items.
    for (auto [column, title] : DetailsView::header_titles(v.get()))
      if (GtkColumnViewColumn* c = DetailsView::column_by_id(v.get(), column);
          c != nullptr && gtk_column_view_column_get_visible(c) && gtk_widget_get_mapped(title))
        last = title;
    if (last == nullptr) return FALSE;
    // Must come before the grab, since a widget cannot take the focus while an ancestor refuses
    // it. If the grab fails, the header is closed again at once.
    gtk_widget_set_can_focus(header, TRUE);
    if (gtk_widget_grab_focus(last)) return TRUE;
    gtk_widget_set_can_focus(header, FALSE);
    return FALSE;
  }).release();
  gtk_widget_add_controller(GTK_WIDGET(view), keys);
  GtkEventController* focus = gtk_event_controller_focus_new();
  // "leave" comes when the focus leaves the header and its descendants altogether, so moving from
  // title to title does not close it.
  connect(focus, "leave", [header](GtkEventControllerFocus*) { gtk_widget_set_can_focus(header, FALSE); }).release();
  gtk_widget_add_controller(header, focus);
}

// Tab and Shift+Tab among the shown titles; Tab from the last one goes to the items.
gboolean title_tab(TwDetailsView* view, Column from, bool back) {
  // Collects the titles on screen in view order and notes where the focus is. Returning FALSE, as
  // for Shift+Tab on the first title, leaves the key to GTK's ordinary focus movement.
  std::vector<GtkWidget*> shown;
  std::size_t at = 0;
  for (auto [column, title] : DetailsView::header_titles(view))
    if (GtkColumnViewColumn* c = DetailsView::column_by_id(view, column);
        c != nullptr && gtk_column_view_column_get_visible(c) && gtk_widget_get_mapped(title)) {
      if (column == from) at = shown.size();
      shown.push_back(title);
    }
  if (shown.empty()) return FALSE;
  if (back) return at > 0 ? gboolean(gtk_widget_grab_focus(shown[at - 1])) : FALSE;
  if (at + 1 < shown.size()) return gboolean(gtk_widget_grab_focus(shown[at + 1]));
  // Past the last title the focus goes to the list of items, an internal child of the column view
  // that is searched for from the end.
  for (GtkWidget* w = gtk_widget_get_last_child(GTK_WIDGET(st(view).column_view)); w != nullptr; w = gtk_widget_get_prev_sibling(w))
    if (GTK_IS_LIST_VIEW(w)) return gboolean(gtk_widget_grab_focus(w));
  return FALSE;
}

// Makes the titles usable from the keyboard. Although each is focusable, the header above them
// decides whether the focus can get in at all.
void setup_title_keys(TwDetailsView* view) {
  route_header_focus(view);
  for (auto& [column, title] : st(view).titles) {
    // A title sorts when pressed: a screen reader offers it as a button. The role can change
    // only before the title is realized.
    if (!gtk_widget_get_realized(title)) g_object_set(title, "accessible-role", GTK_ACCESSIBLE_ROLE_BUTTON, nullptr);
    gtk_widget_set_focusable(title, TRUE);
    // A click on a title sorts and leaves the focus where it was, for instance on the item being
    // looked at.
    gtk_widget_set_focus_on_click(title, FALSE);
    std::string label = translate(kTitles[int(column)]);
    gtk_accessible_update_property(GTK_ACCESSIBLE(title), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
    set_title_accessible_value(title, column, int(DetailsView::current_column_width(view, column)));
    GtkEventController* keys = gtk_event_controller_key_new();
    auto weak = std::make_shared<WeakObject<TwDetailsView>>(view);
    Column c = column;
    connect(keys, "key-pressed", [weak, c](GtkEventControllerKey*, guint keyval, guint, GdkModifierType state) -> gboolean {
      Ref<TwDetailsView> v = weak->lock();
      if (!v) return FALSE;
      // Tab is handled apart from the other keys because its direction depends on Shift, while
      // title_key_pressed() ignores modifiers.
      if (keyval == GDK_KEY_Tab || keyval == GDK_KEY_ISO_Left_Tab) return title_tab(v.get(), c, keyval == GDK_KEY_ISO_Left_Tab || (state & GDK_SHIFT_MASK) != 0);
      return title_key_pressed(v.get(), c, keyval);
    }).release();
    gtk_widget_add_controller(title, keys);
  }
}

}  // namespace

// The limits are given without the column's adjustment; add it before comparing them with a GTK
// fixed width.
ColumnBounds column_bounds(DetailsColumn column) { return kBounds[int(column)]; }

// Returns the catalogue key, not the translated title.
const char* column_title(DetailsColumn column) { return kTitles[int(column)]; }

// Switches one optional column and tells listeners. A column switched on goes to the end: with
// Modified, Type and Size chosen, switching Type off and on again gives Modified, Size, Type.
void DetailsView::toggle_column(TwDetailsView* view, DetailsColumn column) {
  if (!is_choosable(column) || column == Column::Name) return;
  std::vector<DetailsColumn> chosen = st(view).chosen;
  auto it = std::ranges::find(chosen, column);
  if (it != chosen.end())
    chosen.erase(it);
  else
    chosen.push_back(column);
  set_chosen_columns(view, std::move(chosen));
  g_signal_emit_by_name(view, "columns-chosen");
}

void DetailsView::fit_all_columns(TwDetailsView* view) {
  for (DetailsColumn c : column_kinds_in_order(view))
    if (GtkColumnViewColumn* column = column_by_id(view, c); column && gtk_column_view_column_get_visible(column))
      fit_column(view, c);
}

// Takes x in the header's coordinates. The left edge belongs to a title and the right edge does
// not, so with titles from 0 to 200 and 200 to 300, x 200 hits the second. Past the last title the
// result is none.
std::optional<DetailsColumn> DetailsView::column_at(TwDetailsView* view, double x) {
  for (auto [column, title] : header_titles(view)) {
    if (!gtk_widget_get_visible(title)) continue;
    graphene_rect_t bounds;
    GtkWidget* header = gtk_widget_get_parent(title);
    if (!gtk_widget_compute_bounds(title, header, &bounds)) continue;
    if (x >= bounds.origin.x && x < bounds.origin.x + bounds.size.width) return column;
  }
  return std::nullopt;
}

// The order of the result is the fixed one written here, not the one on screen.
std::vector<DetailsColumn> DetailsView::visible_extra_columns(TwDetailsView* view) {
  std::vector<DetailsColumn> out;
  for (DetailsColumn c : {Column::Extension, Column::Owner, Column::Permissions, Column::Tags})
    if (GtkColumnViewColumn* column = column_by_id(view, c); column && gtk_column_view_column_get_visible(column))
      out.push_back(c);
  return out;
}

// Gives a column's slot in the stored widths, so renumbering would hand saved widths to other
// columns. Columns that stand in for each other share a slot: Date modified with Date deleted,
// Folder path with Original location. column_applies() lets through one of each pair in a given
// context.
std::size_t width_field(DetailsColumn column) {
  switch (column) {
    case Column::Name: return 0;
    case Column::Modified: case Column::Deleted: return 1;
    case Column::FolderPath: case Column::OriginalLocation: return 2;
    case Column::Type: return 3;
    case Column::Size: return 4;
    case Column::Created: return 5;
    case Column::Extension: return 6;
    case Column::Owner: return 7;
    case Column::Permissions: return 8;
    case Column::GitStatus: return 9;
    case Column::Tags: return 10;
  }
  return 0;
}

// The difference between a column's logical width, as stored and bounded, and the fixed width GTK
// is given.
int column_adjustment(DetailsColumn column) {
  return kColumnAdjustments[int(column)];
}

// Gives the width for a text scale, from the settings if stored there and from a default
// otherwise. None means the column has no width of its own and should expand, which is the case
// for Name without a stored width.
std::optional<std::uint32_t> width_for_column(DetailsColumn column, const std::optional<StoredColumnWidths>& widths,
                                              double f) {
  ColumnBounds b = kBounds[int(column)];
  if (widths) {
    if (const auto& stored = (*widths)[width_field(column)]) {
      // Limited first and scaled afterwards: a stored 200 at scale 1.5 becomes 300. The second
      // clamp keeps the conversion to an unsigned number defined.
      double w = std::round(f * std::clamp(*stored, b.min, b.max));
      return std::uint32_t(std::clamp(w, 0.0, 4294967295.0));
    }
  }
  // Defaults grow with the text but do not shrink: Type starts from 135 at scale 0.8 and from 270
  // at scale 2, before its bounds are applied.
  auto scaled = [&](double base, double factor) {
    return std::uint32_t(std::clamp<long>(round_half_away(base * std::max(factor, 1.0)), b.min, b.max));
  };
  switch (column) {
    case Column::Name: return std::nullopt;
    // Dates take four fifths of the scale, so they stay at 176 up to a scale of 1.25; at 1.5 the
    // factor is 1.2 and the width 211, bounds permitting.
    case Column::Modified: case Column::Deleted: case Column::Created: return scaled(176, f * 100 / 125);
    case Column::FolderPath: case Column::OriginalLocation: return scaled(330, f);
    case Column::Type: return scaled(135, f);
    // A floor rather than the final width: apply_column_widths() raises it to the measured size
    // text.
    case Column::Size: return 90;
    case Column::Extension: return scaled(90, f);
    case Column::Owner: case Column::Permissions: case Column::Tags: return scaled(110, f);
    case Column::GitStatus: return scaled(100, f);
  }
  return std::nullopt;
}

ColumnContext column_context_of(std::string_view address, bool searching) {
  if (searching) return ColumnContext::SearchResults;
  if (address.ends_with('/')) address.remove_suffix(1);
  return address == "trash://" ? ColumnContext::RecycleBin : ColumnContext::Folder;
}

// Decides whose width is saved in a context, which is not the same question as column_available():
// Date modified can be shown in the bin, yet there the shared slot belongs to Date deleted.
bool column_applies(DetailsColumn column, ColumnContext context) {
  if (context == ColumnContext::RecycleBin) return column != Column::Modified && column != Column::FolderPath;
  return column != Column::OriginalLocation && column != Column::Deleted;
}

// Columns are recognised by their id and not by position or title, as the user can move them and
// the titles are translated. A column without an id gives none.
std::optional<DetailsColumn> column_kind_of(GtkColumnViewColumn* column) {
  const char* id = gtk_column_view_column_get_id(column);
  if (id == nullptr) return std::nullopt;
  return column_from_id(id);
}

// The order of the steps matters: columns, then titles, then order and widths, and the handlers
// after that, so that the setup itself is not reported as the user's doing. The model is kept as a
// plain pointer and has to outlive its use by the view.
TwDetailsView* DetailsView::create(FolderModel& model, std::shared_ptr<CellOwners> owners) {
  auto* view = TW_DETAILS_VIEW(g_object_new(TW_TYPE_DETAILS_VIEW, nullptr));
  DetailsState& s = st(view);
  s.owners = std::move(owners);
  s.model = &model;
  s.today = local_today();
  model.tree_state()->register_view(GTK_WIDGET(s.column_view));
  // Makes columns for the other contexts too; they are later shown or hidden but not created or
  // removed.
  for (std::size_t i = 0; i < kDetailsColumnCount; ++i) {
    Column kind = Column(i);
    GtkListItemFactory* factory = column_factory(view, kind);
    GtkColumnViewColumn* column = gtk_column_view_column_new(translate(kTitles[i]).c_str(), factory);
    gtk_column_view_column_set_id(column, std::string(column_id(kind)).c_str());
    gtk_column_view_column_set_resizable(column, TRUE);
    GtkSorter* sorter = column_sorter_new(kind);
    gtk_column_view_column_set_sorter(column, sorter);
    g_object_unref(sorter);
    gtk_column_view_append_column(s.column_view, column);
    g_object_unref(column);
  }
  read_column_titles(view);
  // This equals the list the state starts with, so the call returns early. The order and the
  // visibility are therefore applied explicitly below.
  set_chosen_columns(view, {Column::Modified, Column::Type, Column::Size});
  reorder_columns(view);
  apply_column_widths(view, std::nullopt);
  apply_column_visibility(view);
  auto weak = std::make_shared<WeakObject<TwDetailsView>>(view);
  GListModel* columns = gtk_column_view_get_columns(s.column_view);
  for (guint i = 0; i < g_list_model_get_n_items(columns); ++i) {
    Ref<GtkColumnViewColumn> column = adopt(GTK_COLUMN_VIEW_COLUMN(g_list_model_get_item(columns, i)));
    // Hears of a width whoever set it. The limits come first, so the accessible values and the
    // heading spans below read the width that was finally kept.
    connect(column.get(), "notify::fixed-width", [weak](GtkColumnViewColumn* c, GParamSpec*) {
      Ref<TwDetailsView> v = weak->lock();
      if (!v) return;
      auto kind = column_kind_of(c);
      if (!kind) return;
      keep_within_limits(v.get(), c, *kind);
      if (GtkWidget* title = title_of(v.get(), *kind))
        set_title_accessible_value(title, *kind, int(DetailsView::current_column_width(v.get(), *kind)));
      update_resizer_of(v.get(), *kind);
      if (st(v.get()).grouped && *st(v.get()).grouped) reallocate_heading_spans(GTK_WIDGET(st(v.get()).column_view));
      // From here on the change counts as the user's: it is marked and the delayed report is
      // started. Widths written through set_fixed_width() stop here.
      if (st(v.get()).setting_widths) return;
      st(v.get()).user_widths.insert(width_field(*kind));
      schedule_columns_resized(v.get());
    }).release();
    connect(column.get(), "notify::visible", [weak](GtkColumnViewColumn*, GParamSpec*) {
      Ref<TwDetailsView> v = weak->lock();
      if (!v) return;
      refresh_row_descriptions(v.get());
      if (*st(v.get()).grouped) reallocate_heading_spans(GTK_WIDGET(st(v.get()).column_view));
    }).release();
  }
  if (GtkSorter* sorter = gtk_column_view_get_sorter(s.column_view)) {
    // Gives the model the column view's own sorter, so that a click on a title, which changes that
    // sorter, reaches the items.
    model.attach_column_sorter(sorter);
    connect(sorter, "changed", [weak](GtkSorter*, GtkSorterChange) {
      if (Ref<TwDetailsView> v = weak->lock()) {
        auto [order, column] = primary_sort(v.get());
        update_sort_marks(v.get(), order, column);
      }
    }).release();
  }
  // A header dragged to another place: the chosen order follows once the drag is done.
  connect(columns, "items-changed", [weak](GListModel*, guint, guint, guint) {
    Ref<TwDetailsView> v = weak->lock();
    // The reordering test comes first, so the program's own moves do not mark an adoption as
    // pending. The exchange then lets the first of several changes through and turns away the
    // rest.
    if (!v || st(v.get()).reordering || std::exchange(st(v.get()).adopt_pending, true)) return;
    auto* idle_weak = new WeakObject<TwDetailsView>(v.get());
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, [](gpointer data) -> gboolean {
      Ref<TwDetailsView> view = static_cast<WeakObject<TwDetailsView>*>(data)->lock();
      if (!view) {
        g_debug("Failed to upgrade `view`");
        return G_SOURCE_REMOVE;
      }
      // Cleared before adopting, so that a later drag can queue its own callback.
      st(view.get()).adopt_pending = false;
      DetailsView::adopt_column_order(view.get());
      return G_SOURCE_REMOVE;
    }, idle_weak, [](gpointer data) { delete static_cast<WeakObject<TwDetailsView>*>(data); });
  }).release();
  // The rows' descriptions name the columns in their shown order.
  connect(columns, "items-changed", [weak](GListModel*, guint, guint, guint) {
    if (Ref<TwDetailsView> v = weak->lock()) refresh_row_descriptions(v.get());
  }).release();
  add_select_all(view);
  // Comes after the select-all box because both are put first in Name's box; the later one ends up
  // in front.
  add_column_resizers(view);
  install_column_edges(view);
  setup_title_keys(view);
  connect(GTK_WIDGET(s.column_view), "map", [weak](GtkWidget*) {
    // Widths may have been set before the fonts in use were known, so on showing the Size column
    // is widened if its text needs it.
    if (Ref<TwDetailsView> v = weak->lock()) DetailsView::ensure_size_column_width(v.get());
  }).release();
  if (GtkWidget* header = column_view_header(s.column_view)) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(header), GTK_ACCESSIBLE_PROPERTY_LABEL, translate("Column headers").c_str(),
                                   GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, translate(kHeaderHelp).c_str(), -1);
  }
  gtk_accessible_update_property(GTK_ACCESSIBLE(s.column_view), GTK_ACCESSIBLE_PROPERTY_LABEL, translate("Items View").c_str(),
                                 GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                 translate("Folder contents \u2014 type a filename prefix to select").c_str(), -1);
  for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(s.column_view)); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (GTK_IS_LIST_VIEW(c)) {
      gtk_accessible_update_property(GTK_ACCESSIBLE(c), GTK_ACCESSIBLE_PROPERTY_LABEL, translate("Items View").c_str(), -1);
      break;
    }
  setup_row_factory(view);
  sort_by(view, Column::Name, SortOrder::Ascending);
  auto [order, column] = primary_sort(view);
  // Also needed for the titles that are not sorted by, since this gives them their help text.
  update_sort_marks(view, order, column);
  return view;
}

// Turns grouping on, off or to another key. An empty title function means no grouping, and a view
// that had none and gets none is left alone.
void DetailsView::set_group_titles(TwDetailsView* view, GroupTitles titles, CollapsedGroups collapsed) {
  DetailsState& s = st(view);
  bool had = bool(s.group_titles);
  s.group_titles = std::move(titles);
  s.collapsed = std::move(collapsed);
  if (*s.grouped && s.group_titles) {
    // A new group key: the shown model's titles read the folder's grouping, so laying it out
    // again keeps its anchor, hover and focus, and the rows keep their widgets.
    const std::optional<GroupSlots> layout = GroupedSelection::groups(s.grouped->get());
    GroupedSelection::lay_out(s.grouped->get(), layout ? layout->columns() : 1);
    return;
  }
  if (!had && !s.group_titles) return;
  Ref<GtkSelectionModel> base = s.base;
  // set_base_model() returns early for the model it already has, so the stored one is cleared
  // first; the local reference keeps the model alive meanwhile.
  s.base.reset();
  set_base_model(view, base.get());
}

// Replaces the items shown, wrapping them for headings if group titles are set. Null empties the
// view. The handlers of the old model go first, so it can no longer update the box for a list that
// is not shown.
void DetailsView::set_base_model(TwDetailsView* view, GtkSelectionModel* model) {
  DetailsState& s = st(view);
  if (s.base.get() == model) return;
  s.base_selection_changed.disconnect();
  s.base_items_changed.disconnect();
  s.base = share(model);
  *s.grouped = {};
  if (model != nullptr && s.group_titles)
    *s.grouped = adopt(GroupedSelection::create(model, s.group_titles, s.collapsed, 1, false));
  gtk_column_view_set_model(s.column_view, *s.grouped ? GTK_SELECTION_MODEL(s.grouped->get()) : model);
  widget_set_css_class(GTK_WIDGET(s.column_view), "grouped", bool(*s.grouped));
  if (model != nullptr) {
    auto weak = std::make_shared<WeakObject<TwDetailsView>>(view);
    // Listens to the base model and not to the wrapper, so the counts concern items alone.
    s.base_selection_changed = connect(model, "selection-changed", [weak](GtkSelectionModel*, guint, guint) {
      if (Ref<TwDetailsView> v = weak->lock()) update_select_all(v.get());
    });
    s.base_items_changed = connect(model, "items-changed", [weak](GListModel* list, guint, guint, guint) {
      Ref<TwDetailsView> v = weak->lock();
      if (!v) return;
      // Items that come or go change the ratio of selected to listed ones even when no selection
      // signal is sent.
      update_select_all(v.get());
      int visible = 0;
      for (Column c : column_kinds_in_order(v.get()))
        if (GtkColumnViewColumn* col = column_by_id(v.get(), c); col && gtk_column_view_column_get_visible(col)) ++visible;
      // The relation takes a signed int, so the count is capped before the conversion. Headings
      // are not in it, because the list is the base model.
      gtk_accessible_update_relation(GTK_ACCESSIBLE(st(v.get()).column_view), GTK_ACCESSIBLE_RELATION_ROW_COUNT,
                                     int(std::min<guint>(g_list_model_get_n_items(list), G_MAXINT32)),
                                     GTK_ACCESSIBLE_RELATION_COL_COUNT, visible, -1);
    });
  }
  update_select_all(view);
}

GtkColumnView* DetailsView::column_view(TwDetailsView* view) { return st(view).column_view; }
TwGroupedSelection* DetailsView::grouped_selection(TwDetailsView* view) { return st(view).grouped->get(); }

// Without grouping a row is its own item. With grouping the slot is looked up, and a row that
// stands for no item gives none.
std::optional<std::uint32_t> DetailsView::item_at_row(TwDetailsView* view, std::uint32_t row) {
  TwGroupedSelection* grouped = grouped_selection(view);
  if (grouped == nullptr) return row;
  return GroupedSelection::item_at_slot(grouped, row);
}

// The reverse mapping of item_at_row(): headings push items down, so the item's number alone would
// scroll to an earlier row. An item without a row leaves the view where it is.
void DetailsView::scroll_to_item(TwDetailsView* view, std::uint32_t item, GtkListScrollFlags flags) {
  std::optional<std::uint32_t> row = item;
  if (TwGroupedSelection* grouped = grouped_selection(view)) row = GroupedSelection::slot_of_item(grouped, item);
  if (row) gtk_column_view_scroll_to(st(view).column_view, *row, nullptr, flags, nullptr);
}

GtkScrolledWindow* DetailsView::scroller(TwDetailsView* view) { return GTK_SCROLLED_WINDOW(st(view).scroller); }
// Null when the Name title could not be read and no box was added.
GtkCheckButton* DetailsView::select_all(TwDetailsView* view) { return GTK_CHECK_BUTTON(st(view).select_all); }

// Asks the column view's sorter. When nothing is sorted the column returned is Name as a filler,
// so look at the order before using the column.
std::pair<SortOrder, DetailsColumn> DetailsView::primary_sort(TwDetailsView* view) {
  GtkSorter* sorter = gtk_column_view_get_sorter(st(view).column_view);
  if (sorter == nullptr || !GTK_IS_COLUMN_VIEW_SORTER(sorter)) return {SortOrder::None, Column::Name};
  GtkColumnViewColumn* primary = gtk_column_view_sorter_get_primary_sort_column(GTK_COLUMN_VIEW_SORTER(sorter));
  if (primary == nullptr) return {SortOrder::None, Column::Name};
  auto kind = column_kind_of(primary);
  if (!kind) return {SortOrder::None, Column::Name};
  bool descending = gtk_column_view_sorter_get_primary_sort_order(GTK_COLUMN_VIEW_SORTER(sorter)) == GTK_SORT_DESCENDING;
  return {descending ? SortOrder::Descending : SortOrder::Ascending, *kind};
}

// An order of None, or a column the view does not have, clears the sort.
void DetailsView::sort_by(TwDetailsView* view, DetailsColumn column, SortOrder order) {
  GtkColumnViewColumn* c = column_by_id(view, column);
  if (order == SortOrder::None || c == nullptr) {
    gtk_column_view_sort_by_column(st(view).column_view, nullptr, GTK_SORT_ASCENDING);
    return;
  }
  gtk_column_view_sort_by_column(st(view).column_view, c,
                                 order == SortOrder::Descending ? GTK_SORT_DESCENDING : GTK_SORT_ASCENDING);
}

// Returns a borrowed pointer, or null for an unknown column; keep a reference if the column might
// be taken out of the view.
GtkColumnViewColumn* DetailsView::column_by_id(TwDetailsView* view, DetailsColumn column) {
  GListModel* columns = gtk_column_view_get_columns(st(view).column_view);
  for (guint i = 0; i < g_list_model_get_n_items(columns); ++i) {
    Ref<GtkColumnViewColumn> c = adopt(GTK_COLUMN_VIEW_COLUMN(g_list_model_get_item(columns, i)));
    if (column_kind_of(c.get()) == column) return c.get();  // the view keeps its columns
  }
  return nullptr;
}

// In the order of the view, hidden columns included, so test the visibility where it matters.
std::vector<DetailsColumn> DetailsView::column_kinds_in_order(TwDetailsView* view) {
  std::vector<DetailsColumn> out;
  GListModel* columns = gtk_column_view_get_columns(st(view).column_view);
  for (guint i = 0; i < g_list_model_get_n_items(columns); ++i) {
    Ref<GtkColumnViewColumn> c = adopt(GTK_COLUMN_VIEW_COLUMN(g_list_model_get_item(columns, i)));
    if (auto kind = column_kind_of(c.get())) out.push_back(*kind);
  }
  return out;
}

// Matches the n-th column with the n-th child of the header as they stand now, which gives the
// titles in screen order. With fewer titles than columns the rest are left out.
std::vector<std::pair<DetailsColumn, GtkWidget*>> DetailsView::header_titles(TwDetailsView* view) {
  std::vector<std::pair<DetailsColumn, GtkWidget*>> out;
  GtkWidget* header = column_view_header(st(view).column_view);
  GtkWidget* title = header ? gtk_widget_get_first_child(header) : nullptr;
  for (DetailsColumn c : column_kinds_in_order(view)) {
    if (title == nullptr) break;
    out.emplace_back(c, title);
    title = gtk_widget_get_next_sibling(title);
  }
  return out;
}

// Works out visibility from the context, the chosen list and the narrow flag, leaving the chosen
// list as it is. With the default choice, a narrow folder shows Name and Size, a narrow search
// Name and Folder path, and a narrow bin Name, Original location and Size.
void DetailsView::apply_column_visibility(TwDetailsView* view) {
  DetailsState& s = st(view);
  auto chosen = [&](Column c) { return std::ranges::find(s.chosen, c) != s.chosen.end(); };
  ColumnContext ctx = s.context;
  bool narrow = s.narrow;
  for (std::size_t i = 0; i < kDetailsColumnCount; ++i) {
    Column c = Column(i);
    bool shown = false;
    switch (c) {
      case Column::Name: shown = true; break;
      case Column::Modified: shown = ctx != ColumnContext::SearchResults && chosen(c) && !narrow; break;
      case Column::FolderPath: shown = ctx == ColumnContext::SearchResults; break;
      case Column::OriginalLocation: shown = ctx == ColumnContext::RecycleBin; break;
      case Column::Deleted: shown = ctx == ColumnContext::RecycleBin && !narrow; break;
      case Column::Size: shown = chosen(c) && (!narrow || ctx != ColumnContext::SearchResults); break;
      case Column::GitStatus: shown = s.git_status_shown && ctx == ColumnContext::Folder && !narrow; break;
      case Column::Tags: shown = colour_tags_enabled() && chosen(c) && !narrow; break;
      default: shown = chosen(c) && !narrow; break;
    }
    GtkColumnViewColumn* column = column_by_id(view, c);
    // Written only when it differs, since a change of visibility makes the handler rewrite the
    // descriptions of the bound rows.
    if (column != nullptr && bool(gtk_column_view_column_get_visible(column)) != shown)
      gtk_column_view_column_set_visible(column, shown);
  }
}

// A new factory makes GTK set up and bind the column's cells again, which is how a changed setting
// reaches cells already on screen. The column takes its own reference, so the local one is
// released.
void DetailsView::rebuild_column(TwDetailsView* view, DetailsColumn column) {
  GtkColumnViewColumn* c = column_by_id(view, column);
  if (c == nullptr) return;
  GtkListItemFactory* factory = column_factory(view, column);
  gtk_column_view_column_set_factory(c, factory);
  g_object_unref(factory);
  refresh_row_descriptions(view);
}

void DetailsView::refresh_today(TwDetailsView* view) {
  DetailsState& s = st(view);
  std::optional<std::array<int, 3>> today = local_today();
  // Also equal when the clock could be read neither then nor now, so that case rebuilds nothing.
  if (today == s.today) return;
  // Stored even with exact dates on, where no cell depends on it; set_exact_dates() rebuilds the
  // cells itself when the wording changes.
  s.today = today;
  // "Today" and "Yesterday" are worded at bind: the cells already bound are made again.
  if (s.exact_dates) return;
  for (Column c : {Column::Modified, Column::Created, Column::Deleted}) rebuild_column(view, c);
}

void DetailsView::set_exact_dates(TwDetailsView* view, bool exact) {
  if (std::exchange(st(view).exact_dates, exact) == exact) return;
  for (Column c : {Column::Modified, Column::Created, Column::Deleted}) rebuild_column(view, c);
}

// Brings the titles in line with a sort: classes, spoken description and arrow. It works on the
// titles paired at creation, so hidden columns are updated as well.
void DetailsView::update_sort_marks(TwDetailsView* view, SortOrder order, DetailsColumn column) {
  for (auto& [c, title] : st(view).titles) {
    bool sorted = c == column && order != SortOrder::None;
    widget_set_css_class(title, "sort-ascending", sorted && order == SortOrder::Ascending);
    widget_set_css_class(title, "sort-descending", sorted && order == SortOrder::Descending);
    // Marks a sort that departs from Name ascending, the order a new view starts with.
    widget_set_css_class(title, "custom-sort", sorted && !(c == Column::Name && order == SortOrder::Ascending));
    std::string help = translate(kHeaderHelp);
    std::string description = !sorted ? help
                              : order == SortOrder::Ascending ? translate("Sorted ascending.") + " " + help
                                                              : translate("Sorted descending.") + " " + help;
    gtk_accessible_update_property(GTK_ACCESSIBLE(title), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, description.c_str(), -1);
    GtkWidget* box = gtk_widget_get_first_child(title);
    for (GtkWidget* w = box ? gtk_widget_get_first_child(box) : nullptr; w != nullptr; w = gtk_widget_get_next_sibling(w)) {
      // The title sorted by may shorten its label, as the arrow shares its box; the others keep
      // their full text.
      if (GTK_IS_LABEL(w)) gtk_label_set_ellipsize(GTK_LABEL(w), sorted ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_NONE);
      // The toolkit refreshes the arrow only of the columns a change names: a column sorted by
      // before (on another page) kept its arrow beside the new one.
      if (!sorted && std::string_view(gtk_widget_get_css_name(w)) == "sort-indicator") {
        gtk_widget_remove_css_class(w, "ascending");
        gtk_widget_remove_css_class(w, "descending");
      }
    }
  }
}

// Declared with the column menu, which offers only these; kept here with the column rules.
bool column_available(DetailsColumn column, ColumnContext context) {
  // Tells whether a kind of list can show the column at all, whatever the user chose.
  // set_column_context() uses it to decide whether a sort may stay.
  switch (column) {
    case Column::Modified: return context != ColumnContext::SearchResults;
    case Column::FolderPath: return context == ColumnContext::SearchResults;
    case Column::OriginalLocation: case Column::Deleted: return context == ColumnContext::RecycleBin;
    case Column::GitStatus: return context == ColumnContext::Folder;
    case Column::Tags: return colour_tags_enabled();
    default: return true;
  }
}

void DetailsView::set_column_context(TwDetailsView* view, ColumnContext context) {
  DetailsState& s = st(view);
  // Setting the same context again still re-checks the columns (colour tags may be off now).
  const ColumnContext previous = std::exchange(s.context, context);
  // A column that comes into view takes the width of the one it replaces.
  auto carry = [&](Column to, Column from) {
    GtkColumnViewColumn* target = column_by_id(view, to);
    GtkColumnViewColumn* source = column_by_id(view, from);
    if (target == nullptr || source == nullptr) return;
    // Goes through set_fixed_width(), so the carried width is not reported as the user's. A source
    // that expands has no width to carry, and the target keeps its own.
    if (const int width = gtk_column_view_column_get_fixed_width(source); width > 0) set_fixed_width(view, target, width, false);
  };
  // Date modified at 220 makes Date deleted 220 on entering the bin from a folder. Done before the
  // visibility changes, so the column appears at its carried width.
  if (previous == ColumnContext::Folder && context == ColumnContext::RecycleBin) carry(Column::Deleted, Column::Modified);
  else if (previous == ColumnContext::SearchResults && context == ColumnContext::RecycleBin)
    carry(Column::OriginalLocation, Column::FolderPath);
  else if (previous == ColumnContext::RecycleBin && context == ColumnContext::SearchResults)
    carry(Column::FolderPath, Column::OriginalLocation);
  apply_column_visibility(view);
  // Only a column that this kind of list cannot show gives up its sort: a column the user or a
  // narrow window hides keeps it, and a search keeps a sort by date modified.
  auto [order, column] = primary_sort(view);
  // A bin sorted by Date deleted falls back to Name ascending when a folder is opened, since the
  // column that would show the sort is gone.
  if (order != SortOrder::None && column != Column::Modified && !column_available(column, context))
    sort_by(view, Column::Name, SortOrder::Ascending);
}

ColumnContext DetailsView::column_context(TwDetailsView* view) { return st(view).context; }

void DetailsView::set_narrow(TwDetailsView* view, bool narrow) {
  // The chosen list is untouched, so widening the window brings the same columns back.
  if (std::exchange(st(view).narrow, narrow) != narrow) apply_column_visibility(view);
}

void DetailsView::set_git_status_shown(TwDetailsView* view, bool shown) {
  if (std::exchange(st(view).git_status_shown, shown) == shown) return;
  apply_column_visibility(view);
  // A withdrawn column cannot keep the sort: the view falls back to names.
  if (!shown && primary_sort(view).second == Column::GitStatus && primary_sort(view).first != SortOrder::None)
    sort_by(view, Column::Name, SortOrder::Ascending);
}

void DetailsView::set_tree_enabled(TwDetailsView* view, bool on) {
  DetailsState& s = st(view);
  // The state is read from the model and not kept here, so a model already in the wanted state
  // costs no rebuild.
  if (s.model == nullptr || s.model->tree_state()->expandable() == on) return;
  s.model->set_tree_enabled(on);
  // Name cells get or lose their expanders.
  rebuild_column(view, Column::Name);
}

// Stores the scale and moves nothing; the widths follow at the next apply_column_widths().
void DetailsView::set_text_scale(TwDetailsView* view, double scale) {
  st(view).text_scale = scale;
}
double DetailsView::text_scale(TwDetailsView* view) { return st(view).text_scale; }
int DetailsView::size_kept_width(TwDetailsView* view) { return size_sample_width(view); }
void DetailsView::cancel_pending_column_widths(TwDetailsView* view) { cancel_columns_resized(view); }

// The flag lives in the shared owners, where the binding code reads it. Rebuilding the column
// makes bound Size cells ask for their counts or drop them.
void DetailsView::set_counts_items(TwDetailsView* view, bool counts) {
  DetailsState& s = st(view);
  if (s.owners->counts_items == counts) return;
  s.owners->counts_items = counts;
  rebuild_column(view, Column::Size);
}

// Cleans the list before use: Name, Size, Size, Git status, Type becomes Size, Type. Duplicates
// keep their first place, and a leading Name is dropped because its absence already means first.
// Emits no signal.
void DetailsView::set_chosen_columns(TwDetailsView* view, std::vector<DetailsColumn> columns) {
  std::vector<DetailsColumn> chosen;
  for (DetailsColumn c : columns)
    if (is_choosable(c) && std::ranges::find(chosen, c) == chosen.end()) chosen.push_back(c);
  if (!chosen.empty() && chosen.front() == Column::Name) chosen.erase(chosen.begin());
  if (chosen == st(view).chosen) return;
  st(view).chosen = std::move(chosen);
  reorder_columns(view);
  apply_column_visibility(view);
}

// Moves the columns into the chosen order, with the remaining ones behind. Modified, Type, Size
// gives Name, the three location columns, Modified, Type, Size and then the rest in the order of
// the enumeration.
void DetailsView::reorder_columns(TwDetailsView* view) {
  DetailsState& s = st(view);
  bool was = std::exchange(s.reordering, true);
  constexpr Column kLocations[] = {Column::FolderPath, Column::OriginalLocation, Column::Deleted};
  std::vector<Column> order;
  auto add = [&](Column c) {
    // Lets the loops below offer a column twice without placing it twice.
    if (std::ranges::find(order, c) != order.end()) return;
    order.push_back(c);
    // These columns belong to the bin or a search and cannot be chosen, so they travel directly
    // behind Name.
    if (c == Column::Name) order.insert(order.end(), std::begin(kLocations), std::end(kLocations));
  };
  if (std::ranges::find(s.chosen, Column::Name) == s.chosen.end()) add(Column::Name);
  for (Column c : s.chosen) add(c);
  for (std::size_t i = 0; i < kDetailsColumnCount; ++i) add(Column(i));
  GListModel* columns = gtk_column_view_get_columns(s.column_view);
  for (guint p = 0; p < order.size(); ++p) {
    Ref<GtkColumnViewColumn> at = adopt(GTK_COLUMN_VIEW_COLUMN(g_list_model_get_item(columns, p)));
    // The places left of p are already right, so a wrong column here is replaced by one from
    // further right. Skipping the right ones avoids needless moves, each of which would notify the
    // listeners.
    if (at && column_kind_of(at.get()) == order[p]) continue;
    if (GtkColumnViewColumn* c = column_by_id(view, order[p])) gtk_column_view_insert_column(s.column_view, p, c);
  }
  s.reordering = was;
}

// Reads the chosen order back from the view after a drag. Hidden columns keep their part in it,
// because the view's order includes them.
void DetailsView::adopt_column_order(TwDetailsView* view) {
  DetailsState& s = st(view);
  std::vector<Column> old = s.chosen;
  std::vector<Column> next;
  for (Column c : column_kinds_in_order(view))
    if (std::ranges::find(old, c) != old.end()) next.push_back(c);
  if (!next.empty() && next.front() == Column::Name) next.erase(next.begin());
  s.chosen = next;
  // Puts the columns back under the rules after the drag. With Modified, Type, Size chosen,
  // dropping Size before Name gives Size, Modified, Type, and Name returns to the front because
  // the list did not hold it.
  reorder_columns(view);
  if (next != old) g_signal_emit_by_name(view, "columns-chosen");
}

const std::vector<DetailsColumn>& DetailsView::chosen_columns(TwDetailsView* view) { return st(view).chosen; }

// Sets the widths from the settings or the defaults, for hidden columns as well. Call it again
// after a change of the text scale, since the scale is read here.
void DetailsView::apply_column_widths(TwDetailsView* view, const std::optional<StoredColumnWidths>& widths) {
  DetailsState& s = st(view);
  int sample = size_sample_width(view);
  double f = scale_of(view);
  s.user_widths.clear();
  for (std::size_t i = 0; i < kDetailsColumnCount; ++i) {
    Column c = Column(i);
    GtkColumnViewColumn* column = column_by_id(view, c);
    if (column == nullptr) continue;
    std::optional<std::uint32_t> w = width_for_column(c, widths, f);
    bool stored = widths && (*widths)[width_field(c)].has_value();
    if (stored) s.user_widths.insert(width_field(c));
    if (c == Column::Name) {
      // Here the width is present, as a stored one is never turned into none. A stored 300 at
      // scale 1 is set as 302.
      if (stored)
        set_fixed_width(view, column, int(*w) + 2, false);
      else if (s.name_fixed_width)
        set_fixed_width(view, column, name_fixed_width_for(f), false);
      else
        set_fixed_width(view, column, -1, true);
    } else if (c == Column::Size) {
      // The text has the last word: a sample of 106 against a width of 90 gives 120.
      set_fixed_width(view, column, std::max(sample, int(*w)) + 14, false);
    } else if (w) {
      set_fixed_width(view, column, int(*w), false);
    } else {
      set_fixed_width(view, column, -1, true);
    }
  }
  // A report still waiting from an earlier drag would have the widths just applied saved as the
  // user's.
  cancel_columns_resized(view);
}

// The reverse of applying: takes off the adjustment and the scale. A fixed width of 302 with an
// adjustment of 2 at scale 1.5 is saved as 200, so the settings do not depend on the text size.
std::vector<std::pair<std::size_t, std::uint32_t>> DetailsView::column_widths_to_save(TwDetailsView* view) {
  DetailsState& s = st(view);
  std::vector<std::pair<std::size_t, std::uint32_t>> out;
  double f = scale_of(view);
  for (std::size_t i = 0; i < kDetailsColumnCount; ++i) {
    Column c = Column(i);
    GtkColumnViewColumn* column = column_by_id(view, c);
    // Hidden columns too: a column shown later keeps the width it had.
    if (column == nullptr || !column_applies(c, s.context)) continue;
    const int fixed = gtk_column_view_column_get_fixed_width(column);
    // An expanding column has no width of its own and is left out, so it goes on expanding next
    // time.
    if (fixed <= 0) continue;
    double logical = std::max(0, fixed - column_adjustment(c)) / f;
    out.emplace_back(width_field(c), std::uint32_t(round_half_away(logical)));
  }
  return out;
}

// Answers without the adjustment, from the best source there is: the fixed width, then the title's
// width on screen, then the default at scale 1. Name has no default and falls back to its minimum.
std::uint32_t DetailsView::current_column_width(TwDetailsView* view, DetailsColumn column) {
  GtkColumnViewColumn* c = column_by_id(view, column);
  int adjustment = column_adjustment(column);
  if (c != nullptr) {
    int fixed = gtk_column_view_column_get_fixed_width(c);
    if (fixed > 0) return std::uint32_t(std::max(0, fixed - adjustment));
    if (GtkWidget* title = title_of(view, column); title != nullptr && gtk_widget_get_width(title) > 0)
      return std::uint32_t(std::max(0, gtk_widget_get_width(title) - adjustment));
  }
  if (auto w = width_for_column(column, std::nullopt, 1.0)) return *w;
  return kBounds[int(column)].min;
}

void DetailsView::resize_column_by(TwDetailsView* view, DetailsColumn column, int pixels) {
  GtkColumnViewColumn* c = column_by_id(view, column);
  if (c == nullptr) return;
  ColumnBounds b = kBounds[int(column)];
  int adjustment = column_adjustment(column);
  int current = int(current_column_width(view, column));
  int next = std::clamp(current + pixels, int(b.min), int(b.max));
  // At a limit nothing is written, so the column does not count as resized and no report starts.
  if (next == current) return;
  gtk_column_view_column_set_expand(c, FALSE);
  // An expanding column starts from its width on screen: shown at a logical 400, a step of 10
  // fixes it at 410 plus the adjustment. Written without the program's flag, it is reported like a
  // drag.
  gtk_column_view_column_set_fixed_width(c, next + adjustment);
}

// Sets the width that the listed texts and the title need. It measures texts from the model and
// not the cells, so rows scrolled out of view count too.
void DetailsView::fit_column(TwDetailsView* view, DetailsColumn column) {
  DetailsState& s = st(view);
  GtkColumnViewColumn* c = column_by_id(view, column);
  if (c == nullptr) return;
  // The widest text among the first rows shown (headings skipped).
  int widest = 0;
  GListModel* list = gtk_column_view_get_model(s.column_view) != nullptr
                         ? G_LIST_MODEL(gtk_column_view_get_model(s.column_view))
                         : nullptr;
  // Bounds the time spent in a large folder. The 2000 are rows, so skipped headings use up part of
  // them.
  guint n = list ? std::min<guint>(g_list_model_get_n_items(list), 2000) : 0;
  Ref<PangoLayout> layout = adopt(gtk_widget_create_pango_layout(GTK_WIDGET(s.column_view), nullptr));
  for (guint i = 0; i < n; ++i) {
    Ref<GObject> item = adopt(G_OBJECT(g_list_model_get_item(list, i)));
    // In a tree the list holds row objects that wrap the items. Both getters return a reference of
    // their own, which is adopted here, and the item is fetched before the wrapper is let go.
    if (GTK_IS_TREE_LIST_ROW(item.get())) item = adopt(G_OBJECT(gtk_tree_list_row_get_item(GTK_TREE_LIST_ROW(item.get()))));
    if (!item || !TW_IS_FILE_ITEM(item.get())) continue;
    auto* file = TW_FILE_ITEM(item.get());
    const std::string text = item_column_text(column, file, s.exact_dates, s.owners->counts_items);
    pango_layout_set_text(layout.get(), text.c_str(), -1);
    int w = 0;
    pango_layout_get_pixel_size(layout.get(), &w, nullptr);
    widest = std::max(widest, w);
  }
  // The check box, and the tree's expander when folders expand, stand before the name.
  double wanted = widest;
  if (column == Column::Name && !s.owners->hides_item_checks())
    wanted += s.model != nullptr && s.model->tree_state()->expandable() ? 43 : 27;
  // Room around the text. For a name of 200 pixels with check boxes and expanders this makes 200 +
  // 43 + 64 = 307; for a type of the same length it is 230.
  wanted += column == Column::Name ? 64 : 30;
  ColumnBounds b = kBounds[int(column)];
  const int adjustment = column_adjustment(column);
  int fitted = std::clamp(int(std::ceil(wanted)), int(b.min), int(b.max)) + adjustment;
  // The title needs room too.
  for (auto& [kind, title] : s.titles) {
    if (kind != column) continue;
    GtkWidget* box = gtk_widget_get_first_child(title);
    int natural = 0;
    if (box != nullptr) gtk_widget_measure(box, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &natural, nullptr, nullptr);
    graphene_rect_t bounds;
    if (gtk_widget_compute_bounds(title, title, &bounds)) {
      // The bounds include the title's padding and border while its width does not, so the
      // difference is what the frame adds to the box.
      const int frame = int(std::ceil(double(bounds.size.width) - gtk_widget_get_width(title)));
      if (frame > 0) natural += frame;
    }
    // Widens for the title but still within the bounds. The adjustment comes off before the clamp
    // and is added again after it, as the bounds do not include it.
    if (natural > fitted) fitted = adjustment + std::clamp(natural - adjustment, int(b.min), int(b.max));
    break;
  }
  gtk_column_view_column_set_expand(c, FALSE);
  gtk_column_view_column_set_fixed_width(c, fitted);
}

// The width of a Name column that does not expand: 386 at scale 1.5. Written as "not above zero",
// the test also catches NaN, and 258 is the width for scale 1. The cap leaves room for the 2 added
// at the end.
int name_fixed_width_for(double scale) {
  if (!(scale > 0)) return 258;
  return int(std::clamp<double>(round_half_away(256 * scale), 0, G_MAXINT32 - 2)) + 2;
}

// Widens the column and does not narrow it, so a generous width is kept. An expanding column
// reports -1 and is passed over.
void DetailsView::ensure_size_column_width(TwDetailsView* view) {
  GtkColumnViewColumn* c = column_by_id(view, Column::Size);
  if (c == nullptr) return;
  const int fixed = gtk_column_view_column_get_fixed_width(c);
  const int wanted = size_text_width(view) + 14;
  if (fixed >= 0 && fixed < wanted) set_fixed_width(view, c, wanted, false);
}

// Follows a change of the size text, given the width it had before. If the text goes from 106 to
// 140, a column at the default 120 becomes 154; one set to 200 stays, and one set to 130 is
// widened to 154. A user's width that happens to equal the default is treated as the default.
void DetailsView::refit_size_column(TwDetailsView* view, int previous) {
  GtkColumnViewColumn* c = column_by_id(view, Column::Size);
  if (c == nullptr) return;
  const int fixed = gtk_column_view_column_get_fixed_width(c);
  // A width the column had by default follows its text; one the user gave only keeps room for it.
  if (fixed >= 0 && fixed == std::max(previous, 90) + 14) {
    set_fixed_width(view, c, std::max(size_text_width(view), 90) + 14, false);
    cancel_columns_resized(view);
    return;
  }
  ensure_size_column_width(view);
}

// Switches Name between expanding and its default fixed width, and leaves a width of the user's
// alone both ways: switching on touches a Name that still expands, switching off one that still
// has the default width.
void DetailsView::set_name_fixed_width(TwDetailsView* view, bool on) {
  DetailsState& s = st(view);
  if (std::exchange(s.name_fixed_width, on) == on) return;
  GtkColumnViewColumn* name = column_by_id(view, Column::Name);
  if (name == nullptr) return;
  // The scale is passed as stored; an unset 0 gives the same 258 as scale 1.
  const int width = name_fixed_width_for(s.text_scale);
  if (on && gtk_column_view_column_get_expand(name))
    set_fixed_width(view, name, width, false);
  else if (!on && gtk_column_view_column_get_fixed_width(name) == width)
    set_fixed_width(view, name, -1, true);
  cancel_columns_resized(view);
}

void details_view_allocated(TwDetailsView* view) {
  DetailsState& s = st(view);
  if (s.column_view == nullptr) return;
  const int sample = size_sample_width(view);
  // Most allocations end here, and so does the one that follows a refit, which keeps layout and
  // refit from chasing each other.
  if (sample == s.size_text_width) return;
  const int previous = std::exchange(s.size_text_width, sample);
  struct Refit {
    WeakObject<TwDetailsView> view;
    int previous;
  };
  // Waits until the layout is over before changing a width. The old measurement travels with the
  // callback because the state already holds the new one, and refit_size_column() needs the old to
  // recognise a default width.
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, +[](gpointer data) -> gboolean {
    auto* r = static_cast<Refit*>(data);
    if (Ref<TwDetailsView> v = r->view.lock()) DetailsView::refit_size_column(v.get(), r->previous);
    return G_SOURCE_REMOVE;
  }, new Refit{WeakObject<TwDetailsView>(view), previous}, +[](gpointer data) { delete static_cast<Refit*>(data); });
}

}  // namespace tw
