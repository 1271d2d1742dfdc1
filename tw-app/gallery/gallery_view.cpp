#include "tw-app/gallery/gallery_view.hpp"

#include <algorithm>
#include <string>

#include "tw-app/folder_view/icon_size.hpp"
#include "tw-app/folder_view/item.hpp"
#include "tw-app/gallery/gallery_loading.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/format/calendar_names.hpp"
#include "tw-core/format/local_time_zone.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

GalleryTileSize gallery_tile_size(std::uint8_t icon_size) {
  if (icon_size > 13) g_error("an icon size index is at most 13");
  // The views' own snapping to the named sizes, and the gallery's row height for each.
  return {nearest_named_size(icon_size), gallery_row_height(icon_size)};
}

std::optional<std::string> format_month_year(GDateTime* local) {
  if (local == nullptr) return std::nullopt;
  return format_calendar_pattern(local, translate("%OB %Y"));
}

std::optional<std::string> month_label(std::optional<std::int64_t> date) {
  if (!date) return std::nullopt;
  GDateTime* utc = g_date_time_new_from_unix_utc(*date);
  if (utc == nullptr) return std::nullopt;
  GDateTime* local = g_date_time_to_timezone(utc, cached_local_time_zone());
  g_date_time_unref(utc);
  if (local == nullptr) return std::nullopt;
  std::optional<std::string> text = format_month_year(local);
  g_date_time_unref(local);
  return text;
}

std::string gallery_heading_text(const std::optional<std::string>& first, const std::optional<std::string>& last) {
  if (!first) return last.value_or(std::string());
  if (last && *last != *first) return *first + " \u2013 " + *last;
  return *first;
}

namespace {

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
  if (adjustment != nullptr && gtk_adjustment_get_page_size(adjustment) > 0) {
    top = gtk_adjustment_get_value(adjustment);
    height = gtk_adjustment_get_page_size(adjustment);
  }
  const auto [first_row, end_row] =
      laid.rows_in_band(round_to_i32(std::trunc(top)), round_to_i32(std::ceil(top + height)));
  std::optional<std::string> first, last;
  if (first_row < end_row) {
    GtkSelectionModel* model = gallery_canvas::model(canvas);
    const auto date_at = [&](std::size_t position) -> std::optional<std::int64_t> {
      if (model == nullptr || position > G_MAXUINT32) return std::nullopt;
      Ref<GObject> object = adopt(static_cast<GObject*>(g_list_model_get_item(G_LIST_MODEL(model), guint(position))));
      if (!object || !TW_IS_FILE_ITEM(object.get())) return std::nullopt;
      return photo_date(file_item::entry(TW_FILE_ITEM(object.get())).entry);
    };
    first = month_label(date_at(laid.rows[first_row].start));
    last = month_label(date_at(laid.rows[end_row - 1].end - 1));
  }
  const std::string text = gallery_heading_text(first, last);
  if (text != gtk_label_get_text(heading)) gtk_label_set_text(heading, text.c_str());
  gtk_widget_set_visible(GTK_WIDGET(heading), TRUE);
}

}  // namespace

GalleryView::GalleryView(std::shared_ptr<CellOwners> owners) {
  root_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_add_css_class(root_, "gallery-view");
  heading_ = GTK_LABEL(g_object_new(GTK_TYPE_LABEL, "xalign", 0.0f, "ellipsize", PANGO_ELLIPSIZE_END,
                                    "accessible-role", GTK_ACCESSIBLE_ROLE_HEADING, nullptr));
  gtk_widget_add_css_class(GTK_WIDGET(heading_), "gallery-heading");
  gtk_box_append(GTK_BOX(root_), GTK_WIDGET(heading_));
  scroller_ = GTK_SCROLLED_WINDOW(gtk_scrolled_window_new());
  gtk_scrolled_window_set_policy(scroller_, GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_widget_set_hexpand(GTK_WIDGET(scroller_), TRUE);
  gtk_widget_set_vexpand(GTK_WIDGET(scroller_), TRUE);
  gtk_widget_add_css_class(GTK_WIDGET(scroller_), "gallery");
  canvas_ = gallery_canvas::create(std::move(owners));
  gtk_widget_add_css_class(GTK_WIDGET(canvas_), "gallery-canvas");
  gtk_scrolled_window_set_child(scroller_, GTK_WIDGET(canvas_));
  gtk_box_append(GTK_BOX(root_), GTK_WIDGET(scroller_));
  // A scroll or a new page size moves the months on screen.
  GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(scroller_);
  const auto release = +[](gpointer data, GClosure*) { delete static_cast<WeakObject<TwGalleryCanvas>*>(data); };
  g_signal_connect_data(adjustment, "value-changed", G_CALLBACK(+[](GtkAdjustment*, gpointer data) { sync_of(data); }),
                        new WeakObject<TwGalleryCanvas>(canvas_), release, GConnectFlags(0));
  g_signal_connect_data(adjustment, "notify::page-size",
                        G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) { sync_of(data); }),
                        new WeakObject<TwGalleryCanvas>(canvas_), release, GConnectFlags(0));

  gallery_canvas::add_listener(canvas_, [canvas = WeakObject<TwGalleryCanvas>(canvas_),
                                         heading = WeakObject<GtkLabel>(heading_)] {
    Ref<TwGalleryCanvas> live = canvas.lock();
    Ref<GtkLabel> label = heading.lock();
    if (!live || !label) return g_debug("Failed to upgrade `view`");
    sync_heading(live.get(), label.get());
  });
}

void GalleryView::set_tile_size(std::uint8_t icon_size) {
  const GalleryTileSize size = gallery_tile_size(icon_size);
  GtkWidget* canvas = GTK_WIDGET(canvas_);
  if (tile_size_) gtk_widget_remove_css_class(canvas, ("tiles-" + std::to_string(tile_size_->height)).c_str());
  tile_size_ = size;
  gtk_widget_add_css_class(canvas, ("tiles-" + std::to_string(size.height)).c_str());
  gallery_canvas::set_tile_height(canvas_, size.height);
}

void GalleryView::set_model(GtkSelectionModel* model) { gallery_canvas::set_model(canvas_, model); }

GtkSelectionModel* GalleryView::model() const { return gallery_canvas::model(canvas_); }

void GalleryView::set_scrubber(double fraction) {
  GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(scroller_);
  const double lower = gtk_adjustment_get_lower(adjustment);
  const double range = gtk_adjustment_get_upper(adjustment) - gtk_adjustment_get_page_size(adjustment) - lower;
  gtk_adjustment_set_value(adjustment, lower + std::clamp(fraction, 0.0, 1.0) * std::max(range, 0.0));
}

}  // namespace tw
