/*
 * Puts a month heading above a scrolled canvas of photos and lays a timeline over the scroller's
 * end. Scrolling and page size changes ask the canvas for a sync, and the listener added in the
 * constructor refreshes heading and timeline from the canvas's layout and model. The timeline is
 * made on first need; its callbacks move the scroller's adjustment or the hovered month's label. A
 * seek thus comes back as a value change, which asks for the next sync and so moves the thumb.
 * Widgets reach each other through weak references, so no callback keeps one alive.
 */
#include "tw-app/gallery/gallery_view.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "tw-app/folder_view/icon_size.hpp"
#include "tw-app/folder_view/item.hpp"
#include "tw-app/gallery/gallery_loading.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/format/calendar_names.hpp"
#include "tw-core/format/local_time_zone.hpp"
#include "tw-core/i18n/catalogue.hpp"

// Adds a type of its own to GtkBox but no state; GalleryView keeps the pointers to the widgets
// inside.
struct _TwGalleryView {
  GtkBox parent_instance;
};

G_DEFINE_FINAL_TYPE(TwGalleryView, tw_gallery_view, GTK_TYPE_BOX)

static void tw_gallery_view_init(TwGalleryView*) {}
static void tw_gallery_view_class_init(TwGalleryViewClass*) {}

namespace tw {

GalleryTileSize gallery_tile_size(std::uint8_t icon_size) {
  // g_error ends the program, so callers must pass a checked index: 13 is accepted, 14 is not.
  if (icon_size > 13) g_error("an icon size index is at most 13");
  // The views' own snapping to the named sizes, and the gallery's row height for each.
  return {nearest_named_size(icon_size), gallery_row_height(icon_size)};
}

std::optional<std::string> format_month_year(GDateTime* local) {
  if (local == nullptr) return std::nullopt;
  // %OB is the month name as it stands without a day, which differs from %B in some languages. The
  // pattern is translated so that a language can order month and year its own way.
  return format_calendar_pattern(local, translate("%OB %Y"));
}

namespace {

// A photo date in local time; null without one or when it does not convert.
GDateTime* local_date_time(std::optional<std::int64_t> date) {
  if (!date) return nullptr;
  GDateTime* utc = g_date_time_new_from_unix_utc(*date);
  // GDateTime covers the years 1 to 9999, so a time outside them gives null.
  if (utc == nullptr) return nullptr;
  GDateTime* local = g_date_time_to_timezone(utc, cached_local_time_zone());
  g_date_time_unref(utc);
  // The caller owns this reference and must unref it.
  return local;
}

}  // namespace

std::optional<std::string> month_label(std::optional<std::int64_t> date) {
  GDateTime* local = local_date_time(date);
  if (local == nullptr) return std::nullopt;
  std::optional<std::string> text = format_month_year(local);
  g_date_time_unref(local);
  return text;
}

// "May 2024" and "March 2024" give both names joined by a dash, two equal months give the name
// once, one known month stands alone, and none gives an empty text.
std::string gallery_heading_text(const std::optional<std::string>& first, const std::optional<std::string>& last) {
  if (!first) return last.value_or(std::string());
  if (last && *last != *first) return *first + " \u2013 " + *last;
  return *first;
}

std::vector<ScrubberMark> timeline_marks(const std::vector<RowMark>& rows) {
  std::vector<ScrubberMark> marks;
  marks.reserve(rows.size());
  for (const RowMark& row : rows) {
    // std::clamp passes NaN through, so it is replaced first.
    const double fraction = std::isnan(row.fraction) ? 0.0 : std::clamp(row.fraction, 0.0, 1.0);
    ScrubberMark mark;
    // Positions are whole thousandths of the scroll range: a fraction of 0.1234 becomes 123.
    mark.position = static_cast<std::uint32_t>(std::clamp(round_to_i32(fraction * 1000), 0, 1000));
    // A row without a usable date still gets its mark, with no label and has_date unset, so marks
    // and rows stay one to one.
    if (GDateTime* local = local_date_time(row.date)) {
      mark.label = format_month_year(local);
      mark.has_date = true;
      mark.year = g_date_time_get_year(local);
      g_date_time_unref(local);
    }
    marks.push_back(std::move(mark));
  }
  return marks;
}

namespace {

std::optional<std::int32_t> local_year(std::optional<std::int64_t> date) {
  GDateTime* local = local_date_time(date);
  if (local == nullptr) return std::nullopt;
  const std::int32_t year = g_date_time_get_year(local);
  g_date_time_unref(local);
  return year;
}

std::optional<std::int64_t> photo_date_at(GtkSelectionModel* model, std::size_t position) {
  // List positions have 32 bits; without this check 4294967296 would wrap to 0 and read the first
  // photo.
  if (model == nullptr || position > G_MAXUINT32) return std::nullopt;
  // g_list_model_get_item returns a reference of our own, which adopt releases, and null past the
  // end, which gives no date.
  Ref<GObject> object = adopt(static_cast<GObject*>(g_list_model_get_item(G_LIST_MODEL(model), guint(position))));
  if (!object || !TW_IS_FILE_ITEM(object.get())) return std::nullopt;
  return photo_date(file_item::entry(TW_FILE_ITEM(object.get())).entry);
}

// Keys under which the overlay keeps the timeline and its month label; built_scrubber and
// hovered_month read them back.
constexpr const char* kTimeline = "tw-gallery-timeline";
constexpr const char* kHoveredMonth = "tw-gallery-hovered-month";

TwGalleryScrubber* made_timeline(GtkWidget* overlay);

// The timeline of the whole layout: a mark per row, and one more where a year begins inside a row.
// The scrubber is made the first time it has something to show.
void sync_timeline(TwGalleryCanvas* canvas, GtkWidget* overlay) {
  GtkAdjustment* adjustment = gallery_canvas::listing(canvas)->vertical_adjustment();
  if (adjustment == nullptr) return;
  const double scrollable = gtk_adjustment_get_upper(adjustment) - gtk_adjustment_get_page_size(adjustment);
  // At least 1, so the division below is defined. With content of 3000 and a page of 1000 the
  // range is 2000: a row at 500 gets 0.25, and one at 2600 is capped at 1.
  const double range = std::max(scrollable, 1.0);
  const JustifiedLayout& laid = gallery_canvas::layout(canvas);
  TwGalleryScrubber* scrubber = GalleryView::built_scrubber(overlay);
  // Leaves before the walk over all photos when there is nothing to scroll. An existing scrubber
  // has to go on, so that it is hidden and its margin given back.
  if (scrubber == nullptr && scrollable <= 0) return;
  GtkSelectionModel* model = gallery_canvas::model(canvas);
  const std::size_t count = model != nullptr ? g_list_model_get_n_items(G_LIST_MODEL(model)) : 0;
  std::vector<RowMark> rows;
  for (std::size_t r = 0; r < laid.rows.size(); ++r) {
    const JustifiedRow& row = laid.rows[r];
    const double fraction = std::min(row.y / range, 1.0);
    const std::optional<std::int64_t> first = photo_date_at(model, row.start);
    rows.push_back({fraction, first});
    std::optional<std::int32_t> year = local_year(first);
    // A row ends where the next one starts, and the last one at the end of the model.
    const std::size_t end = r + 1 < laid.rows.size() ? laid.rows[r + 1].start : count;
    for (std::size_t p = row.start + 1; p < end; ++p) {
      const std::optional<std::int64_t> date = photo_date_at(model, p);
      const std::optional<std::int32_t> photo_year = local_year(date);
      // Photos without a date are skipped and leave `year` as it was. A row with the years 2024,
      // 2024, 2023, 2023 gets two marks at the same fraction, for its first and its third photo.
      // If the first photo has no date, the first dated one adds the extra mark.
      if (!photo_year || photo_year == year) continue;
      rows.push_back({fraction, date});
      year = photo_year;
    }
  }
  std::vector<ScrubberMark> marks = timeline_marks(rows);
  // A single mark or content that fits the page leaves nothing to navigate.
  const bool shown = marks.size() > 1 && scrollable > 0;
  if (scrubber == nullptr && !shown) return;
  if (scrubber == nullptr) scrubber = made_timeline(overlay);
  GalleryScrubber& timeline = GalleryScrubber::of(scrubber);
  const double value = gtk_adjustment_get_value(adjustment);
  const double fraction = scrollable > 0 ? std::clamp(value / scrollable, 0.0, 1.0) : 0.0;
  // Has to come before the measuring below, because GTK measures a hidden widget as 0.
  gtk_widget_set_visible(GTK_WIDGET(scrubber), shown);
  // The photos keep clear of the timeline: the scroller leaves its width free at the end.
  int beside = 0;
  if (shown) gtk_widget_measure(GTK_WIDGET(scrubber), GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &beside, nullptr, nullptr);
  // When the timeline is hidden, `beside` is 0 and the photos get the full width back. The margin
  // is written only when it differs, as it changes the width the canvas is laid out in.
  if (GtkWidget* scroller = gtk_overlay_get_child(GTK_OVERLAY(overlay)); gtk_widget_get_margin_end(scroller) != beside)
    gtk_widget_set_margin_end(scroller, beside);
  timeline.set_marks(std::move(marks), fraction);
  // mark_at searches the marks stored by the call above, so the order matters; `marks` itself has
  // been moved from.
  const std::optional<std::size_t> at = timeline.mark_at(fraction);
  const std::string text = at && timeline.marks()[*at].label ? *timeline.marks()[*at].label : std::string();
  // Assistive technology gets the position as a percentage with the month as its text. The
  // arguments are variadic, so the numbers must be doubles already, and -1 ends the list.
  gtk_accessible_update_property(GTK_ACCESSIBLE(scrubber), GTK_ACCESSIBLE_PROPERTY_VALUE_MIN, 0.0,
                                 GTK_ACCESSIBLE_PROPERTY_VALUE_MAX, 100.0, GTK_ACCESSIBLE_PROPERTY_VALUE_NOW,
                                 static_cast<double>(round_to_i32(fraction * 100)), GTK_ACCESSIBLE_PROPERTY_VALUE_TEXT,
                                 text.c_str(), -1);
}

// With lower 0, upper 3000 and a page of 1000, fraction 0.25 scrolls to 500. Content shorter than
// the page has a range of 0 and stays at the lower end.
void scroll_to_fraction(GtkScrolledWindow* scroller, double fraction) {
  GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(scroller);
  const double lower = gtk_adjustment_get_lower(adjustment);
  const double range = gtk_adjustment_get_upper(adjustment) - gtk_adjustment_get_page_size(adjustment) - lower;
  gtk_adjustment_set_value(adjustment, lower + std::clamp(fraction, 0.0, 1.0) * std::max(range, 0.0));
}

TwGalleryScrubber* made_timeline(GtkWidget* overlay) {
  // Relies on the nesting built in the constructor: the overlay's child is the scroller, and the
  // scroller's child is the canvas.
  auto* scroller = GTK_SCROLLED_WINDOW(gtk_overlay_get_child(GTK_OVERLAY(overlay)));
  auto* canvas = TW_GALLERY_CANVAS(gtk_scrolled_window_get_child(scroller));
  // The timeline stands over the scroller's end, with the hovered month beside it.
  TwGalleryScrubber* scrubber = GalleryScrubber::create();
  gtk_widget_set_halign(GTK_WIDGET(scrubber), GTK_ALIGN_END);
  gtk_widget_set_valign(GTK_WIDGET(scrubber), GTK_ALIGN_FILL);
  // Stays hidden until sync_timeline decides that there is something to show.
  gtk_widget_set_visible(GTK_WIDGET(scrubber), FALSE);
  GtkLabel* month = GTK_LABEL(gtk_label_new(nullptr));
  gtk_widget_add_css_class(GTK_WIDGET(month), "gallery-scrubber-month");
  gtk_widget_set_halign(GTK_WIDGET(month), GTK_ALIGN_END);
  gtk_widget_set_valign(GTK_WIDGET(month), GTK_ALIGN_START);
  // Lets the mouse through to the photos under the label.
  gtk_widget_set_can_target(GTK_WIDGET(month), FALSE);
  gtk_widget_set_visible(GTK_WIDGET(month), FALSE);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), GTK_WIDGET(scrubber));
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), GTK_WIDGET(month));
  GalleryScrubber& timeline = GalleryScrubber::of(scrubber);
  timeline.on_seek = [scroller = WeakObject<GtkScrolledWindow>(scroller)](double fraction) {
    Ref<GtkScrolledWindow> live = scroller.lock();
    if (!live) return g_debug("Failed to upgrade `scroller`");
    scroll_to_fraction(live.get(), fraction);
  };
  timeline.on_step = [scroller = WeakObject<GtkScrolledWindow>(scroller),
                      canvas = WeakObject<TwGalleryCanvas>(canvas)](bool up) {
    Ref<GtkScrolledWindow> live = scroller.lock();
    Ref<TwGalleryCanvas> shown = canvas.lock();
    if (!live || !shown) return g_debug("Failed to upgrade `scroller`");
    GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(live.get());
    // One step is a tile height plus 4: with a tile height of 196, a step down from 100 goes to
    // 300, and a step up stops at the lower end.
    const double amount = gallery_canvas::tile_height(shown.get()) + 4;
    const double lower = gtk_adjustment_get_lower(adjustment);
    // std::clamp requires its lower bound not to exceed the upper, which content shorter than the
    // page would otherwise break.
    const double upper = std::max(lower, gtk_adjustment_get_upper(adjustment) - gtk_adjustment_get_page_size(adjustment));
    gtk_adjustment_set_value(adjustment,
                             std::clamp(gtk_adjustment_get_value(adjustment) + (up ? -amount : amount), lower, upper));
  };
  // The scrubber owns this callback, so a strong reference to the scrubber in it would be a cycle
  // that is never freed.
  timeline.on_hover = [hovered = WeakObject<GtkLabel>(month), scrubber = WeakObject<TwGalleryScrubber>(scrubber)](
                          std::optional<std::string> label, double y) {
    Ref<GtkLabel> shown = hovered.lock();
    if (!shown) return g_debug("Failed to upgrade `hovered_month`");
    Ref<TwGalleryScrubber> live = scrubber.lock();
    if (!live) return g_debug("Failed to upgrade `scrubber`");
    if (!label) return gtk_widget_set_visible(GTK_WIDGET(shown.get()), FALSE);
    gtk_label_set_text(shown.get(), label->c_str());
    int minimum = 0, natural = 0;
    gtk_widget_measure(GTK_WIDGET(shown.get()), GTK_ORIENTATION_VERTICAL, -1, &minimum, &natural, nullptr, nullptr);
    // y is in the timeline's coordinates; they serve for the overlay too because the timeline
    // fills its height.
    gtk_widget_set_margin_top(GTK_WIDGET(shown.get()), std::max(0, round_to_i32(y - natural / 2.0)));
    // The label is aligned to the end, so this margin sets it 8 pixels clear of the timeline: a
    // width of 40 gives 48.
    gtk_widget_set_margin_end(GTK_WIDGET(shown.get()), gtk_widget_get_width(GTK_WIDGET(live.get())) + 8);
    gtk_widget_set_visible(GTK_WIDGET(shown.get()), TRUE);
  };
  // The overlay holds a reference of its own under each key, so the pointers read back stay valid
  // as long as the overlay keeps its data.
  g_object_set_data_full(G_OBJECT(overlay), kTimeline, g_object_ref(scrubber), g_object_unref);
  g_object_set_data_full(G_OBJECT(overlay), kHoveredMonth, g_object_ref(month), g_object_unref);
  return scrubber;
}

// `data` belongs to the signal connection and is only borrowed here. The heading and timeline are
// not touched in the signal handler itself; that is left to the canvas.
void sync_of(gpointer data) {
  if (Ref<TwGalleryCanvas> canvas = static_cast<WeakObject<TwGalleryCanvas>*>(data)->lock())
    gallery_canvas::schedule_sync(canvas.get());
  else
    g_debug("Failed to upgrade `canvas`");
}

// The heading names the months of the first and the last photo on screen.
void sync_heading(TwGalleryCanvas* canvas, GtkLabel* heading) {
  const JustifiedLayout& laid = gallery_canvas::layout(canvas);
  GtkAdjustment* adjustment = gallery_canvas::listing(canvas)->vertical_adjustment();
  double top = 0, height = gtk_widget_get_height(GTK_WIDGET(canvas));
  // While the adjustment has no page size yet, the band is the canvas's own height from the top.
  if (adjustment != nullptr && gtk_adjustment_get_page_size(adjustment) > 0) {
    top = gtk_adjustment_get_value(adjustment);
    height = gtk_adjustment_get_page_size(adjustment);
  }
  // Rounds outwards so that partly visible rows count: top 100.6 and height 500.5 give the band
  // from 100 to 602.
  const auto [first_row, end_row] =
      laid.rows_in_band(round_to_i32(std::trunc(top)), round_to_i32(std::ceil(top + height)));
  std::optional<std::string> first, last;
  if (first_row < end_row) {
    GtkSelectionModel* model = gallery_canvas::model(canvas);
    const auto date_at = [&](std::size_t position) { return photo_date_at(model, position); };
    // Whole rows count here: from the first photo of the first row to the last of the last row,
    // even if that row is cut off. Both end_row and a row's `end` lie one past the last, hence the
    // two subtractions. Without a row in the band both dates stay empty and so does the heading.
    first = month_label(date_at(laid.rows[first_row].start));
    last = month_label(date_at(laid.rows[end_row - 1].end - 1));
  }
  const std::string text = gallery_heading_text(first, last);
  // This runs again and again while scrolling, and an unchanged text needs no new layout.
  if (text != gtk_label_get_text(heading)) gtk_label_set_text(heading, text.c_str());
  gtk_widget_set_visible(GTK_WIDGET(heading), TRUE);
}

}  // namespace

// Nests the canvas in the scroller, the scroller in the overlay and the overlay in the box under
// the heading. The overlay's part must stay that way, because the timeline code finds scroller and
// canvas by asking for children.
GalleryView::GalleryView(std::shared_ptr<CellOwners> owners) {
  root_ = GTK_WIDGET(g_object_new(TW_TYPE_GALLERY_VIEW, "orientation", GTK_ORIENTATION_VERTICAL, nullptr));
  gtk_widget_add_css_class(root_, "gallery-view");
  heading_ = GTK_LABEL(g_object_new(GTK_TYPE_LABEL, "xalign", 0.0f, "ellipsize", PANGO_ELLIPSIZE_END,
                                    "accessible-role", GTK_ACCESSIBLE_ROLE_HEADING, nullptr));
  gtk_widget_add_css_class(GTK_WIDGET(heading_), "gallery-heading");
  gtk_box_append(GTK_BOX(root_), GTK_WIDGET(heading_));
  scroller_ = GTK_SCROLLED_WINDOW(gtk_scrolled_window_new());
  // The timeline stands in for the scroll bar.
  gtk_scrolled_window_set_policy(scroller_, GTK_POLICY_NEVER, GTK_POLICY_EXTERNAL);
  gtk_widget_set_hexpand(GTK_WIDGET(scroller_), TRUE);
  gtk_widget_set_vexpand(GTK_WIDGET(scroller_), TRUE);
  gtk_widget_add_css_class(GTK_WIDGET(scroller_), "gallery");
  canvas_ = gallery_canvas::create(std::move(owners));
  gtk_widget_add_css_class(GTK_WIDGET(canvas_), "gallery-canvas");
  gtk_scrolled_window_set_child(scroller_, GTK_WIDGET(canvas_));
  // The timeline stands over the scroller's end once there is one to show.
  overlay_ = gtk_overlay_new();
  gtk_overlay_set_child(GTK_OVERLAY(overlay_), GTK_WIDGET(scroller_));
  gtk_widget_set_vexpand(overlay_, TRUE);
  gtk_box_append(GTK_BOX(root_), overlay_);
  // A scroll or a new page size moves the months on screen.
  GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(scroller_);
  // Each of the two connections owns one heap-allocated weak reference, and this frees it when the
  // connection goes.
  const auto release = +[](gpointer data, GClosure*) { delete static_cast<WeakObject<TwGalleryCanvas>*>(data); };
  g_signal_connect_data(adjustment, "value-changed", G_CALLBACK(+[](GtkAdjustment*, gpointer data) { sync_of(data); }),
                        new WeakObject<TwGalleryCanvas>(canvas_), release, GConnectFlags(0));
  g_signal_connect_data(adjustment, "notify::page-size",
                        G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) { sync_of(data); }),
                        new WeakObject<TwGalleryCanvas>(canvas_), release, GConnectFlags(0));

  // The listener is handed to the canvas, so it refers to the canvas weakly to avoid keeping it
  // alive through itself. All three widgets must still be there before anything is refreshed.
  gallery_canvas::add_listener(canvas_, [canvas = WeakObject<TwGalleryCanvas>(canvas_),
                                         heading = WeakObject<GtkLabel>(heading_),
                                         overlay = WeakObject<GtkWidget>(overlay_)] {
    Ref<TwGalleryCanvas> live = canvas.lock();
    Ref<GtkLabel> label = heading.lock();
    Ref<GtkWidget> stand = overlay.lock();
    if (!live || !label || !stand) return g_debug("Failed to upgrade `view`");
    sync_heading(live.get(), label.get());
    sync_timeline(live.get(), stand.get());
  });
}

void GalleryView::set_tile_size(std::uint8_t icon_size) {
  const GalleryTileSize size = gallery_tile_size(icon_size);
  GtkWidget* canvas = GTK_WIDGET(canvas_);
  // The old class name is made from the stored height, so it has to go before tile_size_ is
  // overwritten: going from 120 to 200 swaps "tiles-120" for "tiles-200". On the first call there
  // is none to remove.
  if (tile_size_) gtk_widget_remove_css_class(canvas, ("tiles-" + std::to_string(tile_size_->height)).c_str());
  tile_size_ = size;
  gtk_widget_add_css_class(canvas, ("tiles-" + std::to_string(size.height)).c_str());
  gallery_canvas::set_tile_height(canvas_, size.height);
}

void GalleryView::set_model(GtkSelectionModel* model) { gallery_canvas::set_model(canvas_, model); }

GtkSelectionModel* GalleryView::model() const { return gallery_canvas::model(canvas_); }


// Needs just the overlay, so that the canvas listener can call it without a GalleryView. The
// result is borrowed, and null until the timeline is first made.
TwGalleryScrubber* GalleryView::built_scrubber(GtkWidget* overlay) {
  return static_cast<TwGalleryScrubber*>(g_object_get_data(G_OBJECT(overlay), kTimeline));
}

TwGalleryScrubber* GalleryView::scrubber() const { return built_scrubber(overlay_); }

// Null until then as well, since made_timeline creates the label together with the scrubber.
GtkLabel* GalleryView::hovered_month() const {
  return static_cast<GtkLabel*>(g_object_get_data(G_OBJECT(overlay_), kHoveredMonth));
}

}  // namespace tw
